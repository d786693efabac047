#pragma once

#include <QByteArray>
#include <QString>
#include <QByteArrayView>
#include <QTextFormat>

#include <functional>
#include <utility>
#include <vector>

class QIODevice;
class QTextBlock;
class QTextDocument;
class QTextList;

// RTF reader and writer on QTextDocument.
//
// The document model they share with the rich-text control:
// - a run's font is fontFamilies().value(0) and fontPointSize() (points, may be fractional);
//   bold is fontWeight() >= QFont::Bold, then fontItalic(), fontUnderline(), fontStrikeOut();
//   its colour is the foreground brush (no brush = automatic colour);
// - a paragraph is a QTextBlock with an alignment (AlignLeft, AlignRight, AlignHCenter,
//   AlignJustify); a bulleted paragraph belongs to a QTextList of style ListDisc whose
//   indent is its level + 1;
// - a line break inside a paragraph is U+2028, a tab '\t', a non-breaking space U+00A0, a
//   non-breaking hyphen U+2011, an optional hyphen U+00AD;
// - a numbered paragraph belongs to a QTextList of style ListDecimal, ListLowerAlpha,
//   ListUpperAlpha, ListLowerRoman or ListUpperRoman; long lists are split into several
//   QTextList objects of at most ListChunk paragraphs (adding a paragraph to a QTextList costs
//   time in proportion to its length); each later piece carries ListNumberOffset, so that its
//   numbers continue from the piece before it (listItemText());
// - spacing and indents are block margins and text indent (in a list: what the paragraph has
//   beyond its level's indents, see ListIndentTwips), line spacing the block's line height,
//   tab stops its tab positions, all in pixels of 1/96 inch (15 twips);
// - a paragraph of an outline level (a heading) has the heading level (level + 1); its style
//   in the file's style sheet, which is kept with the groups before the body, is
//   ParagraphStyle;
// - highlight and shading are the character's background, superscript and subscript its
//   vertical alignment;
// - a table is a QTextTable (cells may span rows and columns; shading is the cell's
//   background; a table whose rows give table borders has a border of 1, and a cell that
//   gives its own borders has them on its four sides, a side without one of width 0 and
//   style none; cell paddings the file gave are the cell's; a row with fewer cells than the
//   grid has CellAbsent cells at its end);
// - a picture is one U+FFFC with a QTextImageFormat named "rtfpict:N"; its file bytes are the
//   document's resource "rtfpict-data:N" (formats Qt cannot draw show a grey placeholder
//   of the picture's size);
// - a field's result carries FieldId and FieldInstruction; a HYPERLINK field's result is an
//   anchor with the address as its href; a field inside another's result (a page reference
//   as a link's text) carries the outer one there and itself as InnerFieldId and
//   InnerFieldInstruction;
// - a long run of empty paragraphs with the same formats is one block marked ParagraphRun
//   whose U+2028 each stand for one more paragraph (Text() counts them alike);
// - groups the reader cannot show (headers, footers, footnotes, comments, bookmarks,
//   objects, document properties, unknown destinations) are kept as they stood: before
//   the body in the document property PrologueProperty, inside it on the next character
//   (RawBefore) or at its paragraph's end (RawAtEnd), after it in EpilogueProperty. The
//   document's font and colour tables are kept too, so that those groups still name the
//   same fonts and colours when written back.
namespace rtf {

// Format properties of the document model above.
enum Property {
    RawBefore = QTextFormat::UserProperty + 0x5200, // QByteArray: RTF groups before the char
    RawAtEnd,                                       // block: QByteArray, RTF groups before the paragraph's end
    FieldId,                                        // int, the same for every run of one field's result
    FieldInstruction,                               // QString, the field's instruction ("HYPERLINK \"...\"")
    LinkStyled,                                     // bool: colour and underline only show the link
    BackgroundKind,                                 // int: 1 highlight, 2 shading
    PictHeader,                                     // image: QByteArray, the picture's control words as they stood
    ParagraphRun,                                   // block: bool, its line separators stand for empty paragraphs
    FootnoteMark,                                   // bool: the run is a footnote's number in the text (\chftn)
    ListNumberOffset,                               // list: int above 0, the piece goes on from the list before it (the
                                                    // number of items before it when it was read),
    InnerFieldId,          // int: the run is also the result of a field inside FieldId's result
    InnerFieldInstruction, // QString, that inner field's instruction ("PAGEREF sec")
    ParagraphStyle,        // block: int above 0, the paragraph's style in the kept style sheet (\sN)
    CellBorderWords,       // cell: QByteArray, the border style words and widths in twips of its
                           // top, left, bottom and right sides as the file gave them
                           // ("brdrs/10 brdrdashsm/15 - brdrs/10"), where they are not what
                           // the sides say (a style's other word, a line thinner than a pixel)
    CellAbsent,            // cell: bool, the row has no cell here (a row of fewer cells)
    TableGapGiven,         // table: bool, its rows gave \trgaph (false: cells have no gap of it)
    ShownFromKept,         // image: bool, the picture of the shape or object kept in RawBefore;
                           // a save writes that group and not the picture
};

// Document (QObject) properties.
inline constexpr char PrologueProperty[] = "rtfPrologue"; // QByteArray
inline constexpr char EpilogueProperty[] = "rtfEpilogue"; // QByteArray
inline constexpr char FontsProperty[] = "rtfFonts";       // QVariantList of {number, name, entry}
inline constexpr char ColorsProperty[] = "rtfColors";     // QVariantList of QColor
inline constexpr char DeffProperty[] = "rtfDeff";         // int
// bool: a numbered list is kept in pieces whose numbers go on (ListNumberOffset), which
// only a layout that asks listItemText() shows right.
inline constexpr char LongListsProperty[] = "rtfLongLists";
// QStringList: what the file held that a save cannot write back (empty: nothing).
inline constexpr char UnkeptProperty[] = "rtfUnkept";

// The indents of a list's level (0 for the first) are ListIndentTwips * (level + 1) on the
// left and a first line ListHangTwips to the left of it; a list paragraph's own left margin
// and text indent are what its indents have more than these.
inline constexpr int ListIndentTwips = 720;
inline constexpr int ListHangTwips = 360;

// The style of a border named by its RTF word ("brdrs", "brdrdashsm"), and the word to write
// for a style; BorderStyle_None for a word that is none of them.
QTextFrameFormat::BorderStyle borderStyleOf(QByteArrayView word);
const char *borderWord(QTextFrameFormat::BorderStyle style);

// Paragraphs in one QTextList at most, for bullets and for numbers.
inline constexpr int BulletListChunk = 8;
inline constexpr int NumberedListChunk = 16;

// The reader's peak memory per byte of file, above the bytes themselves, on the shapes the
// memory test generates (runs of \par, many fonts, many cells, deep groups, LibreOffice's
// kind of file: up to 3.6; long bulleted lists: 4.1; tables and pictures: 5.2). Opening a
// file may size its limit on it: the bytes read plus this many per byte.
inline constexpr int PeakBytesPerInputByte = 6;

struct ReadResult {
    bool isRtf = false;   // false: the bytes do not start with "{\rtf"; the document is untouched
    bool damaged = false; // the file is broken (truncated, unbalanced, bad escapes...); what
                          // could be read is in the document all the same
    QString message;      // what was wrong first, in English, for developers; empty if fine
    bool stopped = false; // keepGoing stopped the read: the document holds the paragraphs read
                          // until then (tables and lists closed), not the whole file
};

// True when the bytes start with "{\rtf", after an optional UTF-8 byte-order mark and white space.
bool isRtf(const QByteArray &bytes);

// Replaces the contents of doc with the RTF document in bytes. The load is not undoable and
// clears the undo history. Runs always carry an explicit font family and size, so the result
// does not depend on the document's default font. Never throws, never recurses on the input.
ReadResult readRtf(const QByteArray &bytes, QTextDocument *doc);
// The same, asking keepGoing at the end of every paragraph (and within a very long one)
// with the number of bytes read so far: false stops the read there, as if the file ended
// after that paragraph. A read on another thread stops quickly this way, and a first part
// of a long file can be read on its own.
ReadResult readRtf(
    const QByteArray &bytes, QTextDocument *doc, const std::function<bool(qsizetype bytesRead)> &keepGoing);

// The whole document as RTF ("{\rtf1\ansi\ansicpg1252\deff0" ...). A run without an explicit
// family or size is written with the document's default font.
QByteArray writeRtf(const QTextDocument *doc);

// Writes the RTF to device in pieces; false when the device refused a write (its errorString()
// says why).
bool writeRtf(const QTextDocument *doc, QIODevice *device);
// The same, asking stopRequested between paragraphs: true stops the write soon (false is
// returned). A write on another thread that reads the document stops quickly this way.
bool writeRtf(const QTextDocument *doc, QIODevice *device, const std::function<bool()> &stopRequested);

// The piece a later piece of a long list goes on from (nullptr for any other list).
const QTextList *previousListPiece(const QTextList *list);

// The number of a numbered list's paragraph (1 for the first), counted across the pieces a
// long list is kept in; 0 when the block is in no list.
int listItemNumber(const QTextBlock &block);

// The mark shown before a list's paragraph ("2500.", "c.", "iv."), as QTextList::itemText()
// gives it but counted across the pieces of a long list; empty for bullets and other blocks.
QString listItemText(const QTextBlock &block);

// The marks of all numbered paragraphs, as listItemText() gives them, with their block
// numbers in document order; in one pass over the document. pieces tells whether a list is
// kept in pieces there (then only a layout that draws these marks numbers it right).
std::vector<std::pair<int, QString>> numberedListMarks(const QTextDocument *doc, bool *pieces = nullptr);

// The mark of item n (1 for the first) of a numbered list of the given style.
QString listMarkText(QTextListFormat::Style style, int n);

// The document's text as the control reports it: every paragraph break, every line
// separator (U+2028) and the start of every table cell and the end of every table
// (U+FDD0, U+FDD1) become CR LF; a picture stays one U+FFFC.
QString documentText(const QTextDocument *doc);

} // namespace rtf
