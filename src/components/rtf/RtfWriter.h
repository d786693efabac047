#pragma once

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

class QIODevice;
class QTextCharFormat;
class QTextDocument;

namespace rtf {

// Writes a QTextDocument as RTF 1.x: header, font table, colour table, a list table when
// the document has bulleted paragraphs, then each paragraph with its alignment and bullet
// and each run with its font, size, bold, italic, underline, strike and colour. Text
// outside 7-bit ASCII is written as \uN followed by its code page 1252 byte where that page
// holds it, or by "?". Use through writeRtf().
class RtfWriter
{
public:
    explicit RtfWriter(const QTextDocument *doc);

    // Writes everything to device, or keeps it in bytes() when device is null.
    bool write(QIODevice *device);
    const QByteArray &bytes() const { return m_out; }

private:
    struct Props
    {
        int font = 0;
        int halfPoints = 24;
        int color = 0;
        bool bold = false;
        bool italic = false;
        bool underline = false;
        bool strike = false;
        bool operator==(const Props &) const = default;
    };

    const Props &props(int formatIndex, const QTextCharFormat &format);
    int fontIndex(const QString &family);
    void collect();
    void writeHeader();
    void writeBody();
    void writeProps(const Props &p);
    void writeText(const QString &text);
    void appendNumber(int n);
    bool flush(bool force);

    const QTextDocument *m_doc;
    QIODevice *m_device = nullptr;
    QByteArray m_out;
    bool m_ok = true;
    QString m_defaultFamily;
    int m_defaultHalfPoints = 24;
    QStringList m_fonts;
    QHash<QString, int> m_fontIndex;
    std::vector<QColor> m_colors; // entry 0 is the automatic colour
    QHash<int, Props> m_props;    // by the document's format index
    bool m_hasBullets = false;
    Props m_current; // the character formats in force at the end of the output
};

} // namespace rtf
