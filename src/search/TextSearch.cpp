#include "search/TextSearch.h"

#include "components/RichTextControl.h"
#include "platform/Parallel.h"

#include <QElapsedTimer>
#include <QTextDocument>
#include <QTimer>

#include <atomic>
#include <cstring>
#include <vector>

namespace search {

namespace {

void upperCaseInto(QStringView text, QChar *dst)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            const char32_t cp = QChar::surrogateToUcs4(c, text[i + 1]);
            const char32_t up = QChar::toUpper(cp);
            if (QChar::requiresSurrogates(up)) {
                dst[i] = QChar(QChar::highSurrogate(up));
                dst[i + 1] = QChar(QChar::lowSurrogate(up));
            } else {
                // An upper case inside the basic plane would change the length: keep it.
                dst[i] = c;
                dst[i + 1] = text[i + 1];
            }
            ++i;
            continue;
        }
        const char16_t u = c.unicode();
        if (u < 0x80)
            dst[i] = QChar(u >= u'a' && u <= u'z' ? char16_t(u - 32) : u);
        else if (c.isSurrogate())
            dst[i] = c;
        else
            dst[i] = c.toUpper();
    }
}

} // namespace

QString upperCaseKeepingPositions(QStringView text)
{
    QString out(text.size(), Qt::Uninitialized);
    // A big text is done by several threads, each its own range, cut between surrogate pairs.
    const int parts = platform::threadsFor(text.size(), qsizetype(1) << 22);
    std::vector<qsizetype> bounds{0};
    for (int i = 1; i < parts; ++i) {
        qsizetype at = text.size() * i / parts;
        if (text[at].isLowSurrogate() && text[at - 1].isHighSurrogate())
            ++at;
        bounds.push_back(at);
    }
    bounds.push_back(text.size());
    platform::runInParallel(parts, [&](int i) {
        const qsizetype from = bounds[size_t(i)];
        upperCaseInto(text.sliced(from, bounds[size_t(i) + 1] - from), out.data() + from);
    });
    return out;
}

namespace {

// The last occurrence of the pattern that begins at `last` or earlier, or -1: Horspool's
// search run backwards. The window's first character decides how far it moves left; the
// shift table is keyed on the low byte of a character, which can only make shifts shorter.
qsizetype findBackwards(QStringView haystack, QStringView pattern, qsizetype last)
{
    const qsizetype m = pattern.size();
    const char16_t *h = reinterpret_cast<const char16_t *>(haystack.data());
    const char16_t *p = reinterpret_cast<const char16_t *>(pattern.data());
    if (m == 1) {
        for (qsizetype i = last; i >= 0; --i)
            if (h[i] == p[0])
                return i;
        return -1;
    }
    qsizetype shift[256];
    for (qsizetype &s : shift)
        s = m;
    for (qsizetype k = m - 1; k >= 1; --k)
        shift[p[k] & 0xFF] = k;
    for (qsizetype i = last; i >= 0;) {
        const char16_t first = h[i];
        if (first == p[0] && std::memcmp(h + i + 1, p + 1, size_t(m - 1) * sizeof(char16_t)) == 0)
            return i;
        i -= shift[first & 0xFF];
    }
    return -1;
}

// upperCaseKeepingPositions(text)[i], from the text itself: a table for the basic plane,
// and a surrogate upper-cased with the other half of its pair.
class Upper {
public:
    static const char16_t *table()
    {
        static const std::vector<char16_t> t = [] {
            std::vector<char16_t> v(0x10000);
            for (char32_t c = 0; c < 0x10000; ++c)
                v[c] = QChar::isSurrogate(c) ? char16_t(c) : QChar(char16_t(c)).toUpper().unicode();
            return v;
        }();
        return t.data();
    }

    static char16_t at(const char16_t *h, qsizetype n, qsizetype i, const char16_t *table)
    {
        const char16_t u = h[i];
        if (!QChar::isSurrogate(u))
            return table[u];
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(h[i + 1])) {
            const char32_t up = QChar::toUpper(QChar::surrogateToUcs4(u, h[i + 1]));
            return QChar::requiresSurrogates(up) ? QChar::highSurrogate(up) : u;
        }
        if (QChar::isLowSurrogate(u) && i > 0 && QChar::isHighSurrogate(h[i - 1])) {
            const char32_t up = QChar::toUpper(QChar::surrogateToUcs4(h[i - 1], u));
            return QChar::requiresSurrogates(up) ? QChar::lowSurrogate(up) : u;
        }
        return u;
    }
};

