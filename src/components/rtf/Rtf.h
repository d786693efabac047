#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;
class QTextDocument;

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
//   non-breaking hyphen U+2011, an optional hyphen U+00AD.
namespace rtf {

struct ReadResult
{
    bool isRtf = false;   // false: the bytes do not start with "{\rtf"; the document is untouched
    bool damaged = false; // the file is broken (truncated, unbalanced, bad escapes...); what
                          // could be read is in the document all the same
    QString message;      // what was wrong first, in English, for developers; empty if fine
};

// True when the bytes start with "{\rtf", after an optional UTF-8 byte-order mark and white space.
bool isRtf(const QByteArray &bytes);

// Replaces the contents of doc with the RTF document in bytes. The load is not undoable and
// clears the undo history. Runs always carry an explicit font family and size, so the result
// does not depend on the document's default font. Never throws, never recurses on the input.
ReadResult readRtf(const QByteArray &bytes, QTextDocument *doc);

// The whole document as RTF ("{\rtf1\ansi\ansicpg1252\deff0" ...). A run without an explicit
// family or size is written with the document's default font.
QByteArray writeRtf(const QTextDocument *doc);

// Writes the RTF to device in pieces; false when the device refused a write (its errorString()
// says why).
bool writeRtf(const QTextDocument *doc, QIODevice *device);

// The document's text as the control reports it: every paragraph break and every line
// separator (U+2028) becomes CR LF.
QString documentText(const QTextDocument *doc);

} // namespace rtf
