#include "RtfWriter.h"

#include "CodePage.h"
#include "Rtf.h"

#include <QIODevice>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>
#include <cmath>

namespace rtf {

namespace {

constexpr qsizetype ChunkBytes = 1 << 20;

bool isBulletList(const QTextList *list)
{
    if (!list)
        return false;
    const QTextListFormat::Style s = list->format().style();
    return s == QTextListFormat::ListDisc || s == QTextListFormat::ListCircle
           || s == QTextListFormat::ListSquare;
}

int listLevel(const QTextList *list)
{
    return std::clamp(list->format().indent() - 1, 0, 8);
}

} // namespace

QByteArray writeRtf(const QTextDocument *doc)
{
    RtfWriter writer(doc);
    writer.write(nullptr);
    return writer.bytes();
}

bool writeRtf(const QTextDocument *doc, QIODevice *device)
{
    RtfWriter writer(doc);
    return writer.write(device);
}

RtfWriter::RtfWriter(const QTextDocument *doc) : m_doc(doc)
{
    const QFont font = doc->defaultFont();
    m_defaultFamily = font.families().value(0, font.family());
    if (m_defaultFamily.isEmpty())
        m_defaultFamily = QStringLiteral("Times New Roman");
    const double size = font.pointSizeF() > 0 ? font.pointSizeF() : 12.0;
    m_defaultHalfPoints = std::max(2, int(std::lround(size * 2)));
    fontIndex(m_defaultFamily);
    m_colors.push_back(QColor());
}

int RtfWriter::fontIndex(const QString &family)
{
    const auto it = m_fontIndex.constFind(family);
    if (it != m_fontIndex.constEnd())
        return *it;
    const int index = int(m_fonts.size());
    m_fonts.append(family);
    m_fontIndex.insert(family, index);
    return index;
}

const RtfWriter::Props &RtfWriter::props(int formatIndex, const QTextCharFormat &format)
{
    const auto it = m_props.constFind(formatIndex);
    if (it != m_props.constEnd())
        return *it;
    Props p;
    QString family = format.fontFamilies().toStringList().value(0);
    if (family.isEmpty() && format.hasProperty(QTextFormat::FontFamily))
        family = format.stringProperty(QTextFormat::FontFamily);
    p.font = fontIndex(family.isEmpty() ? m_defaultFamily : family);
    const double size = format.fontPointSize();
    p.halfPoints = size > 0 ? std::clamp(int(std::lround(size * 2)), 2, 3276)
                            : m_defaultHalfPoints;
    p.bold = format.fontWeight() >= QFont::Bold;
    p.italic = format.fontItalic();
    p.underline = format.fontUnderline();
    p.strike = format.fontStrikeOut();
    const QBrush brush = format.foreground();
    if (brush.style() != Qt::NoBrush) {
        const QColor c = brush.color().toRgb();
        const QColor opaque(c.red(), c.green(), c.blue());
        const auto found = std::find(m_colors.begin() + 1, m_colors.end(), opaque);
        p.color = int(found - m_colors.begin());
        if (found == m_colors.end())
            m_colors.push_back(opaque);
    }
    return *m_props.insert(formatIndex, p);
}

void RtfWriter::collect()
{
    for (QTextBlock block = m_doc->begin(); block.isValid(); block = block.next()) {
        if (isBulletList(block.textList()))
            m_hasBullets = true;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            props(fragment.charFormatIndex(), fragment.charFormat());
        }
    }
}

void RtfWriter::appendNumber(int n)
{
    char buffer[16];
    int len = 0;
    unsigned u = n < 0 ? 0u - unsigned(n) : unsigned(n);
    do {
        buffer[len++] = char('0' + u % 10);
        u /= 10;
    } while (u);
    if (n < 0)
        m_out.append('-');
    while (len)
        m_out.append(buffer[--len]);
}

void RtfWriter::writeHeader()
{
    m_out.append("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl");
    for (int i = 0; i < m_fonts.size(); ++i) {
        m_out.append("{\\f");
        appendNumber(i);
        m_out.append("\\fnil\\fcharset0 ");
        QString name = m_fonts.at(i);
        name.remove(QLatin1Char(';'));
        name.remove(QRegularExpression(QStringLiteral(" \\[[^\\[\\]]*\\]$")));   // the font database's foundry tag
        writeText(name);
        m_out.append(";}");
    }
    m_out.append("}\n{\\colortbl;");
    for (size_t i = 1; i < m_colors.size(); ++i) {
        m_out.append("\\red");
        appendNumber(m_colors[i].red());
        m_out.append("\\green");
        appendNumber(m_colors[i].green());
        m_out.append("\\blue");
        appendNumber(m_colors[i].blue());
        m_out.append(';');
    }
    m_out.append("}\n");
    if (m_hasBullets) {
        // One list of nine bullet levels; every bulleted paragraph refers to it as \ls1.
        m_out.append("{\\*\\listtable{\\list\\listtemplateid1\\listsimple0");
        for (int level = 0; level < 9; ++level) {
            m_out.append("{\\listlevel\\levelnfc23\\levelnfcn23\\leveljc0\\leveljcn0"
                         "\\levelfollow0\\levelstartat1{\\leveltext\\'01\\u8226 ?;}"
                         "{\\levelnumbers;}\\fi-360\\li");
            appendNumber(720 * (level + 1));
            m_out.append('}');
        }
        m_out.append("\\listid1}}\n{\\*\\listoverridetable{\\listoverride\\listid1"
                     "\\listoverridecount0\\ls1}}\n");
    }
}

