#include "RtfCharFormat.h"

#include "Rtf.h"
#include "RtfKeywords.h"

namespace rtf {

void appendNumber(QByteArray &out, int n)
{
    char buffer[16];
    int len = 0;
    unsigned u = n < 0 ? 0u - unsigned(n) : unsigned(n);
    do {
        buffer[len++] = char('0' + u % 10);
        u /= 10;
    } while (u);
    if (n < 0)
        buffer[len++] = '-';
    std::reverse(buffer, buffer + len);
    out.append(buffer, len);
}

size_t qHash(const CharProps &ch, size_t seed)
{
    return qHashMulti(seed, ch.font, ch.halfPoints, ch.color, ch.background, ch.field,
        (ch.bold ? 1 : 0) | (ch.italic ? 2 : 0) | (ch.underline ? 4 : 0) | (ch.strike ? 8 : 0) | (ch.valign << 4)
            | (ch.bgKind << 6) | (ch.footnoteMark ? 256 : 0) | (ch.caps << 9));
}

bool isLinkStyled(const QTextCharFormat &format) { return format.boolProperty(LinkStyled); }

int backgroundKindOf(const QTextCharFormat &format) { return format.intProperty(BackgroundKind); }

bool applyCharWord(CharProps &ch, int keyword, bool hasParam, int param)
{
    const bool on = !hasParam || param != 0;
    switch (keyword) {
    case KwFs: ch.halfPoints = short(hasParam && param > 0 ? std::min(param, 3276) : 24); break;
    case KwB: ch.bold = on; break;
    case KwI: ch.italic = on; break;
    case KwUl: ch.underline = on; break;
    case KwUlnone: ch.underline = false; break;
    case KwStrike: ch.strike = on; break;
    case KwCf: ch.color = std::max(param, 0); break;
    case KwHighlight:
        ch.background = std::max(param, 0);
        ch.bgKind = ch.background ? 1 : 0;
        break;
    case KwCb:
    case KwChcbpat:
        ch.background = std::max(param, 0);
        ch.bgKind = ch.background ? 2 : 0;
        break;
    case KwSuper: ch.valign = on ? 1 : 0; break;
    case KwSub: ch.valign = on ? 2 : 0; break;
    case KwNosupersub: ch.valign = 0; break;
    case KwUp: ch.valign = !hasParam || param > 0 ? 1 : 0; break;
    case KwDn: ch.valign = !hasParam || param > 0 ? 2 : 0; break;
    case KwCaps: ch.caps = on ? 1 : 0; break;
    case KwScaps: ch.caps = on ? 2 : 0; break;
    default: return false;
    }
    return true;
}

void applyCharProps(QTextCharFormat &f, const CharProps &ch, const QString &family, const std::vector<QColor> &colors)
{
    f.setFontFamilies(QStringList{family});
    // Qt hashes a format's list of families by its type alone: with the family as a plain
    // string too, formats of many fonts do not all fall into one hash bucket.
    f.setProperty(QTextFormat::FontFamily, family);
    f.setFontPointSize(ch.halfPoints / 2.0);
    if (ch.bold)
        f.setFontWeight(QFont::Bold);
    if (ch.italic)
        f.setFontItalic(true);
    if (ch.underline)
        f.setFontUnderline(true);
    if (ch.strike)
        f.setFontStrikeOut(true);
    if (ch.color > 0 && size_t(ch.color) < colors.size() && colors[ch.color].isValid())
        f.setForeground(colors[ch.color]);
    if (ch.background > 0 && size_t(ch.background) < colors.size() && colors[ch.background].isValid()) {
        f.setBackground(colors[ch.background]);
        f.setProperty(BackgroundKind, int(ch.bgKind));
    }
    if (ch.footnoteMark)
        f.setProperty(FootnoteMark, true);
    if (ch.caps)
        f.setFontCapitalization(ch.caps == 1 ? QFont::AllUppercase : QFont::SmallCaps);
    if (ch.valign == 1)
        f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (ch.valign == 2)
        f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
}

void appendCharChange(QByteArray &out, const CharProps &c, const CharProps &p)
{
    const qsizetype before = out.size();
    if (p.font != c.font) {
        out.append("\\f");
        appendNumber(out, p.font);
    }
    if (p.halfPoints != c.halfPoints) {
        out.append("\\fs");
        appendNumber(out, p.halfPoints);
    }
    if (p.bold != c.bold)
        out.append(p.bold ? "\\b" : "\\b0");
    if (p.italic != c.italic)
        out.append(p.italic ? "\\i" : "\\i0");
    if (p.underline != c.underline)
        out.append(p.underline ? "\\ul" : "\\ulnone");
    if (p.strike != c.strike)
        out.append(p.strike ? "\\strike" : "\\strike0");
    if (p.color != c.color) {
        out.append("\\cf");
        appendNumber(out, p.color);
    }
    if (p.background != c.background || p.bgKind != c.bgKind) {
        if (c.bgKind == 1 && p.bgKind != 1)
            out.append("\\highlight0");
        if (c.bgKind == 2 && p.bgKind != 2)
            out.append("\\chcbpat0");
        if (p.bgKind == 1) {
            out.append("\\highlight");
            appendNumber(out, p.background);
        } else if (p.bgKind == 2) {
            out.append("\\chcbpat");
            appendNumber(out, p.background);
        }
    }
    if (p.caps != c.caps)
        out.append(p.caps == 1 ? "\\scaps0\\caps" : p.caps == 2 ? "\\caps0\\scaps" : "\\caps0\\scaps0");
    if (p.valign != c.valign)
        out.append(p.valign == 1 ? "\\super" : p.valign == 2 ? "\\sub" : "\\nosupersub");
    if (out.size() != before)
        out.append(' ');
}

} // namespace rtf
