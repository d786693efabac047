#include "RtfWriter.h"

#include "CodePage.h"
#include "Rtf.h"
#include "RtfKeywords.h"
#include "RtfTokenizer.h"

#include <QBuffer>
#include <QImage>
#include <QIODevice>
#include <QPixmap>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <QVariantList>

#include <algorithm>
#include <cmath>

namespace rtf {

namespace {

// How full m_out gets before an unforced flush() hands it to the device: 1 MiB.
constexpr qsizetype ChunkBytes = 1 << 20;
// 1440 twips to the inch at 96 pixels to the inch.
constexpr double TwipsPerPixel = 15.0;
constexpr int TextWidthTwips = 9360; // 6.5 inches: the text width of a Letter or A4 page

bool isBulletStyle(QTextListFormat::Style s)
{
    return s == QTextListFormat::ListDisc || s == QTextListFormat::ListCircle || s == QTextListFormat::ListSquare;
}

bool isBulletList(const QTextList *list) { return list && isBulletStyle(list->format().style()); }

int listLevel(const QTextList *list) { return std::clamp(list->format().indent() - 1, 0, 8); }

// The number formats of \levelnfc. Styles without a case, decimal among them, come out as 0, which
// is decimal in RTF.
int nfcFor(QTextListFormat::Style s)
{
    switch (s) {
    case QTextListFormat::ListUpperRoman: return 1;
    case QTextListFormat::ListLowerRoman: return 2;
    case QTextListFormat::ListUpperAlpha: return 3;
    case QTextListFormat::ListLowerAlpha: return 4;
    default: return 0;
    }
}

// A family as fonts know it: without the foundry the font database may add ("C059 [UKWN]").
QString plainFamily(const QString &family)
{
    static const QRegularExpression foundry(QStringLiteral("\\s*\\[[^\\]]*\\]$"));
    QString name = family;
    name.remove(foundry);
    // A semicolon ends an entry of the font table, so one inside the name would cut the entry
    // short.
    name.remove(QLatin1Char(';'));
    return name;
}

// The paragraph formats each style of a style sheet gives (StyleGives bits by \sN), from the
// words of the style's group and of the groups inside it: a paragraph of the style that does
// not have one must say so after \sN. More bits than a reader takes only cost a word.
enum StyleGives : unsigned {
    GivesSb = 1,
    GivesSa = 2,
    GivesLi = 4,
    GivesFi = 8,
    GivesRi = 16,
    GivesSl = 32,
    GivesLevel = 64
};

QHash<int, unsigned> styleParagraphFormats(const QByteArray &kept)
{
    QHash<int, unsigned> out;
    const qsizetype at = kept.indexOf("{\\stylesheet");
    if (at < 0)
        return out;
    const char *p = kept.constData() + at + 1;
    const char *end = kept.constData() + kept.size();
    struct Group {
        int style = 0;
        unsigned gives = 0;
    };
    std::vector<Group> groups(1);
    while (p < end && !groups.empty()) {
        const char c = *p++;
        if (c == '{') {
            groups.emplace_back();
        } else if (c == '}') {
            const Group closed = groups.back();
            groups.pop_back();
            if (!groups.empty()) {
                out[closed.style] |= closed.gives;
                groups.back().gives |= closed.gives;
            }
        } else if (c == '\\' && p < end && reader::isLetter(static_cast<unsigned char>(*p))) {
            const reader::ControlWord w = reader::lexControlWord(p, end);
            p = w.next;
            unsigned bit = 0;
            switch (findKeyword(w.name)) {
            case KwS:
            case KwCs: groups.back().style = std::max(w.param, 0); break;
            case KwSb: bit = GivesSb; break;
            case KwSa: bit = GivesSa; break;
            case KwLi: bit = GivesLi; break;
            case KwFi: bit = GivesFi; break;
            case KwRi: bit = GivesRi; break;
            case KwSl: bit = GivesSl; break;
            case KwOutlinelevel: bit = GivesLevel; break;
            case KwBin:
                if (w.hasParam && w.param > 0)
                    p += std::min<qint64>(w.param, end - p);
                break;
            default: break;
            }
            if (w.hasParam && w.param != 0)
                groups.back().gives |= bit;
            else if (bit == GivesLevel)
                groups.back().gives |= bit; // \outlinelevel0 is the first level
        } else if (c == '\\' && p < end) {
            ++p;
        }
    }
    return out;
}

// The field in which a paragraph begins, or 0 when the block is invalid, empty or starts outside a
// field. writeBlock() asks this of the next block to learn whether an open field goes on there.
int fieldOf(const QTextBlock &block)
{
    if (!block.isValid())
        return 0;
    const auto it = block.begin();
    return it.atEnd() ? 0 : it.fragment().charFormat().intProperty(FieldId);
}

} // namespace

QByteArray writeRtf(const QTextDocument *doc)
{
    RtfWriter writer(doc);
    // Without a device flush() leaves m_out alone, so the whole text is still there to be
    // returned.
    writer.write(nullptr);
    return writer.bytes();
}

// False means that the device took fewer bytes than it was given at some point; part of the text
// may have been written by then.
bool writeRtf(const QTextDocument *doc, QIODevice *device)
{
    RtfWriter writer(doc);
    return writer.write(device);
}

bool writeRtf(const QTextDocument *doc, QIODevice *device, const std::function<bool()> &stopRequested)
{
    RtfWriter writer(doc);
    writer.stopRequested = stopRequested;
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

    // The file's own fonts and colours keep their numbers, so that the groups kept from
    // it still name the right ones.
    const QVariantList fonts = doc->property(FontsProperty).toList();
    for (const QVariant &v : fonts) {
        const QVariantList f = v.toList();
        if (f.size() < 3)
            continue;
        const int number = f.at(0).toInt();
        if (number < 0 || number > (1 << 24)
            || std::any_of(m_fonts.begin(), m_fonts.end(), [&](const Font &e) { return e.number == number; }))
            continue;
        const QString name = plainFamily(f.at(1).toString());
        m_fonts.push_back(Font{number, name, f.at(2).toInt()});
        if (!m_fontIndex.contains(name))
            m_fontIndex.insert(name, number);
        m_nextFont = std::max(m_nextFont, number + 1);
    }
    const QVariant deff = doc->property(DeffProperty);
    if (!m_fonts.empty() && deff.isValid()
        && std::any_of(m_fonts.begin(), m_fonts.end(), [&](const Font &e) { return e.number == deff.toInt(); }))
        m_deff = deff.toInt();
    else
        m_deff = fontIndex(m_defaultFamily);

    // What a reader assumes before the first \f: the default font.
    m_current.font = m_deff;

    for (const QVariant &v : doc->property(ColorsProperty).toList())
        m_colors.push_back(v.value<QColor>());
    if (m_colors.empty())
        m_colors.push_back(QColor());
    m_colors[0] = QColor();
}

// Finds the family's number or gives it the next free one. A font must have been asked for before
// writeHeader() runs, or the body would name a number the font table lacks. The charset -1 marks a
// font that did not come from the file.
int RtfWriter::fontIndex(const QString &family)
{
    const QString name = plainFamily(family);
    const auto it = m_fontIndex.constFind(name);
    if (it != m_fontIndex.constEnd())
        return *it;
    const int number = m_nextFont++;
    m_fonts.push_back(Font{number, name, -1});
    m_fontIndex.insert(name, number);
    return number;
}

int RtfWriter::colorIndex(const QColor &color)
{
    // Colours are compared as plain RGB without alpha, since the colour table holds red, green and
    // blue alone. The same red given as HSV or half transparent therefore shares one entry.
    const QColor c = color.toRgb();
    const QColor opaque(c.red(), c.green(), c.blue());
    // Entry 0 is passed over, so the result is at least 1: explicit black gets an entry of its own
    // and is not mistaken for the automatic colour.
    const auto found = std::find(m_colors.begin() + 1, m_colors.end(), opaque);
    // Worked out before push_back(), which may move the vector and invalidate the iterator. When
    // nothing was found this is the old size, which is just where the new colour goes.
    const int index = int(found - m_colors.begin());
    if (found == m_colors.end())
        m_colors.push_back(opaque);
    return index;
}

const RtfWriter::Props &RtfWriter::props(int formatIndex, const QTextCharFormat &format)
{
    const auto it = m_props.constFind(formatIndex);
    if (it != m_props.constEnd())
        return *it;
    const Props p = charPropsOf(
        format, m_defaultFamily, m_defaultHalfPoints, [this](const QString &family) { return fontIndex(family); },
        [this](const QColor &color) { return colorIndex(color); });
    return *m_props.insert(formatIndex, p);
}

void RtfWriter::collect()
{
    m_keptStyleSheet = m_doc->property(PrologueProperty).toByteArray().contains("{\\stylesheet");
    if (m_keptStyleSheet)
        m_styleGives = styleParagraphFormats(m_doc->property(PrologueProperty).toByteArray());
    // Heading styles for a document made here; one read from a file keeps the styles it had.
    m_headingStyles = !m_keptStyleSheet && !m_doc->property(FontsProperty).isValid();
    int blocks = 0;
    for (QTextBlock block = m_doc->begin(); block.isValid(); block = block.next()) {
        if ((++blocks & 255) == 0 && stopRequested && stopRequested()) {
            m_ok = false;
            return;
        }
        const int heading = block.blockFormat().headingLevel();
        if (heading >= 1 && heading <= 9)
            m_headingLevels |= 1 << heading;
        if (const QTextList *list = block.textList()) {
            if (isBulletList(list))
                m_hasBullets = true;
            else if (!m_numbered.contains(list)) {
                // A later piece of a long list (see ListNumberOffset) goes on as the same \ls,
                // so that other readers keep counting; any other list counts on its own.
                const QTextList *before = previousListPiece(list);
                if (before && m_numbered.contains(before)) {
                    m_numbered.insert(list, m_numbered.value(before));
                } else {
                    m_numbered.insert(list, int(m_numberedOrder.size()) + 2);
                    m_numberedOrder.push_back(list);
                }
            }
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            props(fragment.charFormatIndex(), fragment.charFormat());
        }
    }
}

void RtfWriter::appendNumber(int n) { rtf::appendNumber(m_out, n); }

void RtfWriter::appendTwips(double pixels)
{
    // The limit keeps the product within an int: a million pixels are 15,000,000 twips. An
    // ordinary 48 pixels give 720.
    appendNumber(int(std::lround(std::clamp(pixels, -1e6, 1e6) * TwipsPerPixel)));
}

void RtfWriter::writeHeader()
{
    m_out.append("{\\rtf1\\ansi\\ansicpg1252\\deff");
    appendNumber(m_deff);
    m_out.append("\\uc1\n{\\fonttbl");
    for (const Font &font : m_fonts) {
        m_out.append("{\\f");
        appendNumber(font.number);
        m_out.append("\\fnil\\fcharset");
        appendNumber(font.charset >= 0 ? font.charset : 0);
        m_out.append(' ');
        writeText(font.name);
        m_out.append(";}");
    }
    m_out.append("}\n{\\colortbl;");
    for (size_t i = 1; i < m_colors.size(); ++i) {
        if (m_colors[i].isValid()) {
            m_out.append("\\red");
            appendNumber(m_colors[i].red());
            m_out.append("\\green");
            appendNumber(m_colors[i].green());
            m_out.append("\\blue");
            appendNumber(m_colors[i].blue());
        }
        m_out.append(';');
    }
    m_out.append("}\n");
    if (m_headingStyles && m_headingLevels) {
        // Headings of a document from elsewhere than an RTF file: styles other programs
        // know as headings, \sN for level N.
        m_out.append("{\\stylesheet{\\s0 Normal;}");
        for (int level = 1; level <= 9; ++level) {
            if (!(m_headingLevels & (1 << level)))
                continue;
            m_out.append("{\\s");
            appendNumber(level);
            m_out.append("\\sbasedon0\\snext0\\outlinelevel");
            appendNumber(level - 1);
            m_out.append(" heading ");
            appendNumber(level);
            m_out.append(";}");
        }
        m_out.append("}\n");
    }
    if (m_hasBullets || !m_numberedOrder.empty()) {
        m_out.append("{\\*\\listtable");
        if (m_hasBullets) {
            // One list of nine bullet levels; every bulleted paragraph refers to it as \ls1.
            m_out.append("{\\list\\listtemplateid1\\listsimple0");
            for (int level = 0; level < 9; ++level) {
                m_out.append("{\\listlevel\\levelnfc23\\levelnfcn23\\leveljc0\\leveljcn0"
                             "\\levelfollow0\\levelstartat1{\\leveltext\\'01\\u8226 ?;}"
                             "{\\levelnumbers;}\\fi-360\\li");
                appendNumber(720 * (level + 1));
                m_out.append('}');
            }
            m_out.append("\\listid1}\n");
        }
        // One list for each numbered list of the document, so each counts on its own.
        for (const QTextList *list : m_numberedOrder) {
            const int ls = m_numbered.value(list);
            const int nfc = nfcFor(list->format().style());
            m_out.append("{\\list\\listtemplateid");
            appendNumber(ls);
            m_out.append("\\listsimple0");
            for (int level = 0; level < 9; ++level) {
                m_out.append("{\\listlevel\\levelnfc");
                appendNumber(nfc);
                m_out.append("\\levelnfcn");
                appendNumber(nfc);
                m_out.append("\\leveljc0\\leveljcn0\\levelfollow0\\levelstartat1{\\leveltext\\'02\\'0");
                appendNumber(level);
                m_out.append(".;}{\\levelnumbers\\'01;}\\fi-360\\li");
                appendNumber(720 * (level + 1));
                m_out.append('}');
            }
            m_out.append("\\listid");
            appendNumber(ls);
            m_out.append("}\n");
        }
        m_out.append("}\n{\\*\\listoverridetable");
        if (m_hasBullets)
            m_out.append("{\\listoverride\\listid1\\listoverridecount0\\ls1}");
        for (const QTextList *list : m_numberedOrder) {
            const int ls = m_numbered.value(list);
            m_out.append("{\\listoverride\\listid");
            appendNumber(ls);
            m_out.append("\\listoverridecount0\\ls");
            appendNumber(ls);
            m_out.append('}');
        }
        m_out.append("}\n");
    }
    const QByteArray prologue = m_doc->property(PrologueProperty).toByteArray();
    if (!prologue.isEmpty()) {
        m_out.append(prologue);
        m_out.append('\n');
    }
}

// Writes the control words that change the current character formats into p.
void RtfWriter::writeProps(const Props &p)
{
    if (m_restate) {
        // After \sN a reader may have taken the style's formats: say every one again.
        m_restate = false;
        Props other = p;
        other.font = p.font + 1;
        other.halfPoints = short(p.halfPoints + 1);
        other.bold = !p.bold;
        other.italic = !p.italic;
        other.underline = !p.underline;
        other.strike = !p.strike;
        other.color = p.color + 1;
        other.caps = p.caps ? 0 : 3;
        other.valign = p.valign ? 0 : 3;
        m_current = other;
    }
    appendCharChange(m_out, m_current, p);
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
        case 0x2028: m_out.append(m_lineIsPar ? "\\par " : "\\line "); continue;
        case 0x00A0: m_out.append("\\~"); continue;
        case 0x2011: m_out.append("\\_"); continue;
        case 0x00AD: m_out.append("\\-"); continue;
        case 0xFFFC: // an object without a picture format; nothing to write
        case 0xFDD0:
        case 0xFDD1: continue;
        default: break;
        }
        // Other control characters (DEL too), U+FFFE and U+FFFF are the user's text too: \uN
        // keeps them, whatever code page a group kept from the file may have named.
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

// A picture as \pict with its bytes in hex: the file's own bytes and control words where
// the reader kept them, else the image as PNG.
void RtfWriter::writeImage(const QTextImageFormat &format)
{
    if (format.boolProperty(ShownFromKept)) {
        // The shape or object it came from, written as it stood, holds the picture.
        m_out.append(format.property(RawBefore).toByteArray());
        return;
    }
    const QString name = format.name();
    QByteArray data;
    QByteArray header;
    if (name.startsWith(QLatin1String("rtfpict:"))) {
        const QVariant kept =
            m_doc->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("rtfpict-data:") + name.mid(8)));
        if (kept.userType() == QMetaType::QByteArray) {
            data = kept.toByteArray();
            header = format.property(PictHeader).toByteArray();
        }
    }
    if (data.isEmpty()) {
        const QVariant shown = m_doc->resource(QTextDocument::ImageResource, QUrl(name));
        QImage image;
        if (shown.userType() == QMetaType::QByteArray)
            data = shown.toByteArray();
        else if (shown.userType() == QMetaType::QImage)
            image = shown.value<QImage>();
        else if (shown.userType() == QMetaType::QPixmap)
            image = shown.value<QPixmap>().toImage();
        if (data.isEmpty() && !image.isNull()) {
            QBuffer buffer(&data);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
        }
        if (data.isEmpty())
            return;
        const QImage size = image.isNull() ? QImage::fromData(data) : image;
        header = data.startsWith("\xFF\xD8") ? "\\jpegblip" : "\\pngblip";
        const double w = format.width() > 0 ? format.width() : size.width();
        const double h = format.height() > 0 ? format.height() : size.height();
        QByteArray words = "\\picw" + QByteArray::number(size.width()) + "\\pich" + QByteArray::number(size.height())
            + "\\picwgoal" + QByteArray::number(qRound(w * TwipsPerPixel)) + "\\pichgoal"
            + QByteArray::number(qRound(h * TwipsPerPixel));
        header += words;
    }
    m_out.append(format.property(RawBefore).toByteArray());
    m_out.append("{\\pict");
    m_out.append(header);
    m_out.append('\n');
    static const char hex[] = "0123456789abcdef";
    const qsizetype n = data.size();
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char b = static_cast<unsigned char>(data[i]);
        m_out.append(hex[b >> 4]);
        m_out.append(hex[b & 15]);
        if ((i & 63) == 63) {
            m_out.append('\n');
            if ((i & 0xFFFF) == 0xFFFF)
                flush(false);
        }
    }
    m_out.append('}');
}

