#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QTextCharFormat>

#include <algorithm>
#include <cmath>
#include <vector>

namespace rtf {

// The character formats of a run as RTF gives them, and their mapping to and from Qt's
// character formats and RTF control words: the reader and the writer go through here both
// ways, so that what one writes the other reads back.
struct CharProps {
    int font = -1;      // font table number; -1: the document's default font (\deff)
    int color = 0;      // colour table index, 0 the automatic colour
    int background = 0; // colour table index, 0 none
    int field = 0;      // reader: the field whose result this is, 0 none
    short halfPoints = 24;
    unsigned char bgKind = 0; // 1 \highlight, 2 \chcbpat or \cb
    unsigned char valign = 0; // 1 superscript, 2 subscript
    unsigned char caps = 0;   // 1 all capitals, 2 small capitals
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool footnoteMark = false; // reader: the run is a footnote's number (\chftn)
    bool operator==(const CharProps &) const = default;
};

size_t qHash(const CharProps &ch, size_t seed = 0);

// Appends n in decimal, as RTF writes a control word's parameter.
void appendNumber(QByteArray &out, int n);

// Reading: applies a character control word (a keyword of RtfKeywords.h) to ch; false when
// the word is no character format of this mapping.
bool applyCharWord(CharProps &ch, int keyword, bool hasParam, int param);

// Reading: the Qt formats of ch, in a run of the given font family, with the file's colour
// table (fields are the reader's: their properties are set apart).
void applyCharProps(QTextCharFormat &f, const CharProps &ch, const QString &family, const std::vector<QColor> &colors);

// Writing: the properties of a run of this format. fontIndex(family) and colorIndex(colour)
// give the font table number and colour table index the writer assigns.
template<typename FontIndex, typename ColorIndex>
CharProps charPropsOf(const QTextCharFormat &format, const QString &defaultFamily, int defaultHalfPoints,
    FontIndex &&fontIndex, ColorIndex &&colorIndex);

// Writing: the control words that change the formats from `from` into `to` (no \plain: some
// readers take it to reset the paragraph's formats as well), followed by a space when any.
void appendCharChange(QByteArray &out, const CharProps &from, const CharProps &to);

// Format property of the document model (Rtf.h) the mapping needs.
bool isLinkStyled(const QTextCharFormat &format);
int backgroundKindOf(const QTextCharFormat &format);

template<typename FontIndex, typename ColorIndex>
CharProps charPropsOf(const QTextCharFormat &format, const QString &defaultFamily, int defaultHalfPoints,
    FontIndex &&fontIndex, ColorIndex &&colorIndex)
{
    CharProps p;
    QString family = format.fontFamilies().toStringList().value(0);
    if (family.isEmpty() && format.hasProperty(QTextFormat::FontFamily))
        family = format.stringProperty(QTextFormat::FontFamily);
    p.font = fontIndex(family.isEmpty() ? defaultFamily : family);
    const double size = format.fontPointSize();
    p.halfPoints = short(size > 0 ? std::clamp(int(std::lround(size * 2)), 2, 3276) : defaultHalfPoints);
    const bool linkStyle = isLinkStyled(format);
    p.bold = format.fontWeight() >= QFont::Bold;
    p.italic = format.fontItalic();
    p.underline = format.fontUnderline() && !linkStyle;
    p.strike = format.fontStrikeOut();
    const QBrush brush = format.foreground();
    if (brush.style() != Qt::NoBrush && !linkStyle)
        p.color = colorIndex(brush.color());
    const QBrush background = format.background();
    if (background.style() != Qt::NoBrush) {
        p.background = colorIndex(background.color());
        p.bgKind = backgroundKindOf(format) == 1 ? 1 : 2;
    }
    if (format.hasProperty(QTextFormat::FontCapitalization))
        p.caps = format.fontCapitalization() == QFont::AllUppercase ? 1
            : format.fontCapitalization() == QFont::SmallCaps       ? 2
                                                                    : 0;
    if (format.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        p.valign = 1;
    else if (format.verticalAlignment() == QTextCharFormat::AlignSubScript)
        p.valign = 2;
    return p;
}

} // namespace rtf
