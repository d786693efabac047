#include "components/LazyTableLayout.h"

#include "components/TextLayoutSteps.h"
#include "components/LazyDocumentLayout.h"
#include "components/rtf/Rtf.h"

#include <QPainter>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextList>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Wide enough for any line: a cell is first laid out at it to learn its widest line.
constexpr qreal Unlimited = qreal(1 << 23);

// Qt's layout keeps lengths in 1/64 of a pixel, cut towards zero, and rounds the columns and
// the rows to whole pixels: the same steps give the same places.
qreal fixed(qreal v) { return std::trunc(v * 64) / 64; }
qreal roundHalfUp(qreal v) { return std::floor(v + 0.5); }
qreal ceilFixed(qreal v) { return std::ceil(v); }

qreal lineSpacing(const QTextBlockFormat &format, qreal natural)
{
    switch (format.lineHeightType()) {
    case QTextBlockFormat::ProportionalHeight: return natural * format.lineHeight() / 100.0;
    case QTextBlockFormat::FixedHeight: return format.lineHeight();
    case QTextBlockFormat::MinimumHeight: return std::max(natural, format.lineHeight());
    case QTextBlockFormat::LineDistanceHeight: return natural + format.lineHeight();
    default: return natural;
    }
}

qreal leftIndentOf(const QTextBlock &block, const QTextBlockFormat &format)
{
    const qreal step = block.document()->indentWidth();
    qreal left = format.leftMargin() + format.indent() * step;
    if (const QTextList *list = block.textList())
        left += list->format().indent() * step;
    return left;
}

// Lays the paragraph's lines out in the width given, from the layout's origin; returns the
// height of its lines.
qreal layoutLines(const QTextBlock &block, qreal width)
{
    QTextLayout *tl = block.layout();
    const QTextBlockFormat bf = block.blockFormat();
    QTextOption option = block.document()->defaultTextOption();
    option.setTextDirection(block.textDirection());
    option.setAlignment(bf.alignment());
    if (bf.nonBreakableLines())
        option.setWrapMode(QTextOption::ManualWrap);
    tl->setTextOption(option);
    tl->setCacheEnabled(true);
    const qreal lineWidth = width - leftIndentOf(block, bf) - bf.rightMargin();
    qreal y = 0, bottom = 0;
    bool first = true;
    tl->beginLayout();
    for (QTextLine line = tl->createLine(); line.isValid(); line = tl->createLine()) {
        const qreal x = first ? bf.textIndent() : 0;
        line.setLineWidth(std::max<qreal>(lineWidth - x, 1));
        line.setPosition(QPointF(x, y));
        bottom = y + line.height();
        // Qt's layout steps from line to line by the font's whole line spacing (leading, which
        // can be negative, included), rounded up; the paragraph ends below its last line.
        y += lineSpacing(bf, std::ceil(line.ascent() + line.descent() + line.leading()));
        first = false;
    }
    tl->endLayout();
    return bf.lineHeightType() == QTextBlockFormat::SingleHeight ? std::max(y, bottom) : y;
}

bool isTable(const QTextFrame *frame) { return qobject_cast<const QTextTable *>(frame) != nullptr; }

// Sides in the order of the cell format's border properties below.
enum Side { Top, Left, Bottom, Right };
constexpr QTextFormat::Property BorderWidth[] = {QTextFormat::TableCellTopBorder, QTextFormat::TableCellLeftBorder,
    QTextFormat::TableCellBottomBorder, QTextFormat::TableCellRightBorder};
constexpr QTextFormat::Property BorderStyle[] = {QTextFormat::TableCellTopBorderStyle,
    QTextFormat::TableCellLeftBorderStyle, QTextFormat::TableCellBottomBorderStyle,
    QTextFormat::TableCellRightBorderStyle};
constexpr QTextFormat::Property BorderBrush[] = {QTextFormat::TableCellTopBorderBrush,
    QTextFormat::TableCellLeftBorderBrush, QTextFormat::TableCellBottomBorderBrush,
    QTextFormat::TableCellRightBorderBrush};
constexpr QTextFormat::Property Padding[] = {QTextFormat::TableCellTopPadding, QTextFormat::TableCellLeftPadding,
    QTextFormat::TableCellBottomPadding, QTextFormat::TableCellRightPadding};

