#pragma once

#include <QFont>
#include <QLineF>
#include <QList>
#include <QRectF>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextLayout>
#include <QTextOption>

#include <memory>
#include <utility>
#include <vector>

class QPainter;
class QPaintDevice;

// Lays out one very long paragraph as pieces of a few thousand characters, each with a
// QTextLayout of its own, so that an edit lays out again only the piece it touched. Qt's
// own text layout itemizes, computes break attributes for and lays out the whole
// paragraph on every change, which made typing on a line of megabytes cost a tenth of a
// second per key.
//
// When the paragraph is first laid out its pieces end where a line ends, so its lines are
// the ones one layout of the whole would make. After an edit the touched piece is laid
// out alone: its last line may end short, and the lines after it keep their places. A
// piece grown past twice its size is cut again at line ends; one shrunk to little joins a
// neighbour.
//
// Positions are relative to the paragraph; points to the origin of its text (the top of
// its first line, at the text column's left edge). The block's own QTextLayout holds no
// lines while this one stands in for it.
class LongParagraphLayout {
public:
    // Paragraphs with more characters than this are laid out in pieces; a paragraph laid out
    // so goes back to one layout once it is shorter than a half of it.
    static constexpr int MinLength = 1 << 15;

    // What the lines take from the paragraph and the document.
    struct Style {
        QTextOption option; // wrapping, alignment, direction, tabs, design metrics
        QFont font;         // the document's default font
        const QPaintDevice *device = nullptr;
        QTextBlockFormat format;                                     // line spacing, first-line indent
        qreal width = 0;                                             // of the lines
        qreal (*spacing)(const QTextBlockFormat &, qreal) = nullptr; // line height to step
        // A line that can reach `reach` characters into a run of more than runReach with no
        // space breaks anywhere.
        int reach = 2048;
        int runReach = 2048;
    };

    LongParagraphLayout();
    ~LongParagraphLayout();
    LongParagraphLayout(const LongParagraphLayout &) = delete;
    LongParagraphLayout &operator=(const LongParagraphLayout &) = delete;

    // The paragraph's text changed: `removed` characters at `at` became `added` ones.
    void edit(int at, int removed, int added);
    // Forgets every piece (the width or the fonts changed): the next layout cuts afresh.
    void clear();
    // Lays out what an edit left undone; returns the height of all lines. widest grows to
    // the widest line's natural width.
    qreal layout(const QTextBlock &block, const Style &style, qreal *widest);
    bool laidOut() const { return m_laidOut; }
    qreal height() const { return m_height; }
    int pieceCount() const { return int(m_pieces.size()); }

    // These need the paragraph laid out (laidOut()), with the style it was laid out in; a
    // piece whose glyphs were dropped is shaped again.
    // cursor: the caret's position in the paragraph, or -1.
    void draw(QPainter *painter, QPointF origin, const QTextBlock &block,
        const QList<QTextLayout::FormatRange> &selections, const QRectF &clip, int cursor, int cursorWidth);
    // The position nearest to the point; -1 with ExactHit off every line.
    int hitTest(const QTextBlock &block, QPointF point, Qt::HitTestAccuracy accuracy);
    QRectF cursorRect(const QTextBlock &block, int position, int width);
    // The line that shows the position: its start and length.
    std::pair<int, int> lineAt(const QTextBlock &block, int position);
    // As QTextLayout's: the next and previous cursor positions, which never split a
    // character that takes several code units, nor a word when words are skipped.
    int nextCursorPosition(const QTextBlock &block, int position, QTextLayout::CursorMode mode);
    int previousCursorPosition(const QTextBlock &block, int position, QTextLayout::CursorMode mode);
    // The layout that holds the paragraph's first line (at its origin).
    const QTextLayout *firstLines(const QTextBlock &block) { return m_pieces.empty() ? nullptr : shaped(block, 0); }
    // Every line: where it starts in the paragraph, its length and its natural width.
    struct Line {
        int start = 0;
        int length = 0;
        qreal width = 0;
    };
    std::vector<Line> lines(const QTextBlock &block);
    // The baseline under [from, to), one segment per line it runs over.
    std::vector<QLineF> baselines(const QTextBlock &block, int from, int to);
    // The top of the first line that the last layout changed (0 for a whole new layout).
    qreal changedTop() const { return m_changedTop; }

private:
    struct Piece {
        int start = 0;
        int length = 0;
        qreal top = 0;
        qreal height = 0;
        qreal widest = 0;
        bool valid = false; // height and lines are those of its text
        quint64 used = 0;
        std::unique_ptr<QTextLayout> layout;
    };
    // Lays out [start, end) as pieces that end at line ends and inserts them at `index`;
    // text, when given, is the whole paragraph's.
    void build(const QTextBlock &block, const Style &style, int index, int start, int end, const QString *text);
    // A QTextLayout of the piece's text, laid out; stops at the first line to reach `upTo`.
    // fragments walks the paragraph's fragments from one piece to the next.
    std::unique_ptr<QTextLayout> layOut(const QTextBlock &block, const Style &style, int start, int length, int upTo,
        const QString *text, QTextBlock::iterator &fragments, qreal *height, qreal *widest) const;
    int pieceAt(int position) const;
    int pieceAtY(qreal y) const;
    QTextLayout *shaped(const QTextBlock &block, int index);
    void trim();
    void place();

    Style m_style;
    std::vector<Piece> m_pieces;
    int m_changedFrom = -1; // the first position an edit changed since the last layout
    qreal m_changedTop = 0;
    int m_length = 0;
    qreal m_height = 0;
    bool m_laidOut = false;
    quint64 m_clock = 0;
};
