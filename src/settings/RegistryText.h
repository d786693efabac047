#pragma once

#include <QByteArray>
#include <QString>

// The 8-bit code page in which registry texts are stored. On a Linux desktop that is
// UTF-8; bytes that are not valid UTF-8 (written by some other program) are read as
// code page 1252, so that every stored text can be read and nothing becomes "?".
namespace registrytext {

// The text's bytes in the code page (UTF-8), without a terminating zero.
QByteArray encode(const QString &text);

// The text the bytes stand for: UTF-8 when they are valid UTF-8, else code page 1252,
// whose five unassigned bytes map to the control characters of the same number, as the
// platform's own conversion does.
QString decode(const QByteArray &bytes);

} // namespace registrytext
