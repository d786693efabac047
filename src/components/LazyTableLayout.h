#pragma once

#include <QAbstractTextDocumentLayout>
#include <QPointer>
#include <QTextBlock>
#include <QTextTable>

#include <memory>
#include <vector>

// Lays out one table, and the tables inside its cells, for the layout of big documents: the
// column widths the table's format gives (fixed, percentage and variable, no column narrower
// than its longest word), cell padding and spacing, the table's and the cells' borders (the
// separated and the collapsed model), merged cells, vertical alignment in cells and the row
// heights, placed as Qt's own layout places them on screen (no pages). Positions are relative
// to the table's top-left corner (outside its margin). An edit inside one cell lays out that
// cell again and moves the rows; the rest of the table keeps its lines.
class LazyTableLayout {
public:
    // `owner` is the document's layout: its paint device is the one the text is laid out for.
    LazyTableLayout(QTextTable *table, const QAbstractTextDocumentLayout *owner);
    ~LazyTableLayout();
    LazyTableLayout(const LazyTableLayout &) = delete;
    LazyTableLayout &operator=(const LazyTableLayout &) = delete;

    // Whether the frame and every frame inside it is a table this class lays out.
    static bool suits(const QTextFrame *frame);
    // A height for the table without laying it out, from its cells' lengths.
    static qreal estimateHeight(QTextTable *table, qreal available, qreal lineHeight, qreal charWidth);

    QTextTable *table() const { return m_table; }
    bool isLaidOut() const { return m_laidOut; }
    // Whether the table was laid out once: its height then is the best estimate there is.
    bool hasHeight() const { return m_hasHeight; }
    // Lays the whole table out in the width its parent gives it; a centred or right-aligned
    // table is aligned in alignWidth when given (Qt's layout aligns the tables of the root
    // frame up to the page's right edge, past the document's margin).
    void layout(qreal available, qreal alignWidth = -1);
    // Lays out again what an edit of the positions [from, from + length] touched: the one cell
    // holding them, or the whole table when they reach over cells or change its grid.
    void relayout(int from, int length, qreal available, qreal alignWidth = -1);
    // Drops the lines of every paragraph in the table (to free memory, or when what they were
    // laid out for changed); the size stays, as an estimate, until the table is laid out again.
    void clear();

    qreal width() const { return m_width; }   // including the margins
    qreal height() const { return m_height; } // including the margins
    qreal x() const { return m_x; }           // where the table stands in the width given
    qreal available() const { return m_available; }

    // The place of the block's text layout (its QTextLayout's origin), relative to the table.
    QPointF blockOrigin(const QTextBlock &block) const;
    QRectF frameRect(const QTextFrame *frame) const;
    int hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const;
    void draw(QPainter *painter, const QPointF &origin, const QAbstractTextDocumentLayout::PaintContext &context,
        int cursorWidth) const;

private:
    struct Item;
    struct Cell;
    struct Edges {
        qreal top = 0, left = 0, bottom = 0, right = 0;
    };

    Cell *cellOf(int row, int column) const;
    Cell *cellHolding(int position) const;
    void measureColumns();
    void placeColumns();
    void placeRows();
    void layoutCell(Cell &cell, qreal width, bool measuring);
    qreal cellWidth(int column, int span) const;
    Edges edgesOf(const Cell &cell) const;
    Edges paddingOf(const Cell &cell) const;
    qreal borderOf(const Cell &cell, int side, bool outer) const;
    QPointF cellOrigin(const Cell &cell) const;
    QRectF cellRect(const Cell &cell) const;
    void readGrid();
    bool gridChanged() const;
    void drawCell(QPainter *painter, const Cell &cell, const QPointF &origin,
        const QAbstractTextDocumentLayout::PaintContext &context, int cursorWidth) const;
    void drawBorders(QPainter *painter, const Cell &cell, const QPointF &origin) const;

    QPointer<QTextTable> m_table;
    const QAbstractTextDocumentLayout *m_owner;
    bool m_laidOut = false;
    bool m_hasHeight = false;
    QTextTableFormat m_format; // as laid out
    qreal m_available = 0;
    qreal m_alignWidth = -1;
    qreal m_width = 0, m_height = 0, m_x = 0;

    // From the table's format, as laid out.
    bool m_collapse = false;
    qreal m_border = 0, m_borderCell = 0, m_spacing = 0, m_padding = 0, m_cellPadding = 0;
    qreal m_leftMargin = 0, m_rightMargin = 0, m_topMargin = 0, m_bottomMargin = 0; // inside to the grid
    qreal m_outerLeft = 0, m_outerTop = 0;                                          // the table's own margin
    int m_rows = 0, m_columns = 0;

    std::vector<std::unique_ptr<Cell>> m_cells; // the cells that start at their grid place
    std::vector<Cell *> m_grid;                 // row * columns + column: the cell covering it
    std::vector<qreal> m_minWidths, m_maxWidths, m_widths, m_columnPositions;
    std::vector<qreal> m_heights, m_rowPositions;
};
