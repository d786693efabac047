#include "document/PlainText.h"

#include "platform/CodePage1252.h"
#include "platform/Parallel.h"

#include <QBuffer>
#include <QIODevice>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace plaintext {

namespace {

// The five bytes the code page leaves undefined read as the C1 controls of the same number;
// they write back as those bytes.
unsigned char cp1252Byte(char16_t c) { return cp1252::fromUnicode(c, cp1252::Undefined::Control); }

bool holdsInCp1252(QStringView text)
{
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c >= 0x20 && c < 0x7f)
            continue;
        if (c != 0 && cp1252Byte(c) == 0)
            return false;
    }
    return true;
}

// Encodes spans straight into a buffer of bytes and hands it to the device whenever it is
// full, so that many small spans cost few writes and no copy of the text is made.
class ChunkWriter {
public:
    // Into the device, or (without one) into filled() buffer by buffer.
    ChunkWriter(QIODevice *out, bool cp1252) : m_out(out), m_cp1252(cp1252), m_buffer(WriteBytes, Qt::Uninitialized) { }

    // The buffers made so far, without a device.
    std::vector<QByteArray> takeFilled() { return std::exchange(m_filled, {}); }

    bool add(QStringView span)
    {
        while (!span.isEmpty() && m_ok) {
            // Room for the worst case: three bytes for each UTF-16 unit.
            qsizetype take = std::min(span.size(), (WriteBytes - m_used) / 3);
            if (take == 0) {
                flush();
                continue;
            }
            // A surrogate pair is encoded together.
            if (take < span.size() && QChar::isHighSurrogate(span[take - 1].unicode()) && take > 1)
                --take;
            m_used += m_cp1252 ? encode1252(span.first(take)) : encodeUtf8(span.first(take));
            span = span.sliced(take);
        }
        return m_ok;
    }

    bool finish()
    {
        flush();
        return m_ok;
    }

private:
    static constexpr qsizetype WriteBytes = qsizetype(1) << 20;

    qsizetype encodeUtf8(QStringView text)
    {
        auto *d = reinterpret_cast<unsigned char *>(m_buffer.data()) + m_used;
        unsigned char *const begin = d;
        const char16_t *s = text.utf16();
        const char16_t *end = s + text.size();
        while (s < end) {
#ifdef __SSE2__
            // Eight ASCII characters at a time.
            if (end - s >= 8) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
                const __m128i high = _mm_and_si128(v, _mm_set1_epi16(short(0xFF80)));
                if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) == 0xFFFF) {
                    _mm_storel_epi64(reinterpret_cast<__m128i *>(d), _mm_packus_epi16(v, v));
                    d += 8;
                    s += 8;
                    continue;
                }
            }
#endif
            const char16_t c = *s++;
            if (c < 0x80) {
                *d++ = static_cast<unsigned char>(c);
            } else if (c < 0x800) {
                *d++ = static_cast<unsigned char>(0xC0 | (c >> 6));
                *d++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
            } else if (QChar::isHighSurrogate(c) && s < end && QChar::isLowSurrogate(*s)) {
                const char32_t u = QChar::surrogateToUcs4(c, *s++);
                *d++ = static_cast<unsigned char>(0xF0 | (u >> 18));
                *d++ = static_cast<unsigned char>(0x80 | ((u >> 12) & 0x3F));
                *d++ = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
                *d++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
            } else if (QChar::isSurrogate(c)) {
                *d++ = '?'; // a lone surrogate has no UTF-8 form; Qt writes a question mark
            } else {
                *d++ = static_cast<unsigned char>(0xE0 | (c >> 12));
                *d++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
                *d++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
            }
        }
        return d - begin;
    }

    qsizetype encode1252(QStringView text)
    {
        char *d = m_buffer.data() + m_used;
        const char16_t *s = text.utf16();
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = s[i];
            const unsigned char b = (c >= 0x20 && c < 0x7f) ? static_cast<unsigned char>(c) : cp1252Byte(c);
            if (c != 0 && b == 0) {
                m_ok = false; // the caller checked beforehand; never happens
                return i;
            }
            d[i] = char(b);
        }
        return text.size();
    }

    void flush()
    {
        if (!m_out) {
            if (m_used > 0) {
                m_buffer.truncate(m_used);
                m_filled.push_back(std::exchange(m_buffer, QByteArray(WriteBytes, Qt::Uninitialized)));
            }
        } else if (m_ok && m_used > 0 && m_out->write(m_buffer.constData(), m_used) != m_used) {
            m_ok = false;
        }
        m_used = 0;
    }

    QIODevice *m_out;
    bool m_cp1252;
    bool m_ok = true;
    QByteArray m_buffer;
    std::vector<QByteArray> m_filled;
    qsizetype m_used = 0;
};

} // namespace

