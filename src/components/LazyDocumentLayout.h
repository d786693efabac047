#pragma once

#include "components/LongParagraphLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QHash>
#include <QSizeF>
#include <QTextBlock>

#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class QTextBlockFormat;
class QTextLayout;
class QTextTable;
class LazyTableLayout;

// A layout for big documents of paragraphs (no tables or other frames): it lays out only
// the paragraphs that are shown or asked about, and estimates the height of every other
// one from its length, its line separators and its font. Asking where a position is, or
// moving the cursor anywhere, lays out the one paragraph there; what lies before it keeps
// its estimate. An edit lays out again only the paragraphs it touched.
//
// Paragraph formats it honours: margins, indent, first-line indent, alignment, background,
// non-breaking lines; lists draw their bullet or number. Pictures are drawn from the
// document's image resources. Tables are laid out by LazyTableLayout, each as one piece of
// the flow: its height is held by its first paragraph, the other paragraphs of its cells
// take none; a table is laid out when shown or asked about, and an edit in a cell lays
// out that cell again.
class LazyDocumentLayout : public QAbstractTextDocumentLayout {
    Q_OBJECT

public:
    // countSeparators(from, to), when given, tells the number of U+2028 in the document
    // positions [from, to) without the text being read; else each paragraph is scanned.
    explicit LazyDocumentLayout(QTextDocument *document, std::function<int(int, int)> countSeparators = {});
    ~LazyDocumentLayout() override;

    void draw(QPainter *painter, const PaintContext &context) override;
    int hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame *frame) const override;
    QRectF blockBoundingRect(const QTextBlock &block) const override;

    // Whether the layout can show this document (no frames inside the root frame but tables).
    static bool suits(const QTextDocument *document);

    // Draws the mark of a list's paragraph as Qt's own layout does: origin is the place of
    // the block's text layout, device the one it was laid out for. A non-empty number is
    // drawn as the mark; an empty one draws the bullet of the list's style, if it has one.
    // lines, when given, holds the paragraph's first line instead of the block's layout.
    static void drawListMark(QPainter *painter, const QTextBlock &block, const QPointF &origin,
        const QPaintDevice *device, const QString &number, const QTextLayout *lines = nullptr);

    // Paragraphs laid out so far (the rest are estimates), a table counting as one. For tests
    // and benchmarks.
    int laidOutBlocks() const;

    // A very long paragraph is laid out in pieces (LongParagraphLayout): its block's own
    // QTextLayout holds no lines, and the text edit's caret rectangle and moves by line
    // come from here instead. These work for every paragraph.
    bool inPieces(const QTextBlock &block) const;
    // Pieces of the paragraph, 0 when it is laid out as one, and the paragraph's lines
    // (their starts relative to it). For tests.
    int piecesOf(const QTextBlock &block) const;
    std::vector<LongParagraphLayout::Line> linesOf(const QTextBlock &block) const;
    // The caret's rectangle at a document position, in document coordinates.
    QRectF caretRect(int position, int width = 1) const;
    // The line that shows the position: its first position and its length.
    std::pair<int, int> lineAt(int position) const;
    // The baseline under the paragraph's [start, start + length), in document coordinates,
    // one segment per line.
    std::vector<QLineF> baselines(const QTextBlock &block, int start, int length) const;
    // The next and previous cursor positions in the document (across paragraph breaks).
    int nextCursorPosition(int position, bool words) const;
    int previousCursorPosition(int position, bool words) const;

