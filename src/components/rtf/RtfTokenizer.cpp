#include "RtfTokenizer.h"

namespace rtf::reader {

const char *skipGroupBytes(const char *p, const char *end, bool *closed, bool *binPastEnd)
{
    *closed = false;
    *binPastEnd = false;
    int depth = 0;
    while (p < end) {
        const char c = *p++;
        if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (depth == 0) {
                *closed = true;
                return p;
            }
            --depth;
        } else if (c == '\\' && p < end) {
            if (!isLetter(static_cast<unsigned char>(*p))) {
                ++p;
                continue;
            }
            const char *name = p;
            while (p < end && isLetter(static_cast<unsigned char>(*p)))
                ++p;
            const bool bin = p - name == 3 && std::memcmp(name, "bin", 3) == 0;
            bool negative = false;
            if (p < end && *p == '-') {
                negative = true;
                ++p;
            }
            qint64 n = 0;
            while (p < end && *p >= '0' && *p <= '9') {
                if (n < (qint64(1) << 40))
                    n = n * 10 + (*p - '0');
                ++p;
            }
            if (p < end && *p == ' ')
                ++p;
            if (bin && !negative && n > 0) {
                if (n > end - p) {
                    *binPastEnd = true;
                    p = end;
                } else {
                    p += n;
                }
            }
        }
    }
    return p;
}

} // namespace rtf::reader