// Opens or closes the field whose result the text now is.
void RtfWriter::writeFieldChange(int field, const QTextCharFormat &format)
{
    if (field == m_field)
        return;
    writeInnerFieldChange(0, format);
    switchField(m_field, m_fieldOuter, field, format.stringProperty(FieldInstruction));
}

// Opens or closes the field inside the open field's result whose result the text now is.
void RtfWriter::writeInnerFieldChange(int field, const QTextCharFormat &format)
{
    switchField(m_innerField, m_innerOuter, field, format.stringProperty(InnerFieldInstruction));
}

// Closes the field open in the slot (its result's formats go back to those outside it)
// and opens the one given, remembering the formats outside it.
void RtfWriter::switchField(int &open, Props &outer, int field, const QString &instruction)
{
    if (field == open)
        return;
    if (open) {
        m_out.append("}}");
        m_current = outer;
    }
    open = field;
    if (field) {
        outer = m_current;
        m_out.append("{\\field{\\*\\fldinst ");
        writeText(instruction);
        m_out.append("}{\\fldrslt ");
    }
}

void RtfWriter::writeBlock(const QTextBlock &block, int depth, const char *end)
{
    const QTextBlockFormat bf = block.blockFormat();
    // A field (or one inside its result) open since an earlier paragraph holds this
    // paragraph's formats in its group: they are given again each time such a group closes,
    // or the paragraph would end without them.
    const int earlierField = m_field, earlierInner = m_innerField;
    const qsizetype propsStart = m_out.size();
    m_out.append("\\pard");
    const int heading = bf.headingLevel() >= 1 && bf.headingLevel() <= 9 ? bf.headingLevel() : 0;
    const int style = m_keptStyleSheet ? bf.intProperty(ParagraphStyle) : m_headingStyles ? heading : 0;
    // After \sN a reader takes the style's paragraph formats: those the style gives and the
    // paragraph does not have are said as none (a level of 9 is body text). Not a page break
    // before it: some readers take \pagebb0 for \pagebb.
    const unsigned gives = style > 0 ? m_styleGives.value(style) : 0;
    if (style > 0) {
        m_out.append("\\s");
        appendNumber(style);
        m_restate = true;
    }
    if (heading) {
        m_out.append("\\outlinelevel");
        appendNumber(heading - 1);
    } else if (gives & GivesLevel) {
        m_out.append("\\outlinelevel9");
    }
    if (depth >= 1)
        m_out.append("\\intbl");
    if (depth >= 2) {
        m_out.append("\\itap");
        appendNumber(depth);
    }
    switch (bf.alignment() & Qt::AlignHorizontal_Mask) {
    case Qt::AlignRight: m_out.append("\\qr"); break;
    case Qt::AlignHCenter: m_out.append("\\qc"); break;
    case Qt::AlignJustify: m_out.append("\\qj"); break;
    default: m_out.append("\\ql"); break;
    }
    // A paragraph property, not a \page between paragraphs: other readers give the
    // paragraph after a loose \page the spacing or list of the one before.
    if (depth == 0 && bf.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
        m_out.append("\\pagebb");
    if (bf.topMargin() > 0) {
        m_out.append("\\sb");
        appendTwips(bf.topMargin());
    } else if (gives & GivesSb) {
        m_out.append("\\sb0");
    }
    if (bf.bottomMargin() > 0) {
        m_out.append("\\sa");
        appendTwips(bf.bottomMargin());
    } else if (gives & GivesSa) {
        m_out.append("\\sa0");
    }
    if (bf.rightMargin() != 0) {
        m_out.append("\\ri");
        appendTwips(bf.rightMargin());
    } else if (gives & GivesRi) {
        m_out.append("\\ri0");
    }
    switch (bf.lineHeightType()) {
    case QTextBlockFormat::ProportionalHeight:
        if (bf.lineHeight() > 0 && bf.lineHeight() != 100) {
            m_out.append("\\sl");
            appendNumber(int(std::lround(bf.lineHeight() * 240 / 100)));
            m_out.append("\\slmult1");
        } else if (gives & GivesSl) {
            m_out.append("\\sl0\\slmult0");
        }
        break;
    case QTextBlockFormat::MinimumHeight:
        m_out.append("\\sl");
        appendTwips(std::abs(bf.lineHeight()));
        m_out.append("\\slmult0");
        break;
    case QTextBlockFormat::FixedHeight:
        m_out.append("\\sl-");
        appendTwips(std::abs(bf.lineHeight()));
        m_out.append("\\slmult0");
        break;
    default:
        if (gives & GivesSl)
            m_out.append("\\sl0\\slmult0");
        break;
    }
    for (const QTextOption::Tab &tab : bf.tabPositions()) {
        if (tab.type == QTextOption::CenterTab)
            m_out.append("\\tqc");
        else if (tab.type == QTextOption::RightTab)
            m_out.append("\\tqr");
        else if (tab.type == QTextOption::DelimiterTab)
            m_out.append("\\tqdec");
        m_out.append("\\tx");
        appendTwips(tab.position);
    }
    const QTextList *list = block.textList();
    QByteArray paraProps;
    if (list) {
        const int level = listLevel(list);
        const bool bullet = isBulletList(list);
        m_out.append("\\ls");
        appendNumber(bullet ? 1 : m_numbered.value(list));
        m_out.append("\\ilvl");
        appendNumber(level);
        m_out.append("\\fi");
        appendNumber(int(std::lround(std::clamp(bf.textIndent(), -1e5, 1e5) * TwipsPerPixel)) - ListHangTwips);
        m_out.append("\\li");
        appendNumber(
            int(std::lround(std::clamp(bf.leftMargin(), -1e5, 1e5) * TwipsPerPixel)) + ListIndentTwips * (level + 1));
        paraProps = m_out.mid(propsStart);
        // The mark as text too, for readers that know no lists.
        m_out.append("{\\listtext\\f");
        appendNumber(m_deff);
        m_out.append("\\fs");
        appendNumber(m_defaultHalfPoints);
        m_out.append("\\b0\\i0\\ulnone\\strike0\\cf0 ");
        if (bullet) {
            m_out.append("\\u8226\\'95");
        } else {
            const int n = ++m_itemCounts[m_numbered.value(list)];
            writeText(listMarkText(list->format().style(), n));
        }
        m_out.append("\\tab}");
    } else {
        if (bf.leftMargin() != 0 || (gives & GivesLi)) {
            m_out.append("\\li");
            appendTwips(bf.leftMargin());
        }
        if (bf.textIndent() != 0 || (gives & GivesFi)) {
            m_out.append("\\fi");
            appendTwips(bf.textIndent());
        }
        paraProps = m_out.mid(propsStart);
        m_out.append(' ');
    }
    int earlierOpen = (earlierField ? 1 : 0) + (earlierInner ? 1 : 0);
    const auto repeatProps = [&] {
        const int open =
            (earlierField && m_field == earlierField ? 1 : 0) + (earlierInner && m_innerField == earlierInner ? 1 : 0);
        if (open < earlierOpen) {
            m_out.append(paraProps);
            m_out.append(' ');
        }
        earlierOpen = open;
    };
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        const int field = format.intProperty(FieldId);
        if (m_field && field != m_field) {
            writeFieldChange(0, format);
            repeatProps();
        }
        writeFieldChange(field, format);
        const int inner = field ? format.intProperty(InnerFieldId) : 0;
        if (m_innerField && inner != m_innerField) {
            writeInnerFieldChange(0, format);
            repeatProps();
        }
        writeInnerFieldChange(inner, format);
        const Props &p = props(fragment.charFormatIndex(), format);
        // Scripts, strike-out and backgrounds are closed where their run ends, in a group of
        // its own: some readers drop the text and the paragraph's end when one of them is
        // still open at \par.
        const bool grouped = p.valign || p.strike || p.bgKind;
        Props outside;
        if (grouped) {
            Props plain = p;
            plain.valign = 0;
            plain.strike = false;
            plain.bgKind = 0;
            plain.background = 0;
            writeProps(plain);
            outside = m_current;
            m_out.append('{');
        }
        writeProps(p);
        if (format.isImageFormat()) {
            for (int i = 0; i < fragment.length(); ++i)
                writeImage(format.toImageFormat());
        } else {
            m_out.append(format.property(RawBefore).toByteArray());
            if (format.boolProperty(FootnoteMark)) {
                m_out.append("\\chftn ");
            } else {
                m_lineIsPar = bf.boolProperty(ParagraphRun);
                writeText(fragment.text());
                m_lineIsPar = false;
            }
        }
        if (grouped) {
            m_out.append('}');
            m_current = outside;
        }
    }
    m_out.append(bf.property(RawAtEnd).toByteArray());
    // A field's result may run on into the next paragraph of the body.
    const QTextBlock next = block.next();
    if (m_field && (depth > 0 || fieldOf(next) != m_field || m_doc->frameAt(next.position()) != m_doc->rootFrame())) {
        writeFieldChange(0, QTextCharFormat());
        repeatProps();
    }
    m_out.append(end);
}