// One side of a border, `rect` the band it covers; `outer` tells which way it faces for the
// styles that shade (inset, outset, groove, ridge).
void drawSide(QPainter *painter, const QRectF &rect, Side side, QBrush brush, QTextFrameFormat::BorderStyle style)
{
    if (rect.width() <= 0 || rect.height() <= 0 || style == QTextFrameFormat::BorderStyle_None)
        return;
    const bool horizontal = side == Top || side == Bottom;
    const qreal thickness = horizontal ? rect.height() : rect.width();
    const QColor colour = brush.color();
    const bool lit = side == Top || side == Left;
    switch (style) {
    case QTextFrameFormat::BorderStyle_Inset:
    case QTextFrameFormat::BorderStyle_Outset:
        // The lit sides lighter, the others in the colour itself, as Qt's layout shades them.
        brush.setColor(((style == QTextFrameFormat::BorderStyle_Outset) == lit) ? colour.lighter(150) : colour);
        painter->fillRect(rect, brush);
        return;
    case QTextFrameFormat::BorderStyle_Groove:
    case QTextFrameFormat::BorderStyle_Ridge: {
        const QColor a =
            (style == QTextFrameFormat::BorderStyle_Ridge) == lit ? colour.lighter(150) : colour.darker(150);
        const QColor b =
            (style == QTextFrameFormat::BorderStyle_Ridge) == lit ? colour.darker(150) : colour.lighter(150);
        QRectF first = rect, second = rect;
        if (horizontal)
            first.setHeight(thickness / 2), second.setTop(rect.top() + thickness / 2);
        else
            first.setWidth(thickness / 2), second.setLeft(rect.left() + thickness / 2);
        painter->fillRect(first, a);
        painter->fillRect(second, b);
        return;
    }
    case QTextFrameFormat::BorderStyle_Double: {
        if (thickness < 3)
            break;
        const qreal line = thickness / 3;
        QRectF first = rect, second = rect;
        if (horizontal)
            first.setHeight(line), second.setTop(rect.bottom() - line);
        else
            first.setWidth(line), second.setLeft(rect.right() - line);
        painter->fillRect(first, brush);
        painter->fillRect(second, brush);
        return;
    }
    case QTextFrameFormat::BorderStyle_Dotted:
    case QTextFrameFormat::BorderStyle_Dashed:
    case QTextFrameFormat::BorderStyle_DotDash:
    case QTextFrameFormat::BorderStyle_DotDotDash: {
        static constexpr Qt::PenStyle pens[] = {Qt::DotLine, Qt::DashLine, Qt::DashDotLine, Qt::DashDotDotLine};
        const int index = style == QTextFrameFormat::BorderStyle_Dotted ? 0
            : style == QTextFrameFormat::BorderStyle_Dashed             ? 1
            : style == QTextFrameFormat::BorderStyle_DotDash            ? 2
                                                                        : 3;
        painter->save();
        painter->setPen(QPen(brush, thickness, pens[index], Qt::FlatCap));
        const QPointF a = horizontal ? QPointF(rect.left(), rect.center().y()) : QPointF(rect.center().x(), rect.top());
        const QPointF b =
            horizontal ? QPointF(rect.right(), rect.center().y()) : QPointF(rect.center().x(), rect.bottom());
        painter->drawLine(a, b);
        painter->restore();
        return;
    }
    default: break;
    }
    painter->fillRect(rect, brush);
}

// The four bands of a border of the given widths around `inner` (the border lies outside it).
void drawFrameBorder(
    QPainter *painter, const QRectF &inner, qreal width, const QBrush &brush, QTextFrameFormat::BorderStyle style)
{
    if (width <= 0)
        return;
    // The top takes both upper corners, the left the lower left one, the bottom the lower
    // right one, as with Qt's layout.
    const QRectF outer = inner.adjusted(-width, -width, width, width);
    drawSide(painter, QRectF(outer.left(), outer.top(), outer.width(), width), Top, brush, style);
    drawSide(painter, QRectF(outer.left(), inner.top(), width, inner.height() + width), Left, brush, style);
    drawSide(painter, QRectF(inner.left(), inner.bottom(), inner.width() + width, width), Bottom, brush, style);
    drawSide(painter, QRectF(inner.right(), inner.top(), width, inner.height()), Right, brush, style);
}

} // namespace

// A paragraph or a table inside a cell, at `y` from the cell's content origin.
struct LazyTableLayout::Item {
    QTextBlock block;
    std::unique_ptr<LazyTableLayout> table;
    qreal y = 0;
    bool corner = false; // an empty paragraph just after a table, at its corner
};

struct LazyTableLayout::Cell {
    int row = 0, column = 0, rowSpan = 1, columnSpan = 1;
    qreal border[4] = {-1, -1, -1, -1}; // the cell's own widths; -1 where it gives none
    qreal padding[4] = {0, 0, 0, 0};
    int verticalAlignment = 0;
    qreal minWidth = 0, maxWidth = 0;
    qreal contentHeight = 0;
    qreal verticalOffset = 0;
    std::vector<Item> items;
    bool laidOut = false;
};

LazyTableLayout::LazyTableLayout(QTextTable *table, const QAbstractTextDocumentLayout *owner)
    : m_table(table), m_owner(owner)
{ }

LazyTableLayout::~LazyTableLayout() = default;

bool LazyTableLayout::suits(const QTextFrame *frame)
{
    if (!isTable(frame))
        return false;
    const QList<QTextFrame *> children = frame->childFrames();
    return std::all_of(children.cbegin(), children.cend(), [](const QTextFrame *f) { return suits(f); });
}

qreal LazyTableLayout::estimateHeight(QTextTable *table, qreal available, qreal lineHeight, qreal charWidth)
{
    const QTextTableFormat fmt = table->format();
    const int rows = table->rows();
    const int columns = std::max(1, table->columns());
    const QList<QTextLength> constraints = fmt.columnWidthConstraints();
    const qreal share = std::max<qreal>(available / columns, 1);
    const qreal rowExtra = 2 * fmt.cellPadding() + fmt.cellSpacing() + (fmt.borderCollapse() ? 1 : 2) * fmt.border();
    qreal total = 2 * (fmt.border() + fmt.padding()) + fmt.topMargin() + fmt.bottomMargin() + fmt.cellSpacing();
    for (int r = 0; r < rows; ++r) {
        qreal lines = 1;
        for (int c = 0; c < columns; ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            if (cell.row() != r || cell.column() != c || cell.rowSpan() > 1)
                continue;
            qreal width = share;
            if (c < constraints.size() && constraints.at(c).type() == QTextLength::FixedLength)
                width = std::max<qreal>(constraints.at(c).rawValue() - 2 * fmt.cellPadding(), 1);
            const int characters = cell.lastPosition() - cell.firstPosition();
            // Blocks by position: a cursor (firstCursorPosition()) would ask the layout where
            // it stands, and so lay the table out.
            const QTextDocument *doc = table->document();
            const int blocks = doc->findBlock(cell.lastPosition()).blockNumber()
                - doc->findBlock(cell.firstPosition()).blockNumber() + 1;
            lines = std::max(lines, blocks + std::floor(characters * charWidth / std::max<qreal>(width, 1)));
        }
        total += lines * lineHeight + rowExtra;
    }
    return total;
}

