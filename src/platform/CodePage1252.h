#pragma once

#include <QByteArray>
#include <QString>

// Windows code page 1252: Latin-1 except for bytes 0x80..0x9F, where it holds the euro sign,
// typographic quotes and dashes and a few letters, and leaves five bytes undefined.
namespace cp1252 {

// What an undefined byte (0x81, 0x8D, 0x8F, 0x90, 0x9D) stands for: U+FFFD, or the C1
// control of the same number, as the platform's own conversion reads it.
enum class Undefined { Replacement, Control };

namespace detail {
// 0x80..0x9F; 0 where the code page leaves the byte undefined.
inline constexpr char16_t High[32] = {
    0x20AC,
    0,
    0x201A,
    0x0192,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    0x02C6,
    0x2030,
    0x0160,
    0x2039,
    0x0152,
    0,
    0x017D,
    0,
    0,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0x02DC,
    0x2122,
    0x0161,
    0x203A,
    0x0153,
    0,
    0x017E,
    0x0178,
};
} // namespace detail

// The character byte `b` holds.
constexpr char16_t toUnicode(unsigned char b, Undefined undefined)
{
    if (b < 0x80 || b >= 0xA0)
        return b;
    const char16_t c = detail::High[b - 0x80];
    if (c)
        return c;
    return undefined == Undefined::Control ? char16_t(b) : char16_t(0xFFFD);
}

// The byte that holds `c`, or 0 when the code page has none (and for U+0000). With
// Undefined::Control the five C1 controls write back as their undefined bytes.
constexpr unsigned char fromUnicode(char16_t c, Undefined undefined)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<unsigned char>(c);
    for (int i = 0; i < 32; ++i) {
        if (detail::High[i] == c)
            return static_cast<unsigned char>(0x80 + i);
        if (detail::High[i] == 0 && c == 0x80 + i && undefined == Undefined::Control)
            return static_cast<unsigned char>(c);
    }
    return 0;
}

// The text the bytes stand for, every byte one character.
inline QString decode(const QByteArray &bytes, Undefined undefined)
{
    QString out;
    out.reserve(bytes.size());
    for (const char c : bytes)
        out.append(QChar(toUnicode(static_cast<unsigned char>(c), undefined)));
    return out;
}

} // namespace cp1252
