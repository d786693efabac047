#include "components/LongParagraphLayout.h"

#include "components/TextLayoutSteps.h"

#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace {

// A piece holds about this many characters; one laid out again after an edit is cut anew
// past twice as many, and joins a neighbour below an eighth.
constexpr int PieceTarget = 4096;
constexpr int PieceMost = 2 * PieceTarget;
constexpr int PieceLeast = PieceTarget / 8;
// Characters read past a piece's target while looking for the end of its last line.
constexpr int Slack = 1024;
// Pieces whose glyphs are kept; the others keep their height and are shaped again when
// they are next drawn or asked about.
constexpr size_t ShapedPieces = 48;

// The piece's text from the document, a character at a time: the document's fragments may
// be far longer than the piece.
QString textOf(const QTextBlock &block, int start, int length, const QString *whole)
{
    if (whole)
        return whole->mid(start, length);
    const QTextDocument *doc = block.document();
    QString text(length, Qt::Uninitialized);
    QChar *out = text.data();
    const int from = block.position() + start;
    for (int i = 0; i < length; ++i)
        out[i] = doc->characterAt(from + i);
    return text;
}

// The character formats of [start, start + length) relative to start. `it` starts at a
// fragment at or before the range and is left at the last one that reaches into it, where
// the next piece's formats begin.
QList<QTextLayout::FormatRange> formatsOf(const QTextBlock &block, int start, int length, QTextBlock::iterator &it)
{
    QList<QTextLayout::FormatRange> formats;
    const int from = block.position() + start;
    const int to = from + length;
    int lastIndex = -1;
    for (; !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (f.position() >= to)
            break;
        const int a = std::max(f.position(), from);
        const int z = std::min(f.position() + f.length(), to);
        if (a < z) {
            if (!formats.isEmpty() && f.charFormatIndex() == lastIndex
                && formats.last().start + formats.last().length == a - from) {
                formats.last().length += z - a;
            } else {
                QTextLayout::FormatRange r;
                r.start = a - from;
                r.length = z - a;
                r.format = f.charFormat();
                formats.append(r);
                lastIndex = f.charFormatIndex();
            }
        }
        if (f.position() + f.length() > to)
            break;
    }
    return formats;
}

// The runs of the text with no space longer than `most`.
std::vector<std::pair<int, int>> runsOf(QStringView text, int most)
{
    std::vector<std::pair<int, int>> runs;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i <= n; ++i) {
        if (i == n || text.at(i).isSpace()) {
            if (i - start > most)
                runs.emplace_back(int(start), int(i));
            start = i + 1;
        }
    }
    return runs;
}

} // namespace

LongParagraphLayout::LongParagraphLayout() = default;
LongParagraphLayout::~LongParagraphLayout() = default;

void LongParagraphLayout::clear()
{
    m_pieces.clear();
    m_laidOut = false;
    m_changedFrom = -1;
}

void LongParagraphLayout::edit(int at, int removed, int added)
{
    if (m_pieces.empty())
        return;
    m_changedFrom = m_changedFrom < 0 ? at : std::min(m_changedFrom, at);
    const int end = at + removed;
    // The pieces the change reaches; an insertion goes to the piece it starts (the one
    // whose first line shows the caret there), at the very end to the last.
    size_t first = 0;
    while (first + 1 < m_pieces.size() && m_pieces[first].start + m_pieces[first].length <= at)
        ++first;
    size_t last = first;
    while (last + 1 < m_pieces.size() && m_pieces[last + 1].start < end)
        ++last;
    Piece &p = m_pieces[first];
    const int span = m_pieces[last].start + m_pieces[last].length - p.start;
    p.length = span - removed + added;
    p.valid = false;
    p.layout.reset();
    m_pieces.erase(m_pieces.begin() + qsizetype(first) + 1, m_pieces.begin() + qsizetype(last) + 1);
    const int shift = added - removed;
    for (size_t i = first + 1; i < m_pieces.size(); ++i)
        m_pieces[i].start += shift;
    m_length += shift;
    // A piece left with little text joins a neighbour.
    if (p.length < PieceLeast && m_pieces.size() > 1) {
        const size_t other = first + 1 < m_pieces.size() ? first + 1 : first - 1;
        const size_t keep = std::min(first, other);
        m_pieces[keep].length += m_pieces[std::max(first, other)].length;
        m_pieces[keep].valid = false;
        m_pieces[keep].layout.reset();
        m_pieces.erase(m_pieces.begin() + qsizetype(std::max(first, other)));
    }
    if (m_pieces.size() == 1 && m_pieces.front().length == 0)
        m_pieces.clear();
    m_laidOut = false;
}