// ---- the grid ----------------------------------------------------------------------------

void LazyTableLayout::readGrid()
{
    QTextTable *table = m_table;
    m_rows = table->rows();
    m_columns = table->columns();
    m_cells.clear();
    m_grid.assign(size_t(m_rows) * size_t(m_columns), nullptr);
    for (int r = 0; r < m_rows; ++r) {
        for (int c = 0; c < m_columns; ++c) {
            if (m_grid[size_t(r) * m_columns + c])
                continue;
            const QTextTableCell tc = table->cellAt(r, c);
            auto cell = std::make_unique<Cell>();
            cell->row = r;
            cell->column = c;
            cell->rowSpan = std::clamp(tc.rowSpan(), 1, m_rows - r);
            cell->columnSpan = std::clamp(tc.columnSpan(), 1, m_columns - c);
            for (int rr = r; rr < r + cell->rowSpan; ++rr)
                for (int cc = c; cc < c + cell->columnSpan; ++cc)
                    m_grid[size_t(rr) * m_columns + cc] = cell.get();
            m_cells.push_back(std::move(cell));
        }
    }
}

bool LazyTableLayout::gridChanged() const
{
    QTextTable *table = m_table;
    if (table->rows() != m_rows || table->columns() != m_columns)
        return true;
    for (const auto &cell : m_cells) {
        const QTextTableCell tc = table->cellAt(cell->row, cell->column);
        if (tc.row() != cell->row || tc.column() != cell->column || tc.rowSpan() != cell->rowSpan
            || tc.columnSpan() != cell->columnSpan)
            return true;
    }
    return false;
}

LazyTableLayout::Cell *LazyTableLayout::cellOf(int row, int column) const
{
    if (row < 0 || column < 0 || row >= m_rows || column >= m_columns)
        return nullptr;
    return m_grid[size_t(row) * m_columns + column];
}

LazyTableLayout::Cell *LazyTableLayout::cellHolding(int position) const
{
    if (!m_table)
        return nullptr;
    const QTextTableCell tc = m_table->cellAt(position);
    return tc.isValid() ? cellOf(tc.row(), tc.column()) : nullptr;
}

// A side's width in the collapsed model: the cell's own, else the table's border on the
// table's edge and the one-pixel grid (none when the table has no border) inside.
qreal LazyTableLayout::borderOf(const Cell &cell, int side, bool outer) const
{
    if (cell.border[side] >= 0)
        return cell.border[side];
    return outer ? m_border : (m_border >= 1 ? 1 : 0);
}

LazyTableLayout::Edges LazyTableLayout::edgesOf(const Cell &cell) const
{
    Edges e;
    if (!m_collapse)
        return e;
    const int lastRow = cell.row + cell.rowSpan - 1;
    const int lastColumn = cell.column + cell.columnSpan - 1;
    e.top = borderOf(cell, Top, cell.row == 0);
    e.bottom = borderOf(cell, Bottom, lastRow == m_rows - 1);
    e.left = borderOf(cell, Left, cell.column == 0);
    e.right = borderOf(cell, Right, lastColumn == m_columns - 1);
    // Two cells share the line between them: the wider of their sides is drawn.
    for (int c = cell.column; c <= lastColumn; ++c) {
        if (const Cell *above = cellOf(cell.row - 1, c))
            e.top = std::max(e.top, borderOf(*above, Bottom, false));
        if (const Cell *below = cellOf(lastRow + 1, c))
            e.bottom = std::max(e.bottom, borderOf(*below, Top, false));
    }
    for (int r = cell.row; r <= lastRow; ++r) {
        if (const Cell *left = cellOf(r, cell.column - 1))
            e.left = std::max(e.left, borderOf(*left, Right, false));
        if (const Cell *right = cellOf(r, lastColumn + 1))
            e.right = std::max(e.right, borderOf(*right, Left, false));
    }
    return e;
}

LazyTableLayout::Edges LazyTableLayout::paddingOf(const Cell &cell) const
{
    // In the collapsed model half of each line lies inside the cell.
    const Edges e = edgesOf(cell);
    return {cell.padding[Top] + e.top / 2, cell.padding[Left] + e.left / 2, cell.padding[Bottom] + e.bottom / 2,
        cell.padding[Right] + e.right / 2};
}

qreal LazyTableLayout::cellWidth(int column, int span) const
{
    const int last = column + span - 1;
    return m_columnPositions[size_t(last)] + m_widths[size_t(last)] - m_columnPositions[size_t(column)];
}

QPointF LazyTableLayout::cellOrigin(const Cell &cell) const
{
    const Edges p = paddingOf(cell);
    return QPointF(m_columnPositions[size_t(cell.column)] + p.left,
        m_rowPositions[size_t(cell.row)] + p.top + cell.verticalOffset);
}

QRectF LazyTableLayout::cellRect(const Cell &cell) const
{
    const int lastRow = cell.row + cell.rowSpan - 1;
    const qreal top = m_rowPositions[size_t(cell.row)];
    return QRectF(m_columnPositions[size_t(cell.column)], top, cellWidth(cell.column, cell.columnSpan),
        m_rowPositions[size_t(lastRow)] + m_heights[size_t(lastRow)] - top);
}

