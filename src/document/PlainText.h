#pragma once

#include <QByteArray>
#include <QString>

// Plain-text files: the text with CR LF line breaks and one CR LF after it. A file is read
// as UTF-8 when its bytes are valid UTF-8 and as code page 1252 otherwise, and written
// back in the encoding it was read in when that holds every character, else in UTF-8.
namespace plaintext {

enum class Encoding { Utf8, Cp1252 };

struct Decoded {
    QString text;
    Encoding encoding = Encoding::Utf8;
    bool bom = false;   // the file began with a UTF-8 byte-order mark
};

// The text of a file's bytes. The one line break that ends the file is the one a save
// writes after the text, so it is not part of the text.
Decoded decode(const QByteArray &bytes);

// The bytes of a file holding the text (with its CR LF line breaks) followed by CR LF.
// `used` receives the encoding actually used.
QByteArray encode(const QString &text, Encoding preferred, bool bom = false, Encoding *used = nullptr);

// Code page 1252 on its own, for other readers of 8-bit text.
QString fromCp1252(const QByteArray &bytes);
bool toCp1252(const QString &text, QByteArray *out);

} // namespace plaintext