// Writes the control words that change the current character formats into p. No \plain:
// some readers take it to reset the paragraph's formats as well.
void RtfWriter::writeProps(const Props &p)
{
    const Props &c = m_current;
    const qsizetype before = m_out.size();
    if (p.font != c.font) {
        m_out.append("\\f");
        appendNumber(p.font);
    }
    if (p.halfPoints != c.halfPoints) {
        m_out.append("\\fs");
        appendNumber(p.halfPoints);
    }
    if (p.bold != c.bold)
        m_out.append(p.bold ? "\\b" : "\\b0");
    if (p.italic != c.italic)
        m_out.append(p.italic ? "\\i" : "\\i0");
    if (p.underline != c.underline)
        m_out.append(p.underline ? "\\ul" : "\\ulnone");
    if (p.strike != c.strike)
        m_out.append(p.strike ? "\\strike" : "\\strike0");
    if (p.color != c.color) {
        m_out.append("\\cf");
        appendNumber(p.color);
    }
    if (m_out.size() != before)
        m_out.append(' ');
    m_current = p;
}

void RtfWriter::writeText(const QString &text)
{
    const char16_t *s = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (c >= 0x20 && c < 0x7F) {
            if (c == '\\' || c == '{' || c == '}')
                m_out.append('\\');
            m_out.append(char(c));
            continue;
        }
        switch (c) {
        case '\t': m_out.append("\\tab "); continue;
        case 0x2028: m_out.append("\\line "); continue;
        case 0x00A0: m_out.append("\\~"); continue;
        case 0x2011: m_out.append("\\_"); continue;
        case 0x00AD: m_out.append("\\-"); continue;
        case 0xFFFC: // an embedded object (image); not written
        case 0xFDD0:
        case 0xFDD1:
            continue;
        default:
            break;
        }
        if (c < 0x20 || c == 0x7F)
            continue;
        m_out.append("\\u");
        appendNumber(c > 0x7FFF ? int(c) - 0x10000 : int(c));
        const unsigned char b = CodePage::to1252(c);
        if (b >= 0x80) {
            static const char hex[] = "0123456789abcdef";
            m_out.append("\\'");
            m_out.append(hex[b >> 4]);
            m_out.append(hex[b & 15]);
        } else {
            // Not "?": some readers drop the whole text after a plain-text fallback.
            m_out.append("\\'3f");
        }
    }
}

void RtfWriter::writeBody()
{
    for (QTextBlock block = m_doc->begin(); block.isValid(); block = block.next()) {
        m_out.append("\\pard");
        switch (block.blockFormat().alignment() & Qt::AlignHorizontal_Mask) {
        case Qt::AlignRight: m_out.append("\\qr"); break;
        case Qt::AlignHCenter: m_out.append("\\qc"); break;
        case Qt::AlignJustify: m_out.append("\\qj"); break;
        default: m_out.append("\\ql"); break;
        }
        const QTextList *list = block.textList();
        if (isBulletList(list)) {
            const int level = listLevel(list);
            m_out.append("\\ls1\\ilvl");
            appendNumber(level);
            m_out.append("\\fi-360\\li");
            appendNumber(720 * (level + 1));
            // The bullet as text too, for readers that know no lists.
            m_out.append("{\\listtext\\f0\\fs");
            appendNumber(m_defaultHalfPoints);
            m_out.append("\\b0\\i0\\ulnone\\strike0\\cf0 \\u8226\\'95\\tab}");
        } else {
            m_out.append(' ');
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            writeProps(props(fragment.charFormatIndex(), fragment.charFormat()));
            writeText(fragment.text());
        }
        m_out.append("\\par\n");
        if (!flush(false))
            return;
    }
}

bool RtfWriter::flush(bool force)
{
    if (!m_device || !m_ok || (!force && m_out.size() < ChunkBytes))
        return m_ok;
    if (m_device->write(m_out) != m_out.size())
        m_ok = false;
    m_out.resize(0);
    return m_ok;
}

bool RtfWriter::write(QIODevice *device)
{
    m_device = device;
    m_out.clear();
    m_ok = true;
    collect();
    m_out.reserve(device ? ChunkBytes + 4096 : m_doc->characterCount() + 4096);
    writeHeader();
    writeBody();
    if (m_ok)
        m_out.append("}\n");
    return flush(true);
}

} // namespace rtf