// ---- laying out --------------------------------------------------------------------------

void LazyTableLayout::layoutCell(Cell &cell, qreal width, bool measuring)
{
    const QTextTableCell tc = m_table->cellAt(cell.row, cell.column);
    // The cell's own format: padding, borders and alignment may have changed with the edit.
    const QTextTableCellFormat cf = tc.format().toTableCellFormat();
    for (int i = 0; i < 4; ++i) {
        const QVariant b = cf.property(BorderWidth[i]);
        cell.border[i] = b.isNull() ? -1 : fixed(b.toReal());
        const QVariant p = cf.property(Padding[i]);
        cell.padding[i] = p.isNull() ? m_cellPadding : fixed(p.toReal());
    }
    cell.verticalAlignment = int(cf.verticalAlignment());

    cell.items.clear();
    qreal y = 0;
    qreal bottomBefore = -1; // no paragraph before: no space above the first
    const LazyTableLayout *tableBefore = nullptr;
    qreal minWidth = 0, maxWidth = 0;
    for (QTextFrame::iterator it = tc.begin(); !it.atEnd(); ++it) {
        Item item;
        item.y = y;
        if (QTextFrame *frame = it.currentFrame()) {
            auto *table = qobject_cast<QTextTable *>(frame);
            if (!table)
                continue;
            item.table = std::make_unique<LazyTableLayout>(table, m_owner);
            item.table->layout(measuring ? Unlimited : width);
            if (measuring) {
                qreal least = item.table->width();
                for (size_t c = 0; c < item.table->m_widths.size(); ++c)
                    least -= item.table->m_widths[c] - item.table->m_minWidths[c];
                minWidth = std::max(minWidth, least);
                maxWidth = std::max(maxWidth, item.table->width());
            }
            y += item.table->height();
            bottomBefore = -1;
            tableBefore = item.table.get();
            cell.items.push_back(std::move(item));
            continue;
        }
        const QTextBlock block = it.currentBlock();
        const QTextBlockFormat bf = block.blockFormat();
        QTextFrame::iterator next = it;
        ++next;
        // As in Qt's layout: an empty paragraph just before a table takes no room, nor does
        // one just after it, which stands at the table's lower right corner.
        const bool emptyBeforeTable = block.length() == 1 && !next.atEnd() && isTable(next.currentFrame())
            && !bf.hasProperty(QTextFormat::PageBreakPolicy) && !bf.hasProperty(QTextFormat::BackgroundBrush);
        const bool emptyAfterTable =
            tableBefore && block.length() == 1 && tableBefore->table()->lastPosition() == block.position() - 1;
        const qreal above = bottomBefore < 0 ? 0 : std::max(bf.topMargin(), bottomBefore);
        const qreal height = layoutLines(block, measuring ? Unlimited : width);
        const qreal left = leftIndentOf(block, bf);
        QTextLayout *tl = block.layout();
        if (emptyAfterTable) {
            const qreal lineHeight = tl->lineCount() > 0 ? tl->lineAt(0).height() : 0;
            tl->setPosition(QPointF(tableBefore->x() + tableBefore->width(), y - lineHeight));
            item.corner = true;
        } else {
            y += above;
            tl->setPosition(QPointF(left, y));
            if (!emptyBeforeTable)
                y += height;
        }
        item.y = tl->position().y();
        if (measuring) {
            minWidth = std::max(minWidth, tl->minimumWidth() + left);
            maxWidth = std::max(maxWidth, tl->maximumWidth() + left + bf.rightMargin());
        }
        bottomBefore = bf.bottomMargin();
        tableBefore = nullptr;
        item.block = block;
        cell.items.push_back(std::move(item));
    }
    if (measuring) {
        cell.minWidth = fixed(minWidth);
        cell.maxWidth = fixed(maxWidth);
    } else {
        cell.contentHeight = y;
        cell.laidOut = true;
    }
}

void LazyTableLayout::measureColumns()
{
    // The least and the most each column needs: a cell's longest word and its widest line,
    // shared out over the columns it spans.
    m_minWidths.assign(size_t(m_columns), 0);
    m_maxWidths.assign(size_t(m_columns), -1); // -1: none known
    for (int c = 0; c < m_columns; ++c) {
        for (int r = 0; r < m_rows; ++r) {
            const Cell *cell = cellOf(r, c);
            if (!cell || cell->row != r || cell->column != c)
                continue;
            const Edges p = paddingOf(*cell);
            const qreal padding = p.left + p.right;
            const int span = cell->columnSpan;
            qreal rest = cell->minWidth + padding;
            for (int n = 0; n < span && rest > 0; ++n) {
                const size_t col = size_t(c + n);
                m_minWidths[col] = ceilFixed(std::max(m_minWidths[col], rest / (span - n)));
                rest -= m_minWidths[col];
            }
            rest = ceilFixed(std::max(cell->maxWidth + padding, m_maxWidths[size_t(c)]));
            for (int n = 0; n < span && rest > 0; ++n) {
                const size_t col = size_t(c + n);
                qreal w = rest / (span - n);
                if (m_maxWidths[col] >= 0)
                    w = std::max(m_maxWidths[col], w);
                m_maxWidths[col] = std::max(m_minWidths[col], w);
                rest -= m_maxWidths[col];
            }
        }
    }
}