// The first (down) or last (up) start in [from, to] where the haystack, upper-cased as
// upperCaseKeepingPositions does, holds the upper-cased pattern; or -1. Horspool's search
// over the upper-cased characters, without making an upper-cased copy. Characters around
// the candidates (one on each side) are read only to upper-case a surrogate pair whole.
qsizetype findFolded(QStringView haystack, QStringView pattern, qsizetype from, qsizetype to, bool down)
{
    const qsizetype m = pattern.size();
    const qsizetype n = haystack.size();
    const char16_t *h = reinterpret_cast<const char16_t *>(haystack.data());
    const char16_t *p = reinterpret_cast<const char16_t *>(pattern.data());
    const char16_t *table = Upper::table();
    to = std::min(to, n - m);
    if (m == 0 || from > to)
        return -1;
    auto matchesFrom = [&](qsizetype i, qsizetype k0, qsizetype k1) {
        for (qsizetype k = k0; k < k1; ++k)
            if (Upper::at(h, n, i + k, table) != p[k])
                return false;
        return true;
    };
    qsizetype shift[256];
    for (qsizetype &s : shift)
        s = m;
    if (down) {
        for (qsizetype k = 0; k + 1 < m; ++k)
            shift[p[k] & 0xFF] = m - 1 - k;
        for (qsizetype i = from; i <= to;) {
            const char16_t last = Upper::at(h, n, i + m - 1, table);
            if (last == p[m - 1] && matchesFrom(i, 0, m - 1))
                return i;
            i += shift[last & 0xFF];
        }
        return -1;
    }
    for (qsizetype k = m - 1; k >= 1; --k)
        shift[p[k] & 0xFF] = k;
    for (qsizetype i = to; i >= from;) {
        const char16_t first = Upper::at(h, n, i, table);
        if (first == p[0] && matchesFrom(i, 1, m))
            return i;
        i -= shift[first & 0xFF];
    }
    return -1;
}

} // namespace

qsizetype findMatch(QStringView haystack, QStringView pattern, qsizetype base, bool down)
{
    if (pattern.isEmpty() || base < 0)
        return 0;
    if (down) {
        if (base > haystack.size() - pattern.size())
            return 0;
        const qsizetype at = haystack.indexOf(pattern, base);
        return at < 0 ? 0 : at + 1;
    }
    // Candidates start at 1-based base - 1, that is 0-based base - 2, and go down to 0.
    const qsizetype last = base - 2;
    if (last < 0 || haystack.size() < pattern.size())
        return 0;
    const qsizetype at = findBackwards(haystack, pattern, qMin(last, haystack.size() - pattern.size()));
    return at < 0 ? 0 : at + 1;
}

namespace {

// Characters per window: big enough that starting a thread is worth it, small enough that
// a match near the caret is found after a few.
constexpr qsizetype WindowCharacters = qsizetype(1) << 20;

// The first (down) or last (up) occurrence that begins in [from, to] (0-based) of a text
// read from the reader, as a 0-based position, or -1. Without matchCase one character of
// context is read on each side, so that a surrogate pair cut by the window's edge is
// upper-cased whole, as in the whole text.
qsizetype findInWindow(const TextReader &read, qsizetype size, QStringView pattern, bool matchCase, qsizetype from,
    qsizetype to, bool down)
{
    const qsizetype m = pattern.size();
    if (matchCase) {
        const QString w = read(from, to + m);
        const qsizetype at = findMatch(w, pattern, down ? 0 : to - from + 2, down);
        return at != 0 ? from + at - 1 : -1;
    }
    const qsizetype lo = std::max<qsizetype>(from - 1, 0);
    const qsizetype hi = std::min(to + m + 1, size);
    const QString w = read(lo, hi);
    const qsizetype at = findFolded(w, pattern, from - lo, to - lo, down);
    return at >= 0 ? lo + at : -1;
}

} // namespace

