#pragma once

#include "RtfCharFormat.h"

#include <functional>

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

class QIODevice;
class QTextBlock;
class QTextCharFormat;
class QTextDocument;
class QTextFrame;
class QTextImageFormat;
class QTextList;
class QTextTable;
class QTextTableCellFormat;
class QTextTableFormat;

namespace rtf {

// Writes a QTextDocument as RTF 1.x: header, font table, colour table, list table, the
// groups the reader kept from the file, then the body: paragraphs with their alignment,
// indents, spacing, tab stops and list, runs with their character formats, tables, pictures
// and fields. Text outside 7-bit ASCII is written as \uN followed by its code page 1252 byte
// where that page holds it, or by "?". Use through writeRtf().
class RtfWriter {
public:
    explicit RtfWriter(const QTextDocument *doc);

    // Writes everything to device, or keeps it in bytes() when device is null.
    bool write(QIODevice *device);
    // Asked between paragraphs: true stops the write, which then fails.
    std::function<bool()> stopRequested;
    const QByteArray &bytes() const { return m_out; }

private:
    using Props = CharProps;

    const Props &props(int formatIndex, const QTextCharFormat &format);
    int fontIndex(const QString &family);
    int colorIndex(const QColor &color);
    void collect();
    void writeHeader();
    void writeFrame(const QTextFrame *frame, int depth);
    void writeTable(const QTextTable *table, int depth);
    void writeCellSides(QByteArray *def, const QTextTableCellFormat &cf, const QTextTableFormat &tf);
    void writeBlock(const QTextBlock &block, int depth, const char *end);
    void writeImage(const QTextImageFormat &format);
    void writeFieldChange(int field, const QTextCharFormat &format);
    void writeInnerFieldChange(int field, const QTextCharFormat &format);
    void switchField(int &open, Props &outer, int field, const QString &instruction);
    void writeProps(const Props &p);
    void writeText(const QString &text);
    void appendNumber(int n);
    void appendTwips(double pixels);
    bool flush(bool force);

    const QTextDocument *m_doc;
    QIODevice *m_device = nullptr;
    QByteArray m_out;
    bool m_ok = true;
    QString m_defaultFamily;
    int m_defaultHalfPoints = 24;
    struct Font {
        int number;
        QString name;
        int charset; // -1: none given
    };
    std::vector<Font> m_fonts;
    QHash<QString, int> m_fontIndex; // family to font number
    int m_nextFont = 0;
    int m_deff = 0;
    std::vector<QColor> m_colors; // entry 0 is the automatic colour
    QHash<int, Props> m_props;    // by the document's format index
    bool m_hasBullets = false;
    bool m_keptStyleSheet = false;            // the groups kept before the body hold the file's style sheet
    QHash<int, unsigned> m_styleGives;        // by \sN: the paragraph formats the kept style gives
    bool m_headingStyles = false;             // headings are written with a style sheet of heading styles
    int m_headingLevels = 0;                  // bit N: a heading of level N
    QHash<const QTextList *, int> m_numbered; // numbered lists and their \ls
    std::vector<const QTextList *> m_numberedOrder;
    QHash<int, int> m_itemCounts;       // by \ls
    Props m_current = Props{.font = 0}; // the character formats in force at the end of the output
    bool m_restate = false;             // the next run says all its formats (a style was named)
    int m_field = 0;                    // the field whose result is open, 0 none
    bool m_lineIsPar = false;           // U+2028 stands for a paragraph end (a run of empty ones)
    Props m_fieldOuter;
    int m_innerField = 0; // the field open inside m_field's result, 0 none
    Props m_innerOuter;
};

} // namespace rtf