void LazyTableLayout::placeColumns()
{
    const QTextTableFormat fmt = m_table->format();
    QList<QTextLength> constraints = fmt.columnWidthConstraints();
    constraints.resize(m_columns);

    const QTextLength tableWidth = fmt.width();
    qreal total = m_available;
    if (tableWidth.type() == QTextLength::FixedLength)
        total = fixed(tableWidth.rawValue());
    else if (tableWidth.type() == QTextLength::PercentageLength)
        total = fixed(m_available * tableWidth.rawValue() / 100);
    const qreal requested = total - m_outerLeft - fixed(fmt.rightMargin());
    total = requested - (m_leftMargin - m_outerLeft) - (m_rightMargin - fixed(fmt.rightMargin()));
    total -= m_columns * 2 * m_borderCell + (m_columns + 1) * m_spacing;

    m_widths.assign(size_t(m_columns), 0);
    qreal remaining = total;
    qreal totalPercentage = 0, totalMinimum = 0;
    int variable = 0;
    for (int i = 0; i < m_columns; ++i) {
        const QTextLength &length = constraints.at(i);
        if (length.type() == QTextLength::FixedLength) {
            m_minWidths[size_t(i)] = m_widths[size_t(i)] = std::max(fixed(length.rawValue()), m_minWidths[size_t(i)]);
            remaining -= m_widths[size_t(i)];
        } else if (length.type() == QTextLength::PercentageLength) {
            totalPercentage += length.rawValue();
        } else {
            ++variable;
            m_widths[size_t(i)] = m_minWidths[size_t(i)];
            remaining -= m_minWidths[size_t(i)];
        }
        totalMinimum += m_minWidths[size_t(i)];
    }
    if (totalPercentage > 0) {
        const qreal percentaged = total * totalPercentage / 100;
        qreal minimaLeft = totalMinimum;
        for (int i = 0; i < m_columns; ++i) {
            minimaLeft -= m_minWidths[size_t(i)];
            if (constraints.at(i).type() != QTextLength::PercentageLength)
                continue;
            const qreal share = percentaged * constraints.at(i).rawValue() / totalPercentage;
            const qreal most = remaining - minimaLeft;
            const qreal least = m_minWidths[size_t(i)];
            m_widths[size_t(i)] = share >= least && most > least ? std::clamp(share, least, most) : least;
            remaining -= m_widths[size_t(i)];
        }
    }
    if (variable > 0 && remaining > 0) {
        // The room left goes to the variable columns up to their widest lines, then (unless
        // the table is as wide as its content) to all of them alike.
        std::vector<int> bounded;
        for (int i = 0; i < m_columns; ++i)
            if (constraints.at(i).type() == QTextLength::VariableLength && m_maxWidths[size_t(i)] >= 0)
                bounded.push_back(i);
        qreal last = remaining;
        while (remaining > 0) {
            for (size_t k = 0; k < bounded.size(); ++k) {
                const size_t col = size_t(bounded[k]);
                const qreal w = std::min(m_maxWidths[col] - m_widths[col], remaining / qreal(bounded.size() - k));
                m_widths[col] += w;
                remaining -= w;
            }
            if (remaining == last)
                break;
            last = remaining;
        }
        if (remaining > 0 && tableWidth.type() != QTextLength::VariableLength) {
            const qreal each = remaining / variable;
            for (int i = 0; i < m_columns; ++i)
                if (constraints.at(i).type() == QTextLength::VariableLength)
                    m_widths[size_t(i)] += each;
        }
    }
    // Whole pixels, the rounding error carried on to the next column.
    qreal error = 0;
    for (qreal &w : m_widths) {
        const qreal original = w;
        w = roundHalfUp(w - error);
        error = w - original;
    }
    m_columnPositions.assign(size_t(m_columns), 0);
    if (m_columns > 0)
        m_columnPositions[0] = m_leftMargin + m_spacing + m_borderCell;
    for (int i = 1; i < m_columns; ++i)
        m_columnPositions[size_t(i)] =
            m_columnPositions[size_t(i - 1)] + m_widths[size_t(i - 1)] + 2 * m_borderCell + m_spacing;
    const qreal content = m_columns > 0
        ? m_columnPositions.back() + m_widths.back() + m_padding + m_borderCell + m_spacing + m_rightMargin
        : m_leftMargin + m_rightMargin;
    m_width = tableWidth.type() == QTextLength::VariableLength
        ? content
        : std::max(content, requested + m_outerLeft + fixed(fmt.rightMargin()));

    const Qt::Alignment align = fmt.alignment() & Qt::AlignHorizontal_Mask;
    const qreal room = m_alignWidth >= 0 ? m_alignWidth : m_available;
    m_x = 0;
    if (align & Qt::AlignRight)
        m_x = std::max<qreal>(0, room - m_width);
    else if (align & Qt::AlignHCenter)
        m_x = std::max<qreal>(0, (room - m_width) / 2);
}