qsizetype findMatchInWindows(const TextReader &read, qsizetype size, QStringView pattern, bool matchCase,
    qsizetype base, bool down, qsizetype within)
{
    const qsizetype m = pattern.size();
    if (m == 0 || base < 0 || size < m)
        return 0;
    const qsizetype lastStart = size - m; // the last place an occurrence can begin
    // The nearest window is searched on this thread alone. Then threads take the further
    // windows in order, each the next one not taken, until a hit: windows beyond a window
    // with a hit are no longer taken, and every window before it has been searched, so its
    // hit is the nearest.
    auto inWindows = [&](qsizetype candidates, auto windowHit) -> qsizetype {
        if (within >= 0)
            candidates = std::min(candidates, within);
        if (candidates <= 0)
            return 0;
        if (const qsizetype hit = windowHit(0, std::min(WindowCharacters, candidates)); hit != 0)
            return hit;
        const qsizetype windows = (candidates + WindowCharacters - 1) / WindowCharacters;
        if (windows <= 1)
            return 0;
        std::vector<qsizetype> hits(size_t(windows), 0);
        std::atomic<qsizetype> next{1}, nearest{windows};
        platform::runInParallel(platform::threadsFor(candidates - WindowCharacters, WindowCharacters), [&](int) {
            for (qsizetype k = next++; k < nearest.load(); k = next++) {
                const qsizetype first = k * WindowCharacters;
                hits[size_t(k)] = windowHit(first, std::min(first + WindowCharacters, candidates));
                if (hits[size_t(k)] != 0)
                    for (qsizetype seen = nearest.load(); k < seen && !nearest.compare_exchange_weak(seen, k);) { }
            }
        });
        return nearest.load() < windows ? hits[size_t(nearest.load())] : 0;
    };
    if (down) {
        if (base > lastStart)
            return 0;
        // Window k holds the candidates base + [first, end).
        return inWindows(lastStart - base + 1, [&](qsizetype first, qsizetype end) -> qsizetype {
            const qsizetype at = findInWindow(read, size, pattern, matchCase, base + first, base + end - 1, true);
            return at >= 0 ? at + 1 : 0;
        });
    }
    const qsizetype last = std::min(base - 2, lastStart);
    if (last < 0)
        return 0;
    // Going up, window k holds the candidates last - [first, end), highest first.
    return inWindows(last + 1, [&](qsizetype first, qsizetype end) -> qsizetype {
        const qsizetype at = findInWindow(read, size, pattern, matchCase, last - end + 1, last - first, false);
        return at >= 0 ? at + 1 : 0;
    });
}

TextReader stringReader(const QString &text)
{
    // The characters stay where they are: the window is a view of them.
    return [&text](qsizetype from, qsizetype to) { return QString::fromRawData(text.constData() + from, to - from); };
}

TextReader controlTextReader(const RichTextControl *control)
{
    control->TextLength(); // builds the control's index of line separators here, not in a thread
    return [control](qsizetype from, qsizetype to) {
        bool startInside = false, endInside = false;
        const int d0 = control->documentPositionFromText(from, &startInside);
        int d1 = control->documentPositionFromText(to, &endInside);
        if (endInside)
            ++d1;
        QString out;
        out.reserve(to - from + 2);
        control->forEachTextSpan(d0, d1, [&out](QStringView span) {
            out.append(span);
            return true;
        });
        // Starting between CR and LF: the text read begins with the CR.
        if (startInside)
            out.remove(0, 1);
        out.truncate(to - from);
        return out;
    };
}

namespace {
// Characters per piece. A text of many short paragraphs, whose reading costs about half a
// microsecond a paragraph, is read in pieces of about this many paragraphs, so that a turn
// of reading ahead holds the window's thread only a few milliseconds.
constexpr qsizetype PieceCharacters = qsizetype(1) << 20;
constexpr qsizetype ParagraphsPerShortPiece = 6144;
// A document of at least this many paragraphs, of fewer characters each on average than
// the second figure, is slow to read (each paragraph is looked up in the document's trees):
// 12 million characters in 270 000 paragraphs take 70 to 110 ms on eight threads. Its
// text is read ahead while the find dialog is open, and a search beyond the caret's
// neighbourhood goes on from the event loop.
constexpr int ManyParagraphs = 4096;
constexpr int ShortParagraph = 256;
// How long one turn of reading ahead, or of such a search, reads before it lets the window's
// thread go (it ends after the piece or pieces it is reading).
constexpr qint64 ReadAheadTurnNs = 4'000'000;
// Pieces read at once, each by a thread of its own, in a turn of a search that goes on from
// the event loop: threads reading the same document slow each other down (they share its
// text's reference count), so four read about twice what one does and eight hardly more.
constexpr int PiecesPerSearchStep = 4;
} // namespace

