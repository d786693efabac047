#include "CodePage.h"

#include "platform/CodePage1252.h"

#include <cerrno>
#include <cstdio>
#include <iconv.h>

namespace rtf {

namespace {

const char *iconvName(int number, char *buffer, int size)
{
    switch (number) {
    case 10000: return "MACINTOSH";
    case 10001: return "SHIFT_JIS"; // Mac Japanese: Shift-JIS with a few Mac symbols
    case 10002: return "BIG5";      // Mac traditional Chinese
    case 10003: return "EUC-KR";    // Mac Korean
    case 10007: return "MAC-CYRILLIC";
    case 10008: return "GB2312"; // Mac simplified Chinese (EUC-CN bytes)
    case 10029: return "MAC-CENTRALEUROPE";
    case 20127: return "ASCII";
    case 28591: return "ISO-8859-1";
    case 65001: return "UTF-8";
    default: break;
    }
    std::snprintf(buffer, size, "CP%d", number);
    return buffer;
}

} // namespace

CodePage::CodePage(int number) : m_number(number)
{
    for (int b = 0; b < 256; ++b)
        m_table[b] = cp1252::toUnicode(static_cast<unsigned char>(b), cp1252::Undefined::Replacement);
    if (number == 1252 || number <= 0)
        return;
    m_doubleByte = isDoubleBytePage(number);
    char name[16];
    iconv_t cd = iconv_open("UTF-16LE", iconvName(number, name, sizeof name));
    if (cd == iconv_t(-1)) {
        m_doubleByte = false;
        return;
    }
    m_iconv = cd;
    for (int b = 0; b < 256; ++b) {
        const char byte = char(b);
        char16_t c;
        if (decode(&byte, 1, &c)) {
            m_table[b] = c;
        } else {
            m_table[b] = 0xFFFD;
            // A byte that starts a two-byte character is incomplete on its own.
            m_lead[b] = m_doubleByte && errno == EINVAL;
        }
    }
}

CodePage::~CodePage()
{
    if (m_iconv)
        iconv_close(iconv_t(m_iconv));
}

bool CodePage::decode(const char *bytes, int length, char16_t *out) const
{
    iconv_t cd = iconv_t(m_iconv);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char *in = const_cast<char *>(bytes);
    size_t inLeft = size_t(length);
    char16_t buffer[4];
    char *o = reinterpret_cast<char *>(buffer);
    size_t outLeft = sizeof buffer;
    if (iconv(cd, &in, &inLeft, &o, &outLeft) == size_t(-1))
        return false;
    // Code pages with combining marks hold a base letter back until the end of the input.
    if (iconv(cd, nullptr, nullptr, &o, &outLeft) == size_t(-1))
        return false;
    if (sizeof buffer - outLeft != 2) {
        errno = EILSEQ;
        return false;
    }
    *out = buffer[0];
    return true;
}

char16_t CodePage::pair(unsigned char lead, unsigned char trail)
{
    if (!m_lead[lead])
        return m_table[trail];
    std::unique_ptr<char16_t[]> &row = m_rows[lead];
    if (!row) {
        row.reset(new char16_t[256]);
        for (int t = 0; t < 256; ++t) {
            const char bytes[2] = {char(lead), char(t)};
            if (!decode(bytes, 2, &row[t]))
                row[t] = 0xFFFD;
        }
    }
    return row[trail];
}

bool CodePage::isDoubleBytePage(int number)
{
    switch (number) {
    case 932:
    case 936:
    case 949:
    case 950:
    case 1361:
    case 10001:
    case 10002:
    case 10003:
    case 10008: return true;
    default: return false;
    }
}

int CodePage::forCharset(int charset)
{
    switch (charset) {
    case 77: return 10000; // Mac Roman
    case 78: return 10001; // Mac Japanese
    case 79: return 10003; // Mac Korean
    case 80: return 10008; // Mac simplified Chinese
    case 81: return 10002; // Mac traditional Chinese
    case 89: return 10007; // Mac Cyrillic
    case 88: return 10029; // Mac Central European
    case 128: return 932;  // Shift-JIS
    case 129: return 949;  // Hangul
    case 130: return 1361; // Johab
    case 134: return 936;  // GB2312
    case 136: return 950;  // Big5
    case 161: return 1253; // Greek
    case 162: return 1254; // Turkish
    case 163: return 1258; // Vietnamese
    case 177: return 1255; // Hebrew
    case 178: return 1256; // Arabic
    case 186: return 1257; // Baltic
    case 204: return 1251; // Cyrillic
    case 222: return 874;  // Thai
    case 238: return 1250; // Central European
    case 254: return 437;  // PC 437
    case 255: return 850;  // OEM
    default: return 0;     // ANSI (0), default (1), symbol (2) and the rest
    }
}

unsigned char CodePage::to1252(char16_t c) { return cp1252::fromUnicode(c, cp1252::Undefined::Replacement); }

} // namespace rtf