void LazyTableLayout::placeRows()
{
    m_heights.assign(size_t(m_rows), 0);
    m_rowPositions.assign(size_t(m_rows), 0);
    if (m_rows == 0) {
        m_height = m_topMargin + m_bottomMargin;
        return;
    }
    m_rowPositions[0] = m_topMargin + m_spacing + m_borderCell;
    for (int r = 0; r < m_rows; ++r) {
        if (r > 0)
            m_rowPositions[size_t(r)] =
                m_rowPositions[size_t(r - 1)] + m_heights[size_t(r - 1)] + 2 * m_borderCell + m_spacing;
        qreal height = 0;
        for (int c = 0; c < m_columns; ++c) {
            const Cell *cell = cellOf(r, c);
            if (!cell || cell->column != c)
                continue;
            const Edges p = paddingOf(*cell);
            const qreal need = cell->contentHeight + p.top + p.bottom;
            if (cell->row == r && cell->rowSpan == 1)
                height = std::max(height, need);
            else if (cell->row + cell->rowSpan - 1 == r) // a merged cell ends here: it must fit
                height = std::max(height, need - (m_rowPositions[size_t(r)] - m_rowPositions[size_t(cell->row)]));
        }
        m_heights[size_t(r)] = roundHalfUp(height);
    }
    // Qt's layout counts the table's padding twice after the last row and column.
    m_height = m_rowPositions.back() + m_heights.back() + m_padding + m_borderCell + m_spacing + m_bottomMargin;
    for (const auto &cell : m_cells) {
        const Edges p = paddingOf(*cell);
        const qreal room = cellRect(*cell).height() - p.top - p.bottom - cell->contentHeight;
        cell->verticalOffset = 0;
        if (cell->verticalAlignment == QTextCharFormat::AlignMiddle)
            cell->verticalOffset = fixed(room / 2);
        else if (cell->verticalAlignment == QTextCharFormat::AlignBottom)
            cell->verticalOffset = fixed(room);
    }
}

void LazyTableLayout::layout(qreal available, qreal alignWidth)
{
    m_laidOut = false;
    if (!m_table)
        return;
    m_available = available;
    m_alignWidth = alignWidth;
    const QTextTableFormat fmt = m_table->format();
    m_format = fmt;
    m_collapse = fmt.borderCollapse();
    m_border = fixed(fmt.border());
    m_borderCell = m_collapse ? 0 : m_border;
    m_spacing = m_collapse ? 0 : roundHalfUp(fixed(fmt.cellSpacing()));
    m_padding = fixed(fmt.padding());
    m_cellPadding = fixed(fmt.cellPadding());
    m_outerLeft = fixed(fmt.leftMargin());
    m_outerTop = fixed(fmt.topMargin());
    readGrid();
    // The cells' formats are read as they are laid out, once to learn their widths.
    for (const auto &cell : m_cells)
        layoutCell(*cell, Unlimited, true);
    // The widest outer line of the collapsed model is shared half in, half out of the grid.
    qreal left = 0, right = 0, top = 0, bottom = 0;
    if (m_collapse) {
        for (int r = 0; r < m_rows; ++r) {
            if (const Cell *c = cellOf(r, 0))
                left = std::max(left, edgesOf(*c).left);
            if (const Cell *c = cellOf(r, m_columns - 1))
                right = std::max(right, edgesOf(*c).right);
        }
        for (int c = 0; c < m_columns; ++c) {
            if (const Cell *cell = cellOf(0, c))
                top = std::max(top, edgesOf(*cell).top);
            if (const Cell *cell = cellOf(m_rows - 1, c))
                bottom = std::max(bottom, edgesOf(*cell).bottom);
        }
        left = roundHalfUp(left / 2), right = roundHalfUp(right / 2);
        top = roundHalfUp(top / 2), bottom = roundHalfUp(bottom / 2);
    }
    m_leftMargin = m_outerLeft + m_border + m_padding + left;
    m_rightMargin = fixed(fmt.rightMargin()) + m_border + m_padding + right;
    m_topMargin = m_outerTop + m_border + m_padding + top;
    m_bottomMargin = fixed(fmt.bottomMargin()) + m_border + m_padding + bottom;
    measureColumns();
    placeColumns();
    for (const auto &cell : m_cells) {
        const Edges p = paddingOf(*cell);
        layoutCell(*cell, cellWidth(cell->column, cell->columnSpan) - p.left - p.right, false);
    }
    placeRows();
    m_laidOut = true;
    m_hasHeight = true;
}

void LazyTableLayout::relayout(int from, int length, qreal available, qreal alignWidth)
{
    if (!m_table)
        return;
    Cell *cell = m_laidOut && available == m_available ? cellHolding(from) : nullptr;
    if (!cell || cellHolding(from + length) != cell || gridChanged() || alignWidth != m_alignWidth
        || m_table->format() != m_format) {
        layout(available, alignWidth);
        return;
    }
    // Typing in a cell: its widths are learnt again; only if a column changes is the table
    // laid out whole, else the cell is, and the rows below it move.
    const std::vector<qreal> widths = m_widths;
    const Edges before = paddingOf(*cell);
    layoutCell(*cell, Unlimited, true);
    measureColumns();
    placeColumns();
    const Edges after = paddingOf(*cell);
    if (m_widths != widths || before.top != after.top || before.left != after.left || before.bottom != after.bottom
        || before.right != after.right) {
        layout(available, alignWidth);
        return;
    }
    layoutCell(*cell, cellWidth(cell->column, cell->columnSpan) - after.left - after.right, false);
    placeRows();
}

void LazyTableLayout::clear()
{
    for (const auto &cell : m_cells) {
        for (Item &item : cell->items) {
            if (item.table)
                item.table->clear();
            else if (item.block.isValid())
                item.block.layout()->clearLayout();
        }
    }
    m_cells.clear();
    m_grid.clear();
    m_laidOut = false;
}

// ---- questions ---------------------------------------------------------------------------