ControlTextCache::~ControlTextCache()
{
    waitForRoom();
    QObject::disconnect(m_changed);
    QObject::disconnect(m_destroyed);
}

void ControlTextCache::waitForRoom()
{
    if (m_toucher.joinable())
        m_toucher.join();
}

void ControlTextCache::prepare(const RichTextControl *control, qsizetype from, bool down)
{
    // Below this the room is quick to fill anyway.
    constexpr qsizetype Worth = qsizetype(1) << 23;
    if (!control || control->isLoading())
        return;
    follow(control);
    if (m_untouched && m_text.size() >= Worth) {
        m_untouched = false;
        // One character a page: the kernel gives the pages now rather than to the search.
        char16_t *room = reinterpret_cast<char16_t *>(const_cast<QChar *>(m_text.constData()));
        const qsizetype n = m_text.size();
        m_toucher = std::thread([room, n] {
            for (qsizetype i = 0; i < n; i += 2048)
                room[i] = 0;
        });
    }
    if (!manyShortParagraphs())
        return;
    const quint64 generation = ++m_generation;
    const qsizetype first =
        std::clamp<qsizetype>(from, 0, std::max<qsizetype>(m_text.size() - 1, 0)) / m_pieceCharacters;
    QTimer::singleShot(
        0, m_document.data(), [this, generation, first, down] { readAheadTurn(generation, first, down); });
}

void ControlTextCache::readAheadTurn(quint64 generation, qsizetype first, bool down)
{
    if (generation != m_generation || !readable())
        return;
    waitForRoom();
    m_untouched = false;
    m_control->TextLength(); // the index of line separators, built before the pieces are read
    const qsizetype pieces = pieceCount();
    // Down: from the first piece to the end, then from the one before it back to the start.
    // Up: from the first piece back to the start, then from the one after it to the end.
    auto pieceAt = [&](qsizetype step) {
        if (down)
            return step < pieces - first ? first + step : pieces - 1 - step;
        return step <= first ? first - step : step;
    };
    QElapsedTimer turn;
    turn.start();
    qsizetype step = 0;
    for (; step < pieces; ++step) {
        const qsizetype piece = pieceAt(step);
        if (m_pieceKept[size_t(piece)].load(std::memory_order_acquire))
            continue;
        if (turn.nsecsElapsed() >= ReadAheadTurnNs)
            break;
        fill(piece);
    }
    if (step < pieces)
        QTimer::singleShot(
            0, m_document.data(), [this, generation, first, down] { readAheadTurn(generation, first, down); });
}

bool ControlTextCache::readable() const
{
    return m_control && m_document && m_control->document() == m_document && m_sized && !m_control->isLoading();
}

bool ControlTextCache::manyShortParagraphs() const
{
    const QTextDocument *doc = m_document;
    if (!doc)
        return false;
    const int blocks = doc->blockCount();
    return blocks >= ManyParagraphs && doc->characterCount() < qint64(ShortParagraph) * blocks;
}

void ControlTextCache::clear()
{
    waitForRoom();
    QObject::disconnect(m_changed);
    QObject::disconnect(m_destroyed);
    ++m_generation;
    ++m_searchGeneration;
    m_control = nullptr;
    m_document = nullptr;
    m_text.clear();
    m_untouched = false;
    m_sized = false;
    m_pieceRead.reset();
    m_pieceKept.reset();
}

void ControlTextCache::follow(const RichTextControl *control)
{
    waitForRoom();
    if (m_control == control && m_document == control->document() && m_document) {
        if (!m_sized) {
            // The text's room, its pieces filled as they are read. The room of the text
            // before a change is used again when it is big enough: fresh memory costs more
            // to fill than memory already touched.
            const qsizetype n = control->TextLength();
            m_pieceCharacters = PieceCharacters;
            if (manyShortParagraphs()) {
                const qsizetype perParagraph = m_document->characterCount() / m_document->blockCount() + 1;
                m_pieceCharacters =
                    std::clamp(perParagraph * ParagraphsPerShortPiece, qsizetype(1) << 14, PieceCharacters);
            }
            if (m_text.isDetached() && m_text.capacity() >= n && m_text.capacity() / 2 <= n)
                m_text.resize(n);
            else {
                m_text = QString(n, Qt::Uninitialized);
                m_untouched = true;
            }
            const size_t pieces = size_t((n + m_pieceCharacters - 1) / m_pieceCharacters);
            m_pieceRead = std::make_unique<std::once_flag[]>(pieces);
            m_pieceKept = std::make_unique<std::atomic<bool>[]>(pieces);
            m_sized = true;
        }
        return;
    }
    clear();
    m_control = control;
    m_document = control->document();
    // Any change of the document makes the kept text stale; it is read again when asked for.
    m_changed = QObject::connect(m_document, &QTextDocument::contentsChanged, m_document, [this] { forget(); });
    // A closed window's text is not kept.
    m_destroyed = QObject::connect(m_document, &QObject::destroyed, m_document, [this] {
        waitForRoom();
        m_text = QString();
        forget();
    });
    follow(control);
}

