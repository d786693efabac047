#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <functional>

class QIODevice;

// Plain-text files: the text with its line breaks and one line break after it. A file is
// read as UTF-8 when its bytes are valid UTF-8 and as code page 1252 otherwise, and written
// back in the encoding it was read in when that holds every character, else in UTF-8. Its
// line breaks are written back as they were read: LF, or CR LF; a new text gets LF, the
// convention of this platform. (The text in memory counts every break as CR LF.)
namespace plaintext {

enum class Encoding { Utf8, Cp1252 };
enum class LineEnd { Lf, CrLf };

// The break itself.
inline QStringView lineBreak(LineEnd end) { return end == LineEnd::CrLf ? QStringView(u"\r\n") : QStringView(u"\n"); }

// The line breaks of a file: those of its first break; a file without any gets LF.
LineEnd lineEndOf(QByteArrayView bytes);

struct Decoded {
    QString text;
    Encoding encoding = Encoding::Utf8;
    bool bom = false; // the file began with a UTF-8 byte-order mark
    LineEnd lineEnd = LineEnd::Lf;
};

// The text of a file's bytes. The one line break that ends the file is the one a save
// writes after the text, so it is not part of the text.
Decoded decode(const QByteArray &bytes);

// Reads a file's bytes as decode() does, a piece at a time, so that a big file never needs
// its whole text in one string beside the document it goes into. The bytes must outlive
// the reader.
class Reader {
public:
    explicit Reader(QByteArrayView bytes);
    Encoding encoding() const { return m_encoding; }
    bool bom() const { return m_bom; }
    LineEnd lineEnd() const { return m_lineEnd; }
    // The text of the next piece of about `bytes` bytes of the file; empty at the end.
    QString next(qsizetype bytes = qsizetype(1) << 20);

private:
    QByteArrayView m_body;
    qsizetype m_at = 0;
    Encoding m_encoding = Encoding::Utf8;
    bool m_bom = false;
    LineEnd m_lineEnd = LineEnd::Lf;
};

// A text given as consecutive spans: the source calls the visitor with each span in order
// and stops early when the visitor returns false.
using SpanVisitor = std::function<bool(QStringView)>;
using SpanSource = std::function<void(const SpanVisitor &)>;

// Writes the text (its spans carrying the line breaks to be written) followed by the
// break of `lineEnd` to `out`, span by span, in `preferred` when it holds every character
// of the text, else in UTF-8 (with the byte-order mark when `bom` and UTF-8 was preferred).
// `used` receives the encoding used. Returns false when the device refused a write.
bool write(QIODevice *out, const SpanSource &text, Encoding preferred, bool bom = false, Encoding *used = nullptr,
    LineEnd lineEnd = LineEnd::CrLf);

// A text in consecutive parts that may be read from several threads at once: visit(i, v)
// calls v with each span of part i in order. No part may end inside a surrogate pair.
struct TextParts {
    int count = 0;
    std::function<void(int part, const SpanVisitor &visit)> visit;
};

// write() for a text in parts: several threads encode the parts at once while the calling
// thread hands the encoded ones to the device in order, so that only a few parts' bytes are
// ever held besides the text.
bool write(QIODevice *out, const TextParts &text, Encoding preferred, bool bom = false, Encoding *used = nullptr,
    LineEnd lineEnd = LineEnd::CrLf);

// The bytes of a file holding the text (with its CR LF line breaks) followed by a line
// break, every break written as `lineEnd` says. `used` receives the encoding actually used.
QByteArray encode(const QString &text, Encoding preferred, bool bom = false, Encoding *used = nullptr,
    LineEnd lineEnd = LineEnd::CrLf);

// Code page 1252 on its own, for other readers of 8-bit text.
QString fromCp1252(const QByteArray &bytes);

// True when the bytes are well-formed UTF-8.
bool isUtf8(QByteArrayView bytes);

} // namespace plaintext