QPointF LazyTableLayout::blockOrigin(const QTextBlock &block) const
{
    const Cell *cell = m_laidOut ? cellHolding(block.position()) : nullptr;
    if (!cell)
        return QPointF();
    const QPointF origin = cellOrigin(*cell);
    for (const Item &item : cell->items) {
        if (item.table) {
            const QTextTable *t = item.table->table();
            if (t && block.position() >= t->firstPosition() && block.position() <= t->lastPosition())
                return origin + QPointF(item.table->x(), item.y) + item.table->blockOrigin(block);
        } else if (item.block == block) {
            return origin + block.layout()->position();
        }
    }
    return origin;
}

QRectF LazyTableLayout::frameRect(const QTextFrame *frame) const
{
    if (!m_laidOut)
        return QRectF();
    if (frame == m_table.data())
        return QRectF(m_outerLeft, m_outerTop, m_width - m_outerLeft - fixed(m_table->format().rightMargin()),
            m_height - m_outerTop - fixed(m_table->format().bottomMargin()));
    const Cell *cell = cellHolding(frame->firstPosition());
    if (!cell)
        return QRectF();
    for (const Item &item : cell->items) {
        if (!item.table || !item.table->table())
            continue;
        const QTextTable *t = item.table->table();
        if (frame->firstPosition() >= t->firstPosition() && frame->lastPosition() <= t->lastPosition())
            return item.table->frameRect(frame).translated(cellOrigin(*cell) + QPointF(item.table->x(), item.y));
    }
    return QRectF();
}

int LazyTableLayout::hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const
{
    if (!m_laidOut || m_rows == 0 || m_columns == 0)
        return -1;
    const auto row = std::upper_bound(m_rowPositions.begin(), m_rowPositions.end(), point.y());
    const auto column = std::upper_bound(m_columnPositions.begin(), m_columnPositions.end(), point.x());
    const int r = std::max(0, int(row - m_rowPositions.begin()) - 1);
    const int c = std::max(0, int(column - m_columnPositions.begin()) - 1);
    const Cell *cell = cellOf(r, c);
    if (!cell)
        return -1;
    const QPointF local = point - cellOrigin(*cell);
    // The last paragraph or table that starts above the point.
    const Item *hit = nullptr;
    for (const Item &item : cell->items) {
        if (item.corner)
            continue;
        if (!hit || item.y <= local.y())
            hit = &item;
        if (item.y > local.y())
            break;
    }
    if (!hit)
        return m_table->cellAt(cell->row, cell->column).firstPosition();
    if (hit->table)
        return hit->table->hitTest(local - QPointF(hit->table->x(), hit->y), accuracy);
    const QTextLayout *tl = hit->block.layout();
    const int at = layoutsteps::hitTest(tl, local - tl->position(), accuracy);
    return at < 0 ? -1 : hit->block.position() + at;
}

// ---- painting ----------------------------------------------------------------------------

void LazyTableLayout::drawBorders(QPainter *painter, const Cell &cell, const QPointF &origin) const
{
    const QTextTableFormat fmt = m_table->format();
    const QTextTableCellFormat cf = m_table->cellAt(cell.row, cell.column).format().toTableCellFormat();
    const QRectF rect = cellRect(cell).translated(origin);
    const auto brushOf = [&](int side) {
        const QVariant v = cf.property(BorderBrush[side]);
        const QBrush b = v.isNull() ? fmt.borderBrush() : qvariant_cast<QBrush>(v);
        return b.style() == Qt::NoBrush ? QBrush(Qt::darkGray) : b;
    };
    const auto styleOf = [&](int side, QTextFrameFormat::BorderStyle fallback) {
        const QVariant v = cf.property(BorderStyle[side]);
        return v.isNull() ? fallback : QTextFrameFormat::BorderStyle(v.toInt());
    };
    if (!m_collapse) {
        // Separated borders: the cell's line lies around it, shaded the other way round from
        // the table's.
        if (m_borderCell <= 0)
            return;
        QTextFrameFormat::BorderStyle style = fmt.borderStyle();
        if (style == QTextFrameFormat::BorderStyle_Outset)
            style = QTextFrameFormat::BorderStyle_Inset;
        else if (style == QTextFrameFormat::BorderStyle_Inset)
            style = QTextFrameFormat::BorderStyle_Outset;
        const qreal w = m_borderCell;
        const QRectF outer = rect.adjusted(-w, -w, w, w);
        drawSide(painter, QRectF(outer.left(), outer.top(), outer.width(), w), Top, brushOf(Top), styleOf(Top, style));
        drawSide(
            painter, QRectF(outer.left(), rect.top(), w, rect.height() + w), Left, brushOf(Left), styleOf(Left, style));
        drawSide(painter, QRectF(rect.left(), rect.bottom(), rect.width() + w, w), Bottom, brushOf(Bottom),
            styleOf(Bottom, style));
        drawSide(
            painter, QRectF(rect.right(), rect.top(), w, rect.height()), Right, brushOf(Right), styleOf(Right, style));
        return;
    }
    // Collapsed: each line of the grid is centred on the cells' common edge, its start on
    // a whole pixel (rounded down, as Qt's layout draws it); sides of no colour of their own
    // are black.
    const Edges e = edgesOf(cell);
    const auto band = [](qreal edge, qreal width) { return std::floor(edge - width / 2); };
    const qreal left = band(rect.left(), e.left), right = band(rect.right(), e.right);
    const qreal top = band(rect.top(), e.top), bottom = band(rect.bottom(), e.bottom);
    // A side of the cell's own width is black and solid unless the cell says otherwise;
    // the others are the table's.
    const auto collapsedBrush = [&](int side) {
        const QVariant v = cf.property(BorderBrush[side]);
        if (!v.isNull())
            return qvariant_cast<QBrush>(v);
        return cell.border[side] >= 0 ? QBrush(Qt::black) : brushOf(side);
    };
    const auto collapsedStyle = [&](int side) {
        return styleOf(side, cell.border[side] >= 0 ? QTextFrameFormat::BorderStyle_Solid : fmt.borderStyle());
    };
    // The right side takes the right corners, the left side the lower left one.
    drawSide(painter, QRectF(left, top, right - left, e.top), Top, collapsedBrush(Top), collapsedStyle(Top));
    drawSide(painter, QRectF(left, top + e.top, e.left, bottom + e.bottom - top - e.top), Left, collapsedBrush(Left),
        collapsedStyle(Left));
    drawSide(painter, QRectF(left + e.left, bottom, right - left - e.left, e.bottom), Bottom, collapsedBrush(Bottom),
        collapsedStyle(Bottom));
    drawSide(painter, QRectF(right, top, e.right, bottom + e.bottom - top), Right, collapsedBrush(Right),
        collapsedStyle(Right));
}

