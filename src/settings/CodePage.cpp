#include "settings/CodePage.h"

#include <QStringDecoder>

namespace codepage {

namespace {

// Code page 1252 differs from Latin-1 only in 0x80..0x9F.
constexpr char16_t kHigh1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

QByteArray encode(const QString &text)
{
    return text.toUtf8();
}

QString decodeWindows1252(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out.append(b >= 0x80 && b < 0xA0 ? QChar(kHigh1252[b - 0x80]) : QChar(char16_t(b)));
    }
    return out;
}

QString decode(const QByteArray &bytes)
{
    // Keep a leading byte-order mark as a character: the bytes are taken as they are.
    // Stateless, so that a sequence cut off at the end counts as an error too.
    QStringDecoder utf8(QStringConverter::Utf8,
                        QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return decodeWindows1252(bytes);
}

} // namespace codepage
