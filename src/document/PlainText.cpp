#include "document/PlainText.h"

#include <QStringDecoder>

namespace plaintext {

namespace {

// Code page 1252 bytes 0x80 to 0x9F. The five bytes the code page leaves undefined map to
// the C1 controls of the same value, so that every byte reads and writes back unchanged.
constexpr char16_t High1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

int cp1252Byte(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < 32; ++i)
        if (High1252[i] == c)
            return 0x80 + i;
    return -1;
}

} // namespace

QString fromCp1252(const QByteArray &bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar b = uchar(bytes[i]);
        d[i] = (b >= 0x80 && b < 0xA0) ? QChar(High1252[b - 0x80]) : QChar(b);
    }
    return out;
}

bool toCp1252(const QString &text, QByteArray *out)
{
    out->resize(text.size());
    char *d = out->data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int b = cp1252Byte(text[i].unicode());
        if (b < 0)
            return false;
        d[i] = char(b);
    }
    return true;
}

Decoded decode(const QByteArray &bytes)
{
    Decoded out;
    QByteArrayView body(bytes);
    if (body.startsWith("\xEF\xBB\xBF")) {
        out.bom = true;
        body = body.sliced(3);
    }
    if (body.endsWith("\r\n"))
        body.chop(2);
    else if (body.endsWith('\n') || body.endsWith('\r'))
        body.chop(1);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(body);
    if (!utf8.hasError()) {
        out.text = std::move(text);
        out.encoding = Encoding::Utf8;
    } else {
        out.text = fromCp1252(body.toByteArray());
        out.encoding = Encoding::Cp1252;
        out.bom = false;
    }
    return out;
}

QByteArray encode(const QString &text, Encoding preferred, bool bom, Encoding *used)
{
    const QString full = text + QStringLiteral("\r\n");
    QByteArray bytes;
    if (preferred == Encoding::Cp1252 && toCp1252(full, &bytes)) {
        if (used)
            *used = Encoding::Cp1252;
        return bytes;
    }
    if (used)
        *used = Encoding::Utf8;
    bytes = full.toUtf8();
    if (bom && preferred == Encoding::Utf8)
        bytes.prepend("\xEF\xBB\xBF");
    return bytes;
}

} // namespace plaintext