void LazyTableLayout::drawCell(QPainter *painter, const Cell &cell, const QPointF &origin,
    const QAbstractTextDocumentLayout::PaintContext &context, int cursorWidth) const
{
    const QTextTableCell tc = m_table->cellAt(cell.row, cell.column);
    const QRectF rect = cellRect(cell).translated(origin);
    if (const QBrush bg = tc.format().background(); bg.style() != Qt::NoBrush)
        painter->fillRect(rect, bg);
    drawBorders(painter, cell, origin);

    const QPointF at = origin + cellOrigin(cell);
    const QRectF clip = context.clip.isValid() ? context.clip : QRectF();
    for (const Item &item : cell.items) {
        if (item.table) {
            item.table->draw(painter, at + QPointF(item.table->x(), item.y), context, cursorWidth);
            continue;
        }
        const QTextBlock &block = item.block;
        QTextLayout *tl = block.layout();
        const int position = block.position();
        const int length = block.length();
        if (const QBrush bg = block.blockFormat().background(); bg.style() != Qt::NoBrush && tl->lineCount() > 0) {
            const QRectF lines = tl->boundingRect();
            painter->fillRect(
                QRectF(at.x(), at.y() + tl->position().y(),
                    cellRect(cell).width() - paddingOf(cell).left - paddingOf(cell).right, lines.height()),
                bg);
        }
        tl->draw(painter, at, layoutsteps::selectionRanges(context, position, length), clip);
        if (block.textList())
            LazyDocumentLayout::drawListMark(
                painter, block, at + tl->position(), m_owner->paintDevice(), rtf::listItemText(block));
        const int cursor = context.cursorPosition;
        if (cursor >= position && cursor < position + length)
            tl->drawCursor(painter, at, cursor - position, cursorWidth);
    }
}

void LazyTableLayout::draw(QPainter *painter, const QPointF &origin,
    const QAbstractTextDocumentLayout::PaintContext &context, int cursorWidth) const
{
    if (!m_laidOut || !m_table)
        return;
    const QTextTableFormat fmt = m_table->format();
    const QRectF frame = frameRect(m_table).translated(origin);
    if (const QBrush bg = fmt.background(); bg.style() != Qt::NoBrush)
        painter->fillRect(frame, bg);
    // In the collapsed model the cells' outer sides are the table's border.
    if (m_border > 0 && !m_collapse)
        drawFrameBorder(painter, frame.adjusted(m_border, m_border, -m_border, -m_border), m_border,
            fmt.borderBrush().style() == Qt::NoBrush ? QBrush(Qt::darkGray) : fmt.borderBrush(), fmt.borderStyle());

    // Cells that a selection of cells covers have all their text selected, the others none.
    std::vector<std::array<int, 4>> cellSelections(size_t(context.selections.size()), {-1, 0, -1, 0});
    for (qsizetype i = 0; i < context.selections.size(); ++i) {
        const QTextCursor &c = context.selections.at(i).cursor;
        if (c.hasComplexSelection() && c.currentTable() == m_table.data()) {
            auto &s = cellSelections[size_t(i)];
            c.selectedTableCells(&s[0], &s[1], &s[2], &s[3]);
        }
    }
    const qreal top = context.clip.isValid() ? context.clip.top() - origin.y() : -Unlimited;
    const qreal bottom = context.clip.isValid() ? context.clip.bottom() - origin.y() : Unlimited;
    for (const auto &cell : m_cells) {
        const QRectF rect = cellRect(*cell);
        if (rect.bottom() + m_border + 8 < top || rect.top() - m_border - 8 > bottom)
            continue;
        QAbstractTextDocumentLayout::PaintContext cellContext = context;
        const QTextTableCell tc = m_table->cellAt(cell->row, cell->column);
        for (qsizetype i = 0; i < context.selections.size(); ++i) {
            const auto &s = cellSelections[size_t(i)];
            if (s[0] < 0)
                continue;
            auto &sel = cellContext.selections[i];
            if (cell->row >= s[0] && cell->row < s[0] + s[1] && cell->column >= s[2] && cell->column < s[2] + s[3]) {
                // The cell's text is selected whole, as with Qt's layout (an empty cell shows
                // its selection too).
                sel.cursor.setPosition(tc.firstPosition());
                sel.cursor.setPosition(std::max(tc.lastPosition(), tc.firstPosition() + 1), QTextCursor::KeepAnchor);
            } else {
                sel.cursor.clearSelection();
            }
        }
        drawCell(painter, *cell, origin, cellContext, cursorWidth);
    }
}
