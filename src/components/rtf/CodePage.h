#pragma once

#include <array>
#include <memory>

namespace rtf {

// One Windows code page as RTF files use it (\ansicpg, \cpg, \fcharset): bytes to UTF-16.
// Single-byte pages decode through a 256-entry table; the double-byte pages (932, 936, 949,
// 950, 1361 and the Mac pages 10001-10003, 10008) decode a lead byte and its trail byte together, one row of the table per lead
// byte, filled on first use. Tables other than 1252 come from the C library's iconv; a page
// it does not know decodes as 1252.
class CodePage {
public:
    explicit CodePage(int number);
    ~CodePage();
    CodePage(const CodePage &) = delete;
    CodePage &operator=(const CodePage &) = delete;

    int number() const { return m_number; }
    bool isDoubleByte() const { return m_doubleByte; }
    bool isLeadByte(unsigned char b) const { return m_lead[b]; }
    char16_t single(unsigned char b) const { return m_table[b]; }
    char16_t pair(unsigned char lead, unsigned char trail);

    // The code page RTF's \fcharsetN stands for, or 0 where the charset means "the
    // document's ANSI code page" (ANSI, default, or unknown).
    static int forCharset(int charset);
    // Pages whose characters take one or two bytes (Shift-JIS, GBK, Hangul, Big5, ...).
    static bool isDoubleBytePage(int number);
    // The byte of code page 1252 that holds c, or 0 when it has none.
    static unsigned char to1252(char16_t c);

private:
    bool decode(const char *bytes, int length, char16_t *out) const;

    int m_number;
    bool m_doubleByte = false;
    void *m_iconv = nullptr;
    std::array<char16_t, 256> m_table{};
    std::array<bool, 256> m_lead{};
    std::array<std::unique_ptr<char16_t[]>, 256> m_rows;
};

} // namespace rtf