signals:
    // A paragraph's laid-out height differed from its estimate: everything below the
    // paragraph that starts at `top` moved by `delta`. The control keeps its view still
    // when that paragraph starts above it.
    void heightChanged(qreal top, qreal delta);

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    struct Info {
        float height = 0;                            // including the paragraph's margins; exact once laid out
        int separators = 0;                          // U+2028 in the paragraph
        bool laidOut = false;                        // the height is exact
        int format = -1;                             // the block format index it was measured with
        std::shared_ptr<LongParagraphLayout> pieces; // set when laid out in pieces
    };
    struct Metrics {
        qreal lineHeight = 0;
        qreal charWidth = 0;
    };
    // What a paragraph's estimate takes from its formats.
    struct Shape {
        qreal width = 0; // for its lines
        qreal step = 0;  // from one line to the next
        qreal charWidth = 0;
        qreal top = 0;
        qreal bottom = 0;
        bool unbreakable = false;
    };
    Shape shapeOf(const QTextBlock &block, const QTextBlockFormat &format) const;
    float heightOf(const Shape &shape, qsizetype characters, int separators, qreal above) const;

    qreal textWidth() const;
    qreal margin() const;
    // The root frame's side margins: the document margin, or on the left what the control
    // widened it to for first lines that start left of their paragraph's margin.
    qreal leftMargin() const;
    qreal rightMargin() const;
    void rebuildAll();
    Info measure(const QTextBlock &block) const;
    int separatorsIn(const QTextBlock &block, int position) const;
    static int firstCharFormatIndex(const QTextBlock &block);
    qreal spaceAbove(const QTextBlock &block, const QTextBlockFormat &format) const;
    float estimate(const QTextBlock &block, int separators) const;
    const Metrics &metricsFor(const QTextBlock &block) const;
    qreal leftIndent(const QTextBlock &block, const QTextBlockFormat &format) const;
    void layoutBlock(const QTextBlock &block, int number) const;
    // The pieces of a paragraph long enough to be laid out in them (laid out), else null.
    LongParagraphLayout *piecesFor(const QTextBlock &block, int number) const;
    bool wantsPieces(const QTextBlock &block, int number) const;
    // What the pieces' lines take from the paragraph and the document.
    LongParagraphLayout::Style pieceStyle(const QTextBlock &block) const;
    // Where the paragraph's text starts, relative to the top of the paragraph's place.
    QPointF textOrigin(const QTextBlock &block) const;
    QRectF caretRectIn(const QTextBlock &block, int position, int width) const;
    // The runs [start, end) of the paragraph's text longer than the reach of a line that
    // hold no space.
    static std::vector<std::pair<int, int>> unbreakableRuns(const QTextBlock &block);
    void ensureLaidOut(const QTextBlock &block, int number) const;
    // The paragraph's laid-out height is known: record it, and report a change from the
    // estimate (or the last layout) as starting changedTop below the paragraph's top.
    void settle(int number, float height, qreal changedTop) const;
    void setHeight(int number, float height) const;

    // Prefix sums over the heights, in groups.
    qreal topOf(int number) const;
    int blockAt(qreal y) const;
    void refreshGroups() const;

    void drawBlock(QPainter *painter, const PaintContext &context, const QTextBlock &block, qreal top) const;
    void drawListMarker(QPainter *painter, const QTextBlock &block, const QPointF &origin) const;
    void sizeMayHaveChanged() const;
    void remember(int number) const;
    void forget(int from, int to, int shift);
    void evict() const;

    // Paragraphs whose QTextLayout holds lines and glyphs, oldest first; kept to a budget
    // of characters so that reading through a big document does not keep all of it shaped.
    std::function<int(int, int)> m_countSeparators;
    mutable std::vector<int> m_recent;
    mutable qsizetype m_recentCharacters = 0;
    mutable bool m_inDraw = false;
    mutable std::vector<Info> m_info;
    mutable std::vector<double> m_groupSums;
    mutable bool m_groupsValid = false;
    mutable qreal m_total = 0;
    mutable qreal m_widest = 0;
    mutable qreal m_widestTable = 0; // of the tables laid out
    mutable QHash<int, Metrics> m_metrics;
    mutable bool m_sizeChangePending = false;
    mutable QSizeF m_lastSize;
    bool m_contentsChanging = false;

    // What the heights were last worked out from; a call that reports the whole document
    // changed while all of it is the same (as the text edit makes on taking a document) has
    // nothing to redo.
    struct Basis {
        QSizeF pageSize;
        qreal margin = 0;
        qreal left = 0, right = 0;
        qreal indentWidth = 0;
        QFont font;
        int wrap = 0;
        int alignment = 0;
        int flags = 0;
        qreal tabStop = 0;
        int direction = 0;
        bool designMetrics = false;
        const QPaintDevice *device = nullptr;
        int revision = -1;
        int characters = -1;
        int blocks = -1;
        bool operator==(const Basis &) const = default;
    };
    Basis basis() const;
    Basis m_basis;

    // Tables in the root frame, by the table; laid out when first needed.
    mutable std::unordered_map<const QTextTable *, std::unique_ptr<LazyTableLayout>> m_tables;
    mutable std::vector<const QTextTable *> m_recentTables;
    // The table of the root frame that holds the block, if any.
    QTextTable *tableOf(const QTextBlock &block) const;
    LazyTableLayout *tableLayout(QTextTable *table) const;
    // The table's height, laid out (exactly) or estimated.
    float tableHeight(QTextTable *table, bool layOut) const;
    void layoutTable(QTextTable *table, int number) const;
    // An empty paragraph just before a table takes no room of its own; one just after it
    // stands at its lower right corner.
    static bool emptyBeforeTable(const QTextBlock &block);
    static QTextTable *emptyAfterTable(const QTextBlock &block);
    QPointF tableOrigin(QTextTable *table, int firstNumber) const;
    void settleTablesAbove(int number) const;
};