QString fromCp1252(const QByteArray &bytes) { return cp1252::decode(bytes, cp1252::Undefined::Control); }

namespace {

// Whether the sequences that start in [p, stop) are well-formed; the last of them may go on
// past stop, up to end.
bool validUtf8Run(const unsigned char *p, const unsigned char *stop, const unsigned char *end)
{
    while (p < stop) {
#ifdef __SSE2__
        // Sixteen ASCII bytes at a time.
        if (end - p >= 16) {
            const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
            if (high == 0) {
                p += 16;
                continue;
            }
            p += __builtin_ctz(unsigned(high)); // to the first byte that is not ASCII
        }
#endif
        if (end - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                p += 8;
                continue;
            }
        }
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra;
        unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            if (c == 0xE0)
                lo = 0xA0; // no overlong forms
            else if (c == 0xED)
                hi = 0x9F; // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F; // nothing past U+10FFFF
        } else {
            return false;
        }
        if (end - p <= extra)
            return false;
        if (p[1] < lo || p[1] > hi)
            return false;
        for (int k = 2; k <= extra; ++k)
            if ((p[k] & 0xC0) != 0x80)
                return false;
        p += extra + 1;
    }
    return true;
}

} // namespace

bool isUtf8(QByteArrayView bytes)
{
    const auto *begin = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = begin + bytes.size();
    // A big text is checked in parts by several threads. Each part starts where a character
    // starts: well-formed UTF-8 never has more than three continuation bytes in a row, and the
    // part before checks the character it ends in to its end.
    const int parts = platform::threadsFor(bytes.size(), qsizetype(8) << 20);
    if (parts <= 1)
        return validUtf8Run(begin, end, end);
    std::vector<const unsigned char *> bounds{begin};
    for (int i = 1; i < parts; ++i) {
        const unsigned char *at = begin + bytes.size() * i / parts;
        for (int k = 0; k < 3 && at < end && (*at & 0xC0) == 0x80; ++k)
            ++at;
        if (at < end && (*at & 0xC0) == 0x80)
            return false;
        bounds.push_back(std::max(at, bounds.back()));
    }
    bounds.push_back(end);
    std::atomic<bool> valid = true;
    platform::runInParallel(parts, [&](int i) {
        if (!validUtf8Run(bounds[size_t(i)], bounds[size_t(i) + 1], end))
            valid = false;
    });
    return valid;
}

LineEnd lineEndOf(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return LineEnd::Lf;
    const auto *begin = bytes.data();
    const auto *lf = static_cast<const char *>(std::memchr(begin, '\n', size_t(bytes.size())));
    return lf && lf > begin && lf[-1] == '\r' ? LineEnd::CrLf : LineEnd::Lf;
}

Reader::Reader(QByteArrayView bytes) : m_body(bytes)
{
    if (m_body.startsWith("\xEF\xBB\xBF")) {
        m_bom = true;
        m_body = m_body.sliced(3);
    }
    m_lineEnd = lineEndOf(m_body);
    if (m_body.endsWith("\r\n"))
        m_body.chop(2);
    else if (m_body.endsWith('\n') || m_body.endsWith('\r'))
        m_body.chop(1);
    if (!isUtf8(m_body)) {
        m_encoding = Encoding::Cp1252;
        m_bom = false;
    }
}

