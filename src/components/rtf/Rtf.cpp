#include "Rtf.h"

#include <QTextDocument>

namespace rtf {

bool isRtf(const QByteArray &bytes)
{
    qsizetype i = 0;
    const qsizetype n = bytes.size();
    if (n >= 3 && uchar(bytes[0]) == 0xEF && uchar(bytes[1]) == 0xBB && uchar(bytes[2]) == 0xBF)
        i = 3;
    while (i < n && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    return bytes.mid(i, 5) == "{\\rtf";
}

QString documentText(const QTextDocument *doc)
{
    const QString raw = doc->toRawText();
    QString out;
    out.reserve(raw.size() + raw.size() / 16);
    for (const QChar c : raw) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c.unicode() == 0xFDD0
            || c.unicode() == 0xFDD1)
            out += QLatin1String("\r\n");
        else
            out += c;
    }
    return out;
}

} // namespace rtf