void RtfWriter::writeFrame(const QTextFrame *frame, int depth)
{
    bool first = true;
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        if (const QTextFrame *child = it.currentFrame()) {
            if (const auto *table = qobject_cast<const QTextTable *>(child))
                writeTable(table, depth + 1);
            else
                writeFrame(child, depth);
            first = false;
            continue;
        }
        const QTextBlock block = it.currentBlock();
        auto next = it;
        ++next;
        // The empty paragraph a document or cell must have before a table that starts it.
        if (first && block.length() == 1 && !next.atEnd() && qobject_cast<const QTextTable *>(next.currentFrame())
            && !block.blockFormat().hasProperty(RawAtEnd)) {
            first = false;
            continue;
        }
        first = false;
        writeBlock(block, depth, "\\par\n");
        if (!flush(false))
            return;
    }
}

void RtfWriter::writeTable(const QTextTable *table, int depth)
{
    const QTextTableFormat tf = table->format();
    const int rows = table->rows();
    const int cols = table->columns();
    // Column widths in twips: fixed ones as they are, the rest share what is left.
    const QList<QTextLength> constraints = tf.columnWidthConstraints();
    std::vector<int> widths(cols, 0);
    int fixed = 0, variable = 0;
    for (int c = 0; c < cols; ++c) {
        const QTextLength l = c < constraints.size() ? constraints.at(c) : QTextLength();
        // At most 22 inches a column, so that the edges add up safely.
        if (l.type() == QTextLength::FixedLength)
            widths[c] = int(std::lround(std::clamp(l.rawValue() * TwipsPerPixel, 0.0, 31680.0)));
        else if (l.type() == QTextLength::PercentageLength)
            widths[c] = int(std::lround(std::clamp(l.rawValue(), 0.0, 100.0) * TextWidthTwips / 100));
        else
            ++variable;
        fixed += widths[c];
    }
    for (int c = 0; c < cols; ++c) {
        if (widths[c] <= 0)
            widths[c] = std::max(720, variable ? (TextWidthTwips - fixed) / variable : 720);
    }
    const bool border = tf.border() > 0 && tf.borderStyle() != QTextFrameFormat::BorderStyle_None;
    const char *cellEnd = depth >= 2 ? "\\nestcell\n" : "\\cell\n";

    // The gap between cells the rows gave (a table made here has one); none if they gave none.
    QByteArray rowStart = "\\trowd";
    if (!tf.hasProperty(TableGapGiven) || tf.boolProperty(TableGapGiven)) {
        rowStart += "\\trgaph";
        rowStart += QByteArray::number(qRound(std::clamp(tf.cellPadding(), 0.0, 2112.0) * TwipsPerPixel));
    }
    rowStart += "\\trleft0";

    for (int r = 0; r < rows; ++r) {
        QByteArray def = rowStart;
        int right = 0;
        std::vector<QTextTableCell> cells;
        // A row of fewer cells ends at its last cell: the empty places after it are none.
        int end = cols;
        while (end > 0) {
            const QTextTableCell cell = table->cellAt(r, end - 1);
            if (!cell.isValid() || !cell.format().boolProperty(CellAbsent) || cell.row() != r
                || cell.firstPosition() != cell.lastPosition())
                break;
            --end;
        }
        for (int c = 0; c < end; ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            if (!cell.isValid() || cell.column() != c)
                continue; // covered by a cell that spans columns
            for (int k = 0; k < cell.columnSpan() && c + k < cols; ++k)
                right += widths[c + k];
            if (cell.row() != r)
                def += "\\clvmrg";
            else if (cell.rowSpan() > 1)
                def += "\\clvmgf";
            const QBrush shading = cell.format().background();
            if (shading.style() != Qt::NoBrush) {
                def += "\\clcbpat";
                def += QByteArray::number(colorIndex(shading.color()));
            }
            const QTextTableCellFormat cf = cell.format().toTableCellFormat();
            if (cf.hasProperty(QTextFormat::TableCellTopBorder))
                writeCellSides(&def, cf, tf);
            else if (border)
                def += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10"
                       "\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10";
            // Word's files, and so every reader, take \clpadl for the top and \clpadt for the left.
            static const std::pair<int, const char *> pads[] = {{QTextFormat::TableCellTopPadding, "l"},
                {QTextFormat::TableCellLeftPadding, "t"}, {QTextFormat::TableCellBottomPadding, "b"},
                {QTextFormat::TableCellRightPadding, "r"}};
            for (const auto &[property, side] : pads) {
                if (!cf.hasProperty(property))
                    continue;
                def += "\\clpadf";
                def += side;
                def += "3\\clpad";
                def += side;
                def += QByteArray::number(qRound(std::clamp(cf.doubleProperty(property), 0.0, 2112.0) * TwipsPerPixel));
            }
            def += "\\cellx";
            def += QByteArray::number(right);
            cells.push_back(cell);
        }
        if (depth < 2) {
            m_out.append(def);
            m_out.append('\n');
        }
        for (const QTextTableCell &cell : cells) {
            if (cell.row() != r) {
                // The part of a cell that spans rows from above: empty here.
                m_out.append(depth >= 2 ? "\\pard\\intbl\\itap" : "\\pard\\intbl");
                if (depth >= 2)
                    appendNumber(depth);
                m_out.append(' ');
                m_out.append(cellEnd);
                continue;
            }
            // By position: a cursor would ask the document's layout where it stands, and a
            // layout that lays tables out when asked would then lay out every table written.
            const QTextBlock last = table->document()->findBlock(cell.lastPosition());
            bool first = true;
            for (auto it = cell.begin(); !it.atEnd(); ++it) {
                if (const QTextFrame *child = it.currentFrame()) {
                    if (const auto *nested = qobject_cast<const QTextTable *>(child))
                        writeTable(nested, depth + 1);
                    first = false;
                    continue;
                }
                const QTextBlock block = it.currentBlock();
                auto next = it;
                ++next;
                if (first && block.length() == 1 && !next.atEnd()
                    && qobject_cast<const QTextTable *>(next.currentFrame())
                    && !block.blockFormat().hasProperty(RawAtEnd)) {
                    first = false;
                    continue;
                }
                first = false;
                writeBlock(block, depth, block == last ? cellEnd : "\\par\n");
            }
        }
        if (depth < 2) {
            m_out.append("\\row\n");
        } else {
            m_out.append("{\\*\\nesttableprops");
            m_out.append(def);
            m_out.append("\\nestrow}{\\nonesttables\\par}\n");
        }
        if (!flush(false))
            return;
    }
}