namespace {

// UTF-8 already known to be well-formed, to UTF-16: runs of ASCII sixteen bytes at a time.
QString fromValidUtf8(QByteArrayView bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    auto *d = reinterpret_cast<char16_t *>(out.data());
    char16_t *const begin = d;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    while (p < end) {
#ifdef __SSE2__
        // Each byte gives at most one UTF-16 unit, so 16 units always fit where 16 bytes remain.
        if (end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const int high = _mm_movemask_epi8(v);
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + 8), _mm_unpackhi_epi8(v, zero));
            const int ascii = high == 0 ? 16 : __builtin_ctz(unsigned(high));
            d += ascii;
            p += ascii;
            if (ascii == 16)
                continue;
        }
#endif
        const unsigned char c = *p;
        if (c < 0x80) {
            *d++ = c;
            p += 1;
        } else if (c < 0xE0) {
            *d++ = char16_t(((c & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if (c < 0xF0) {
            *d++ = char16_t(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            p += 3;
        } else {
            const char32_t u = (char32_t(c & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6)
                | char32_t(p[3] & 0x3F);
            *d++ = char16_t(0xD800 + ((u - 0x10000) >> 10));
            *d++ = char16_t(0xDC00 + ((u - 0x10000) & 0x3FF));
            p += 4;
        }
    }
    out.truncate(d - begin);
    return out;
}

} // namespace

QString Reader::next(qsizetype bytes)
{
    if (m_at >= m_body.size())
        return QString();
    qsizetype end = std::min(m_at + std::max<qsizetype>(bytes, 4), m_body.size());
    if (m_encoding == Encoding::Utf8) {
        // Never cut a character: back up to the start of the one the cut falls in.
        while (end < m_body.size() && end > m_at && (static_cast<unsigned char>(m_body[end]) & 0xC0) == 0x80)
            --end;
    }
    const QByteArrayView piece = m_body.sliced(m_at, end - m_at);
    m_at = end;
    if (m_encoding == Encoding::Utf8)
        return fromValidUtf8(piece);
    // Code page 1252: one unit per byte, from a table made once.
    static const std::array<char16_t, 256> units = [] {
        std::array<char16_t, 256> table{};
        QByteArray all(256, Qt::Uninitialized);
        for (int b = 0; b < 256; ++b)
            all[b] = char(b);
        const QString decoded = fromCp1252(all);
        for (int b = 0; b < 256; ++b)
            table[size_t(b)] = decoded.at(b).unicode();
        return table;
    }();
    QString out(piece.size(), Qt::Uninitialized);
    char16_t *d = reinterpret_cast<char16_t *>(out.data());
    for (qsizetype i = 0; i < piece.size(); ++i)
        d[i] = units[static_cast<unsigned char>(piece[i])];
    return out;
}

Decoded decode(const QByteArray &bytes)
{
    Reader reader(bytes);
    Decoded out;
    out.encoding = reader.encoding();
    out.bom = reader.bom();
    out.lineEnd = reader.lineEnd();
    out.text = reader.next(bytes.size());
    return out;
}

bool write(QIODevice *out, const SpanSource &text, Encoding preferred, bool bom, Encoding *used, LineEnd lineEnd)
{
    // One pass to learn whether the preferred code page holds the text, one to write it.
    bool cp1252 = preferred == Encoding::Cp1252;
    if (cp1252)
        text([&cp1252](QStringView span) { return cp1252 = holdsInCp1252(span); });
    if (used)
        *used = cp1252 ? Encoding::Cp1252 : Encoding::Utf8;
    if (!cp1252 && bom && preferred == Encoding::Utf8 && out->write("\xEF\xBB\xBF", 3) != 3)
        return false;
    ChunkWriter writer(out, cp1252);
    text([&writer](QStringView span) { return writer.add(span); });
    return writer.add(lineBreak(lineEnd)) && writer.finish();
}

bool write(QIODevice *out, const TextParts &text, Encoding preferred, bool bom, Encoding *used, LineEnd lineEnd)
{
    const int workers = std::min(text.count, platform::threadsFor(text.count, 1));
    if (workers <= 1) {
        const SpanSource whole = [&text](const SpanVisitor &visit) {
            bool more = true;
            for (int i = 0; i < text.count && more; ++i)
                text.visit(i, [&](QStringView span) { return more = visit(span); });
        };
        return write(out, whole, preferred, bom, used, lineEnd);
    }

    // Whether the preferred code page holds the text: all parts at once.
    bool cp1252 = preferred == Encoding::Cp1252;
    if (cp1252) {
        std::atomic<bool> holds = true;
        platform::runInParallel(workers, [&](int worker) {
            for (int i = worker; i < text.count && holds; i += workers)
                text.visit(i, [&holds](QStringView span) {
                    if (!holdsInCp1252(span))
                        holds = false;
                    return bool(holds);
                });
        });
        cp1252 = holds;
    }
    if (used)
        *used = cp1252 ? Encoding::Cp1252 : Encoding::Utf8;
    if (!cp1252 && bom && preferred == Encoding::Utf8 && out->write("\xEF\xBB\xBF", 3) != 3)
        return false;

    // The workers take the parts in order, at most `window` ahead of the one being written.
    struct Encoded {
        std::vector<QByteArray> buffers;
        bool ready = false;
    };
    std::vector<Encoded> encoded(static_cast<size_t>(text.count));
    const int window = 2 * workers;
    std::mutex lock;
    std::condition_variable changed;
    int nextPart = 0, writtenParts = 0;
    bool stop = false;
    std::exception_ptr failure;
    auto work = [&] {
        for (;;) {
            int part;
            {
                std::unique_lock<std::mutex> hold(lock);
                changed.wait(hold, [&] { return stop || nextPart >= text.count || nextPart < writtenParts + window; });
                if (stop || nextPart >= text.count)
                    return;
                part = nextPart++;
            }
            std::vector<QByteArray> buffers;
            try {
                ChunkWriter writer(nullptr, cp1252);
                text.visit(part, [&writer](QStringView span) { return writer.add(span); });
                writer.finish();
                buffers = writer.takeFilled();
            } catch (...) {
                std::lock_guard<std::mutex> hold(lock);
                if (!failure)
                    failure = std::current_exception();
                stop = true;
                changed.notify_all();
                return;
            }
            std::lock_guard<std::mutex> hold(lock);
            encoded[size_t(part)].buffers = std::move(buffers);
            encoded[size_t(part)].ready = true;
            changed.notify_all();
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < workers; ++i) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error &) {
            break; // no more threads to be had: those there are do the work
        }
    }
    if (threads.empty()) {
        const SpanSource whole = [&text](const SpanVisitor &visit) {
            bool more = true;
            for (int i = 0; i < text.count && more; ++i)
                text.visit(i, [&](QStringView span) { return more = visit(span); });
        };
        ChunkWriter writer(out, cp1252);
        whole([&writer](QStringView span) { return writer.add(span); });
        return writer.add(lineBreak(lineEnd)) && writer.finish();
    }
    bool ok = true;
    for (int part = 0; part < text.count && ok; ++part) {
        std::vector<QByteArray> buffers;
        {
            std::unique_lock<std::mutex> hold(lock);
            changed.wait(hold, [&] { return stop || encoded[size_t(part)].ready; });
            if (!encoded[size_t(part)].ready)
                break;
            buffers = std::move(encoded[size_t(part)].buffers);
            writtenParts = part + 1;
            changed.notify_all();
        }
        for (const QByteArray &b : buffers)
            if (ok && out->write(b) != b.size())
                ok = false;
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        ok = ok && !stop;
        stop = true;
        changed.notify_all();
    }
    for (std::thread &t : threads)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
    const QByteArray last = lineEnd == LineEnd::CrLf ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
    return ok && out->write(last) == last.size();
}

QByteArray encode(const QString &text, Encoding preferred, bool bom, Encoding *used, LineEnd lineEnd)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QString written = text;
    if (lineEnd == LineEnd::Lf)
        written.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    write(
        &buffer, [&written](const SpanVisitor &visit) { visit(written); }, preferred, bom, used, lineEnd);
    return bytes;
}

} // namespace plaintext