qreal LongParagraphLayout::layout(const QTextBlock &block, const Style &style, qreal *widest)
{
    m_style = style;
    const int length = block.length() - 1;
    const bool afresh = m_pieces.empty() || m_length != length;
    if (afresh) {
        // First layout, or one that lost track: cut the whole paragraph afresh.
        m_pieces.clear();
        const QString text = block.text();
        build(block, style, 0, 0, length, &text);
    } else {
        for (size_t i = 0; i < m_pieces.size(); ++i) {
            if (m_pieces[i].valid)
                continue;
            const int start = m_pieces[i].start;
            const int end = start + m_pieces[i].length;
            m_pieces.erase(m_pieces.begin() + qsizetype(i));
            const size_t before = m_pieces.size();
            build(block, style, int(i), start, end, nullptr);
            i += m_pieces.size() - before - 1;
        }
    }
    m_length = length;
    place();
    for (const Piece &p : m_pieces)
        *widest = std::max(*widest, p.widest);
    m_laidOut = true;
    m_changedTop = 0;
    if (!afresh && m_changedFrom >= 0)
        m_changedTop = cursorRect(block, std::min(m_changedFrom, m_length), 1).top();
    m_changedFrom = -1;
    trim();
    return m_height;
}

void LongParagraphLayout::build(
    const QTextBlock &block, const Style &style, int index, int start, int end, const QString *text)
{
    std::vector<Piece> made;
    QTextBlock::iterator fragments = block.begin();
    int at = start;
    do {
        Piece p;
        p.start = at;
        const bool whole = end - at <= PieceMost;
        const int length = whole ? end - at : std::min(PieceTarget + Slack, end - at);
        const QTextBlock::iterator mark = fragments;
        p.layout =
            layOut(block, style, at, length, whole ? end - at : PieceTarget, text, fragments, &p.height, &p.widest);
        if (whole) {
            p.length = end - at;
        } else {
            const QTextLine last = p.layout->lineAt(p.layout->lineCount() - 1);
            p.length = std::max(last.textStart() + last.textLength(), 1);
        }
        p.valid = true;
        p.used = ++m_clock;
        at += p.length;
        // The formats were read past the piece's end: the next one starts from its own.
        for (fragments = mark; !fragments.atEnd(); ++fragments) {
            const QTextFragment f = fragments.fragment();
            if (f.position() + f.length() > block.position() + at)
                break;
        }
        made.push_back(std::move(p));
    } while (at < end);
    m_pieces.insert(
        m_pieces.begin() + index, std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
}

std::unique_ptr<QTextLayout> LongParagraphLayout::layOut(const QTextBlock &block, const Style &style, int start,
    int length, int upTo, const QString *text, QTextBlock::iterator &fragments, qreal *height, qreal *widest) const
{
    const bool first = start == 0;
    const QString piece = textOf(block, start, length, text);
    auto tl = std::make_unique<QTextLayout>(piece, style.font, const_cast<QPaintDevice *>(style.device));
    QList<QTextLayout::FormatRange> formats = formatsOf(block, start, length, fragments);
    // A piece of code or data rather than prose: its glyphs are placed without shaping, as
    // the paragraph's would be in one layout.
    const std::vector<std::pair<int, int>> runs = runsOf(piece, style.runReach);
    const bool given = std::any_of(formats.cbegin(), formats.cend(),
        [](const QTextLayout::FormatRange &r) { return r.format.hasProperty(QTextFormat::FontStyleStrategy); });
    if (!runs.empty() && !given) {
        QTextLayout::FormatRange plain;
        plain.start = 0;
        plain.length = length;
        plain.format.setFontStyleStrategy(QFont::PreferNoShaping);
        formats.append(plain);
    }
    tl->setFormats(formats);
    const QTextOption option = style.option;
    QTextOption anywhere = option;
    if (option.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere || option.wrapMode() == QTextOption::WordWrap)
        anywhere.setWrapMode(QTextOption::WrapAnywhere);
    tl->setTextOption(option);
    tl->setCacheEnabled(true);
    const QTextBlockFormat &bf = style.format;
    qreal y = 0;
    size_t run = 0;
    tl->beginLayout();
    for (QTextLine line = tl->createLine(); line.isValid(); line = tl->createLine()) {
        const qreal x = first && line.lineNumber() == 0 ? bf.textIndent() : 0;
        if (!runs.empty()) {
            // As in one layout of the paragraph: a line that can reach a run with no place
            // to break breaks anywhere.
            const int at = line.textStart();
            while (run < runs.size() && runs[run].second <= at)
                ++run;
            tl->setTextOption(run < runs.size() && runs[run].first < at + style.reach ? anywhere : option);
        }
        line.setLineWidth(std::max<qreal>(style.width - x, 1));
        line.setPosition(QPointF(x, y));
        y += style.spacing(bf, line.height());
        *widest = std::max(*widest, x + line.naturalTextWidth());
        if (line.textStart() + line.textLength() >= upTo)
            break;
    }
    tl->endLayout();
    tl->setTextOption(option);
    *height = y;
    return tl;
}

void LongParagraphLayout::place()
{
    qreal y = 0;
    for (Piece &p : m_pieces) {
        p.top = y;
        if (p.layout)
            p.layout->setPosition(QPointF(0, y));
        y += p.height;
    }
    m_height = y;
}

int LongParagraphLayout::pieceAt(int position) const
{
    // The piece that starts at a position shows it; the end of the paragraph is the last's.
    auto it = std::upper_bound(
        m_pieces.begin(), m_pieces.end(), position, [](int pos, const Piece &p) { return pos < p.start; });
    return std::max(int(it - m_pieces.begin()) - 1, 0);
}

int LongParagraphLayout::pieceAtY(qreal y) const
{
    auto it = std::upper_bound(m_pieces.begin(), m_pieces.end(), y, [](qreal v, const Piece &p) { return v < p.top; });
    return std::max(int(it - m_pieces.begin()) - 1, 0);
}

QTextLayout *LongParagraphLayout::shaped(const QTextBlock &block, int index)
{
    const Style &style = m_style;
    Piece &p = m_pieces[size_t(index)];
    p.used = ++m_clock;
    if (!p.layout) {
        // Laid out before with this text: the same lines, so the same height.
        qreal height = 0;
        qreal widest = 0;
        QTextBlock::iterator fragments = block.begin();
        p.layout = layOut(block, style, p.start, p.length, p.length, nullptr, fragments, &height, &widest);
        p.layout->setPosition(QPointF(0, p.top));
    }
    return p.layout.get();
}

void LongParagraphLayout::trim()
{
    size_t shapedCount = 0;
    for (const Piece &p : m_pieces)
        shapedCount += p.layout ? 1 : 0;
    while (shapedCount > ShapedPieces) {
        Piece *oldest = nullptr;
        for (Piece &p : m_pieces)
            if (p.layout && (!oldest || p.used < oldest->used))
                oldest = &p;
        oldest->layout.reset();
        --shapedCount;
    }
}

void LongParagraphLayout::draw(QPainter *painter, QPointF origin, const QTextBlock &block,
    const QList<QTextLayout::FormatRange> &selections, const QRectF &clip, int cursor, int cursorWidth)
{
    if (m_pieces.empty())
        return;
    // The clip in the paragraph's own coordinates: only the pieces it meets are drawn.
    const QRectF local = clip.isValid() ? clip.translated(-origin) : QRectF(0, 0, 1e9, m_height);
    const int cursorPiece = cursor >= 0 ? pieceAt(cursor) : -1;
    for (int i = pieceAtY(local.top()); i < int(m_pieces.size()); ++i) {
        if (m_pieces[size_t(i)].top > local.bottom())
            break;
        QTextLayout *tl = shaped(block, i);
        const Piece &p = m_pieces[size_t(i)];
        QList<QTextLayout::FormatRange> mine;
        for (const QTextLayout::FormatRange &s : selections) {
            const int a = std::max(s.start, p.start);
            const int z = std::min(s.start + s.length, p.start + p.length);
            if (a >= z)
                continue;
            QTextLayout::FormatRange r = s;
            r.start = a - p.start;
            r.length = z - a;
            mine.append(r);
        }
        tl->draw(painter, origin, mine, clip);
        if (i == cursorPiece)
            tl->drawCursor(painter, origin, cursor - p.start, cursorWidth);
    }
    trim();
}

int LongParagraphLayout::hitTest(const QTextBlock &block, QPointF point, Qt::HitTestAccuracy accuracy)
{
    if (m_pieces.empty())
        return 0;
    const int i = pieceAtY(point.y());
    QTextLayout *tl = shaped(block, i);
    const Piece &p = m_pieces[size_t(i)];
    const int at = layoutsteps::hitTest(tl, point - QPointF(0, p.top), accuracy);
    return at < 0 ? -1 : p.start + std::min(at, p.length);
}

QRectF LongParagraphLayout::cursorRect(const QTextBlock &block, int position, int width)
{
    if (m_pieces.empty())
        return QRectF(0, 0, width, 10);
    const int i = pieceAt(position);
    QTextLayout *tl = shaped(block, i);
    const Piece &p = m_pieces[size_t(i)];
    const int local = position - p.start;
    const QTextLine line = tl->lineForTextPosition(local);
    if (!line.isValid())
        return QRectF(0, p.top, width, 10);
    return QRectF(line.cursorToX(local), p.top + line.y(), width, line.height());
}

std::pair<int, int> LongParagraphLayout::lineAt(const QTextBlock &block, int position)
{
    if (m_pieces.empty())
        return {0, 0};
    const int i = pieceAt(position);
    QTextLayout *tl = shaped(block, i);
    const Piece &p = m_pieces[size_t(i)];
    const QTextLine line = tl->lineForTextPosition(position - p.start);
    if (!line.isValid())
        return {p.start, 0};
    return {p.start + line.textStart(), std::min(line.textLength(), p.length - line.textStart())};
}

int LongParagraphLayout::nextCursorPosition(const QTextBlock &block, int position, QTextLayout::CursorMode mode)
{
    if (m_pieces.empty() || position >= m_length)
        return std::min(position + 1, m_length);
    const QTextDocument *doc = block.document();
    for (int i = pieceAt(position);; ++i) {
        const Piece &p = m_pieces[size_t(i)];
        QTextLayout *tl = shaped(block, i);
        const int next = p.start + std::min(tl->nextCursorPosition(position - p.start, mode), p.length);
        const int end = p.start + p.length;
        // A word that runs on into the next piece is skipped there.
        if (next < end || i + 1 == int(m_pieces.size()) || mode == QTextLayout::SkipCharacters
            || doc->characterAt(block.position() + end - 1).isSpace())
            return next;
        position = end;
    }
}

int LongParagraphLayout::previousCursorPosition(const QTextBlock &block, int position, QTextLayout::CursorMode mode)
{
    if (m_pieces.empty() || position <= 0)
        return std::max(position - 1, 0);
    const QTextDocument *doc = block.document();
    int i = pieceAt(position);
    // A position at a piece's start looks back into the piece before.
    if (position == m_pieces[size_t(i)].start)
        --i;
    for (;; --i) {
        const Piece &p = m_pieces[size_t(i)];
        QTextLayout *tl = shaped(block, i);
        const int previous = p.start + tl->previousCursorPosition(position - p.start, mode);
        if (previous > p.start || i == 0 || mode == QTextLayout::SkipCharacters
            || doc->characterAt(block.position() + p.start - 1).isSpace())
            return previous;
        position = p.start;
    }
}

std::vector<LongParagraphLayout::Line> LongParagraphLayout::lines(const QTextBlock &block)
{
    std::vector<Line> all;
    for (int i = 0; i < int(m_pieces.size()); ++i) {
        const QTextLayout *tl = shaped(block, i);
        const Piece &p = m_pieces[size_t(i)];
        for (int n = 0; n < tl->lineCount(); ++n) {
            const QTextLine line = tl->lineAt(n);
            all.push_back({p.start + line.textStart(), std::min(line.textLength(), p.length - line.textStart()),
                line.naturalTextWidth()});
        }
    }
    trim();
    return all;
}

std::vector<QLineF> LongParagraphLayout::baselines(const QTextBlock &block, int from, int to)
{
    std::vector<QLineF> segments;
    if (m_pieces.empty() || from >= to)
        return segments;
    for (int i = pieceAt(from); i < int(m_pieces.size()) && m_pieces[size_t(i)].start < to; ++i) {
        const QTextLayout *tl = shaped(block, i);
        const Piece &p = m_pieces[size_t(i)];
        const int a = std::max(from, p.start) - p.start;
        const int z = std::min(to, p.start + p.length) - p.start;
        for (int n = tl->lineForTextPosition(a).lineNumber(); n >= 0 && n < tl->lineCount(); ++n) {
            const QTextLine line = tl->lineAt(n);
            if (line.textStart() >= z)
                break;
            const qreal x1 = line.cursorToX(std::max(a, line.textStart()));
            const qreal x2 = line.cursorToX(std::min(z, line.textStart() + line.textLength()));
            const qreal y = p.top + line.y() + line.ascent();
            segments.emplace_back(std::min(x1, x2), y, std::max(x1, x2), y);
        }
    }
    return segments;
}