// A cell's own sides: each with a border as its style word, width and colour.
void RtfWriter::writeCellSides(QByteArray *def, const QTextTableCellFormat &cf, const QTextTableFormat &tf)
{
    const QList<QByteArray> kept = cf.property(CellBorderWords).toByteArray().split(' ');
    struct SideProps {
        const char *word;
        qreal width;
        QTextFrameFormat::BorderStyle style;
        QBrush brush;
    };
    // A side without its own style has the table's; without its own colour, the automatic one.
    const auto style = [&](QTextFormat::Property p) {
        return cf.hasProperty(p) ? QTextFrameFormat::BorderStyle(cf.intProperty(p)) : tf.borderStyle();
    };
    const auto brush = [&](QTextFormat::Property p) { return cf.hasProperty(p) ? cf.brushProperty(p) : QBrush(); };
    const SideProps sides[] = {
        {"\\clbrdrt", cf.topBorder(), style(QTextFormat::TableCellTopBorderStyle),
            brush(QTextFormat::TableCellTopBorderBrush)},
        {"\\clbrdrl", cf.leftBorder(), style(QTextFormat::TableCellLeftBorderStyle),
            brush(QTextFormat::TableCellLeftBorderBrush)},
        {"\\clbrdrb", cf.bottomBorder(), style(QTextFormat::TableCellBottomBorderStyle),
            brush(QTextFormat::TableCellBottomBorderBrush)},
        {"\\clbrdrr", cf.rightBorder(), style(QTextFormat::TableCellRightBorderStyle),
            brush(QTextFormat::TableCellRightBorderBrush)},
    };
    for (int i = 0; i < 4; ++i) {
        const SideProps &side = sides[i];
        if (side.width <= 0 || side.style == QTextFrameFormat::BorderStyle_None)
            continue;
        // The file's word and width where the side is still the one read ("brdrdashsm/10").
        const QList<QByteArray> entry = kept.value(i).split('/');
        const QByteArray word = entry.value(0);
        const int keptTwips = entry.value(1).toInt();
        const bool same = !word.isEmpty() && borderStyleOf(word) == side.style;
        *def += side.word;
        *def += '\\';
        *def += same ? word : QByteArray(borderWord(side.style));
        *def += "\\brdrw";
        if (same && keptTwips > 0 && std::max(1.0, keptTwips / TwipsPerPixel) == side.width)
            *def += QByteArray::number(keptTwips);
        else
            *def += QByteArray::number(std::max(1, qRound(std::min(side.width, 96.0) * TwipsPerPixel)));
        if (side.brush.style() != Qt::NoBrush) {
            *def += "\\brdrcf";
            *def += QByteArray::number(colorIndex(side.brush.color()));
        }
    }
}