void ControlTextCache::forget()
{
    ++m_generation;
    ++m_searchGeneration;
    m_sized = false;
    m_pieceRead.reset();
    m_pieceKept.reset();
}

void ControlTextCache::fill(qsizetype piece)
{
    std::call_once(m_pieceRead[size_t(piece)], [&] {
        const qsizetype from = piece * m_pieceCharacters;
        const qsizetype to = std::min(from + m_pieceCharacters, m_text.size());
        // m_text is not shared: its characters are written in place, each piece by one
        // thread, straight from the paragraphs' spans.
        QChar *at = const_cast<QChar *>(m_text.constData()) + from;
        qsizetype left = to - from;
        bool startInside = false, endInside = false;
        const int d0 = m_control->documentPositionFromText(from, &startInside);
        const int d1 = m_control->documentPositionFromText(to, &endInside) + (endInside ? 1 : 0);
        // Starting between CR and LF: the piece begins with the LF.
        qsizetype skip = startInside ? 1 : 0;
        m_control->forEachTextSpan(d0, d1, [&](QStringView span) {
            span = span.sliced(std::min(skip, span.size()));
            skip = 0;
            const qsizetype n = std::min(span.size(), left);
            std::memcpy(at, span.data(), size_t(n) * sizeof(QChar));
            at += n;
            left -= n;
            return left > 0;
        });
        ++m_piecesRead;
        m_pieceKept[size_t(piece)].store(true, std::memory_order_release);
    });
}

TextReader ControlTextCache::reader(const RichTextControl *control)
{
    follow(control);
    waitForRoom();
    m_untouched = false;   // the pieces are written from here on
    control->TextLength(); // builds the control's index of line separators here, not in a thread
    // A piece is kept when the range covers at least half of it, so that each window of a
    // search keeps one piece of its own rather than waiting for its neighbour to read the
    // piece they share; the ends of the range in other pieces are read straight from the
    // document.
    return [this](qsizetype from, qsizetype to) {
        if (to <= from)
            return QString();
        const qsizetype first = from / m_pieceCharacters, last = (to - 1) / m_pieceCharacters;
        bool whole = true;
        for (qsizetype piece = first; piece <= last; ++piece) {
            const qsizetype start = piece * m_pieceCharacters;
            const qsizetype end = std::min(start + m_pieceCharacters, m_text.size());
            if (!m_pieceKept[size_t(piece)].load(std::memory_order_acquire)
                && 2 * (std::min(to, end) - std::max(from, start)) >= end - start)
                fill(piece);
            whole = whole && m_pieceKept[size_t(piece)].load(std::memory_order_acquire);
        }
        if (whole)
            return QString::fromRawData(m_text.constData() + from, to - from);
        QString out;
        out.reserve(to - from);
        for (qsizetype piece = first; piece <= last; ++piece) {
            const qsizetype lo = std::max(from, piece * m_pieceCharacters);
            const qsizetype hi = std::min(to, (piece + 1) * m_pieceCharacters);
            if (m_pieceKept[size_t(piece)].load(std::memory_order_acquire))
                out.append(QStringView(m_text).sliced(lo, hi - lo));
            else
                out.append(controlTextReader(m_control)(lo, hi));
        }
        return out;
    };
}

bool ControlTextCache::searchInTurnsPays() const
{
    if (!m_sized || !manyShortParagraphs())
        return false;
    // More pieces still to be read than one turn reads.
    const qsizetype pieces = pieceCount();
    qsizetype unread = 0;
    for (qsizetype piece = 0; piece < pieces && unread <= PiecesPerSearchStep; ++piece)
        unread += m_pieceKept[size_t(piece)].load(std::memory_order_acquire) ? 0 : 1;
    return unread > PiecesPerSearchStep;
}

qsizetype ControlTextCache::find(const RichTextControl *control, QStringView pattern, bool matchCase, qsizetype base,
    bool down, std::function<void(qsizetype)> later)
{
    // The candidates this near base are read at once (about a millisecond for short
    // paragraphs), so that a match close by is found straight away.
    constexpr qsizetype NearCharacters = qsizetype(1) << 16;
    const TextReader read = reader(control);
    const qsizetype n = m_text.size();
    ++m_searchGeneration; // a search still going on is replaced by this one
    if (later && searchInTurnsPays()) {
        if (const qsizetype hit = findMatchInWindows(read, n, pattern, matchCase, base, down, NearCharacters))
            return hit;
        const qsizetype m = pattern.size();
        const qsizetype candidates = down ? n - m - base + 1 : std::min(base - 2, n - m) + 1;
        if (candidates <= NearCharacters)
            return 0; // all of them were near
        auto search = std::make_shared<SearchInTurns>();
        search->generation = m_searchGeneration;
        search->pattern = pattern.toString();
        search->matchCase = matchCase;
        search->down = down;
        search->done = std::move(later);
        search->candidates = candidates;
        search->first = down ? base : candidates - 1;
        // The piece of the nearest candidate's first character (down) or last (up).
        search->frontier = (down ? base : search->first + m - 1) / m_pieceCharacters;
        QTimer::singleShot(0, m_document.data(), [this, search] { searchTurn(search); });
        return -1;
    }
    return findMatchInWindows(read, n, pattern, matchCase, base, down);
}

void ControlTextCache::searchTurn(const std::shared_ptr<SearchInTurns> &search)
{
    // A change of the document, another control or another search ends this one unheard.
    if (search->generation != m_searchGeneration || !readable())
        return;
    SearchInTurns &s = *search;
    const TextReader read = reader(m_control);
    const qsizetype n = m_text.size();
    const qsizetype pieces = pieceCount();
    const qsizetype m = s.pattern.size();
    QElapsedTimer turn;
    turn.start();
    // The pieces from the candidates' start on, in the search's direction, a few at once.
    auto ahead = [&] { return s.down ? s.frontier < pieces : s.frontier >= 0; };
    while (ahead() && turn.nsecsElapsed() < ReadAheadTurnNs) {
        std::vector<qsizetype> next;
        for (qsizetype p = s.frontier; int(next.size()) < PiecesPerSearchStep && p >= 0 && p < pieces;
             p += s.down ? 1 : -1)
            if (!m_pieceKept[size_t(p)].load(std::memory_order_acquire))
                next.push_back(p);
        platform::runInParallel(int(next.size()), [&](int i) { fill(next[size_t(i)]); });
        while (ahead() && m_pieceKept[size_t(s.frontier)].load(std::memory_order_acquire))
            s.frontier += s.down ? 1 : -1;
    }
    // The candidates whose characters are all kept now, searched beyond those searched before.
    qsizetype covered = s.candidates;
    if (ahead()) {
        covered = s.down ? s.frontier * m_pieceCharacters - m + 1 - s.first
                         : s.first - (s.frontier + 1) * m_pieceCharacters + 1;
        covered = std::clamp<qsizetype>(covered, s.searched, s.candidates);
    }
    qsizetype hit = 0;
    if (covered > s.searched) {
        // Down, the candidates first + searched on; up, first - searched and below.
        const qsizetype from = s.down ? s.first + s.searched : s.first - s.searched + 2;
        hit = findMatchInWindows(read, n, s.pattern, s.matchCase, from, s.down, covered - s.searched);
        s.searched = covered;
    }
    if (hit != 0 || s.searched >= s.candidates) {
        ++m_searchGeneration;
        s.done(hit);
        return;
    }
    QTimer::singleShot(0, m_document.data(), [this, search] { searchTurn(search); });
}

qsizetype ControlTextCache::size(const RichTextControl *control)
{
    follow(control);
    return m_text.size();
}

const QString &ControlTextCache::text(const RichTextControl *control)
{
    follow(control);
    const qsizetype pieces = pieceCount();
    const int threads = platform::threadsFor(pieces, 4);
    const TextReader read = reader(control);
    platform::runInParallel(threads, [&](int t) {
        for (qsizetype piece = t; piece < pieces; piece += threads)
            fill(piece);
    });
    return m_text;
}

} // namespace search