bool RtfWriter::flush(bool force)
{
    if (m_ok && stopRequested && stopRequested())
        m_ok = false;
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
    if (!m_ok)
        return false;
    m_out.reserve(device ? ChunkBytes + 4096 : m_doc->characterCount() + 4096);
    // The colour table comes before the body: it must already hold the cells' shading.
    std::vector<const QTextFrame *> frames{m_doc->rootFrame()};
    while (!frames.empty()) {
        const QTextFrame *f = frames.back();
        frames.pop_back();
        if (const auto *t = qobject_cast<const QTextTable *>(f)) {
            for (int r = 0; r < t->rows(); ++r) {
                for (int c = 0; c < t->columns(); ++c) {
                    const QTextTableCellFormat cf = t->cellAt(r, c).format().toTableCellFormat();
                    if (cf.background().style() != Qt::NoBrush)
                        colorIndex(cf.background().color());
                    if (cf.hasProperty(QTextFormat::TableCellTopBorder)) {
                        for (const QBrush &b : {cf.topBorderBrush(), cf.leftBorderBrush(), cf.bottomBorderBrush(),
                                 cf.rightBorderBrush()}) {
                            if (b.style() != Qt::NoBrush)
                                colorIndex(b.color());
                        }
                    }
                }
            }
        }
        for (const QTextFrame *child : f->childFrames())
            frames.push_back(child);
    }
    writeHeader();
    writeFrame(m_doc->rootFrame(), 0);
    writeFieldChange(0, QTextCharFormat());
    if (m_ok) {
        m_out.append(m_doc->property(EpilogueProperty).toByteArray());
        m_out.append("}\n");
    }
    return flush(true);
}

} // namespace rtf
