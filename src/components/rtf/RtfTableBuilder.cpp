#include "RtfTableBuilder.h"

#include "Rtf.h"
#include "RtfKeywords.h"
#include "RtfTokenizer.h"

#include <QTextTable>

#include <algorithm>
#include <string_view>

namespace rtf::reader {

TableBuilder::TableBuilder(QTextCursor &cursor, const std::vector<QColor> &colors, const char *const &scan,
    std::function<void(bool)> cursorMoved)
    : m_cursor(cursor), m_colors(colors), m_scan(scan), m_cursorMoved(std::move(cursorMoved))
{ }

bool TableBuilder::handleDefinition(int keyword, int param, int depth, std::string_view word)
{
    const char last = word.empty() ? 0 : word.back();
    switch (keyword) {
    case KwTrowd: {
        RowDef &def = rowDef(depth);
        def = RowDef{};
        m_borderTarget = 0;
        break;
    }
    case KwCellx: {
        RowDef &def = rowDef(depth);
        def.pending.right = param;
        if (def.cells.size() < 4096)
            def.cells.push_back(def.pending);
        def.pending = CellDef{};
        m_borderTarget = 0;
        break;
    }
    case KwClmgf:
    case KwClmrg:
    case KwClvmgf:
    case KwClvmrg:
    case KwClcbpat:
    case KwClbrdr: {
        CellDef &c = rowDef(depth).pending;
        if (keyword == KwClmgf)
            c.hFirst = true;
        else if (keyword == KwClmrg)
            c.hMerged = true;
        else if (keyword == KwClvmgf)
            c.vFirst = true;
        else if (keyword == KwClvmrg)
            c.vMerged = true;
        else if (keyword == KwClcbpat)
            c.shading = std::max(param, 0);
        else {
            m_borderTarget = 1;
            m_borderSide = last == 'l' ? 1 : last == 'b' ? 2 : last == 'r' ? 3 : 0; // \clbrdrt, l, b, r
            c.sidesGiven = true;
            c.sides[m_borderSide] = Side{};
        }
        break;
    }
    case KwTrbrdr: m_borderTarget = 2; break;
    case KwBrdrw:
    case KwBrdrcf:
        if (m_borderTarget == 1) {
            Side &side = rowDef(depth).pending.sides[m_borderSide];
            if (keyword == KwBrdrw)
                side.width = std::clamp(param, 0, 1440);
            else
                side.color = std::max(param, 0);
        }
        break;
    case KwClpad:
    case KwTrpadd: {
        // Word's own files, and so every reader, take \clpadl and \trpaddl for the top and
        // \clpadt and \trpaddt for the left.
        RowDef &def = rowDef(depth);
        std::array<int, 4> &pad = keyword == KwClpad ? def.pending.pad : def.pad;
        pad[last == 'l' ? 0 : last == 't' ? 1 : last == 'b' ? 2 : 3] = std::clamp(param, 0, 31680);
        break;
    }
    case KwTrgaph: rowDef(depth).gap = std::clamp(param, 0, 31680); break;
    case KwTrleft: rowDef(depth).left = param; break;
    case KwBrdrstyle:
    case KwBrdrnone: {
        RowDef &def = rowDef(depth);
        const bool present = keyword == KwBrdrstyle;
        if (m_borderTarget == 1)
            def.pending.sides[m_borderSide].word =
                present ? QByteArray(word.data(), qsizetype(word.size())) : QByteArray();
        else if (m_borderTarget == 2)
            def.border = def.border || present;
        break;
    }
    default: return false;
    }
    return true;
}

bool TableBuilder::cellNeedsPlace(int depth) const
{
    return int(m_tables.size()) != depth || m_tables.back().cellPending || m_tables.back().rowDone;
}

void TableBuilder::endCell(int depth)
{
    dropDeletedTables();
    if (m_tables.empty())
        return;
    while (int(m_tables.size()) > depth)
        closeTable();
    OpenTable &t = m_tables.back();
    // The next cell is entered when its content comes; a \row may come first.
    if (t.cell < 4095)
        ++t.cell;
    t.cellPending = true;
}

TableBuilder::RowDef &TableBuilder::rowDef(int depth)
{
    depth = std::clamp(depth, 1, 64);
    if (int(m_rowDefs.size()) < depth)
        m_rowDefs.resize(depth);
    return m_rowDefs[depth - 1];
}

// Tables Qt deleted are no longer open, nor any table inside them.
void TableBuilder::dropDeletedTables()
{
    const auto gone =
        std::find_if(m_tables.begin(), m_tables.end(), [](const OpenTable &t) { return t.table.isNull(); });
    if (gone == m_tables.end())
        return;
    m_tables.erase(gone, m_tables.end());
    m_cursor.movePosition(QTextCursor::End);
    m_cursorMoved(true);
}

void TableBuilder::ensureDepth(int depth)
{
    dropDeletedTables();
    while (int(m_tables.size()) > depth)
        closeTable();
    if (!m_tables.empty()) {
        OpenTable &t = m_tables.back();
        if (t.rowDone) {
            t.rowDone = false;
            t.cellPending = false;
            ++t.row;
            t.cell = 0;
            if (t.row >= t.rows) {
                // Rows come in doubling batches: QTextTable rebuilds its grid on every change.
                const int more = std::clamp(t.rows, 1, 4096);
                t.table->appendRows(more);
                t.rows += more;
            }
            moveToCell(t);
        } else if (t.cellPending) {
            t.cellPending = false;
            moveToCell(t);
        }
    }
    while (int(m_tables.size()) < depth)
        openTable();
}

void TableBuilder::openTable()
{
    const int depth = int(m_tables.size()) + 1;
    OpenTable t;
    // QTextTable rebuilds its grid after every change of its shape: make the table with
    // the rows and columns the file holds, found by a look ahead. Columns are the
    // distinct cell edges of all rows; a wider cell spans several.
    int maxCells = 0;
    t.rows = depth == 1 ? scanTable(m_scan, &t.bounds, &maxCells) : 1;
    if (depth == 1 && !t.bounds.empty()) {
        // The look ahead starts after the first row's definition: its edges count too.
        for (const CellDef &c : rowDef(depth).cells)
            t.bounds.push_back(c.right);
        std::sort(t.bounds.begin(), t.bounds.end());
        t.bounds.erase(std::unique(t.bounds.begin(), t.bounds.end()), t.bounds.end());
    }
    if (t.bounds.empty()) {
        for (const CellDef &c : rowDef(depth).cells)
            t.bounds.push_back(c.right);
        if (depth > 1)
            t.bounds.clear(); // a nested row's definition comes after its cells
    }
    // What a table may cost is bounded by the file's size: its grid holds at most a cell
    // for every few bytes; the cells of a row beyond that go on in its last column.
    t.maxCols = int(std::clamp<qsizetype>(m_cellBudget / std::max(1, t.rows), 1, depth == 1 ? 1 << 20 : 1024));
    if (int(t.bounds.size()) > t.maxCols)
        t.bounds.resize(t.maxCols);
    // All the columns at once: a column added to a table costs a pass over all its cells.
    t.cols = std::clamp(std::max<int>(int(t.bounds.size()), maxCells), 1, t.maxCols);
    QTextTableFormat tf;
    // Cells that give their own sides draw them on a table of no border of its own; the
    // table's colour is the one their black sides leave out.
    tf.setBorder(0);
    tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    tf.setBorderBrush(Qt::black);
    tf.setBorderCollapse(true);
    // A row without \trgaph has no gap; one is shown all the same, as Word's default.
    const int gap = rowDef(depth).gap;
    tf.setCellPadding(px(gap >= 0 ? gap : 108));
    tf.setProperty(TableGapGiven, gap >= 0);
    tf.setCellSpacing(0);
    if (!t.bounds.empty()) {
        QList<QTextLength> widths;
        int left = rowDef(depth).left;
        for (int right : t.bounds) {
            widths.append(
                QTextLength(QTextLength::FixedLength, px(int(std::clamp<qint64>(qint64(right) - left, 15, 31680)))));
            left = right;
        }
        // One constraint for every column (Qt writes past the end of a shorter list when
        // columns are added); columns beyond the edges found are as wide as the last one,
        // as Qt makes a column it adds.
        while (widths.size() < t.cols)
            widths.append(widths.back());
        tf.setColumnWidthConstraints(widths);
        t.widthsSet = true;
    }
    t.table = m_cursor.insertTable(t.rows, t.cols, tf);
    m_tables.push_back(std::move(t));
    moveToCell(m_tables.back());
}

// Looks ahead from p over the table: the number of \row words up to its end (a \par after
// a \row with no \intbl between them), the sorted distinct \cellx edges of its rows and
// the most cells a row holds (nested tables' rows left out).
int TableBuilder::scanTable(const char *p, std::vector<int> *bounds, int *maxCells) const
{
    int rows = 0;
    int cells = 0; // top-level cells of the row being scanned
    *maxCells = 0;
    bool afterRow = false, intbl = false;
    int depth = 0, nestedFrom = -1;
    std::vector<int> edges;
    while (p && p < m_end) {
        const char c = *p++;
        if (c == '{') {
            ++depth;
            continue;
        }
        if (c == '}') {
            if (--depth < nestedFrom)
                nestedFrom = -1;
            if (depth < 0)
                break;
            continue;
        }
        if (c != '\\' || p >= m_end)
            continue;
        const char *name = p;
        while (p < m_end && isLetter(static_cast<unsigned char>(*p)))
            ++p;
        if (p == name) {
            ++p; // a control symbol
            continue;
        }
        const std::string_view word(name, p - name);
        if (word == "cellx") {
            const char *q = p;
            int v = 0;
            while (q < m_end && *q >= '0' && *q <= '9' && v < 10000000)
                v = v * 10 + (*q++ - '0');
            if (nestedFrom < 0 && edges.size() < 65536)
                edges.push_back(v);
        } else if (word == "nesttableprops") {
            if (nestedFrom < 0)
                nestedFrom = depth;
        } else if (word == "cell" && nestedFrom < 0) {
            *maxCells = std::max(*maxCells, ++cells);
            if (afterRow)
                afterRow = false;
            continue;
        } else if (word == "row") {
            cells = 0;
            ++rows;
            afterRow = true;
            intbl = false;
        } else if (!afterRow) {
            continue;
        } else if (word == "intbl") {
            intbl = true;
        } else if (word == "cell" || word == "nestcell") {
            afterRow = false;
        } else if (word == "par") {
            if (!intbl)
                break;
            afterRow = false;
        } else if (word == "bin") {
            qint64 n = 0;
            while (p < m_end && *p >= '0' && *p <= '9' && n < (qint64(1) << 40))
                n = n * 10 + (*p++ - '0');
            if (p < m_end && *p == ' ')
                ++p;
            p += std::min<qint64>(n, m_end - p);
        }
        if (rows >= 1 << 20)
            break;
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    *bounds = std::move(edges);
    return std::max(rows, 1);
}

// The grid column of the row's cell `cell`, and how many columns it spans.
std::pair<int, int> TableBuilder::cellColumns(const OpenTable &t, int depth, int cell, int previousCol)
{
    const RowDef &def = rowDef(depth);
    if (t.bounds.empty() || cell >= int(def.cells.size()))
        return {cell == 0 ? 0 : previousCol + 1, 1}; // no edges to go by: one column each
    const int left = cell == 0 ? def.left : def.cells[cell - 1].right;
    const int right = def.cells[cell].right;
    const auto first = std::upper_bound(t.bounds.begin(), t.bounds.end(), left);
    const auto last = std::upper_bound(t.bounds.begin(), t.bounds.end(), right);
    const int col = int(first - t.bounds.begin());
    return {col, std::max(1, int(last - first))};
}

void TableBuilder::moveToCell(OpenTable &t)
{
    const int depth = int(&t - m_tables.data()) + 1;
    int col = cellColumns(t, depth, t.cell, t.lastCol).first;
    if (t.cell > 0 && col <= t.lastCol)
        col = t.lastCol + 1;
    const bool full = col >= t.maxCols; // its text goes on at the end of the row's last cell
    col = std::min(col, t.maxCols - 1);
    if (col >= t.cols) {
        // Only where the look ahead did not count the cells (nested tables): each column
        // added costs a pass over the table, hence their lower limit.
        t.table->appendColumns(col - t.cols + 1);
        t.cols = col + 1;
    }
    t.lastCol = col;
    const QTextTableCell cell = t.table->cellAt(t.row, col);
    // The same cursor: no new one to register.
    m_cursor.setPosition(full ? cell.lastPosition() : cell.firstPosition());
    t.rowsUsed = std::max(t.rowsUsed, t.row + 1);
    m_cursorMoved(!full);
}

void TableBuilder::closeTable()
{
    OpenTable t = std::move(m_tables.back());
    m_tables.pop_back();
    QTextTable *table = t.table;
    const int used = std::max(1, t.rowsUsed);
    if (t.rows > used)
        table->removeRows(used, t.rows - used);
    for (const auto &m : t.merges) {
        const int rows = std::min(m[2], used - m[0]);
        const int cols = std::min(m[3], t.cols - m[1]);
        if (rows < 1 || cols < 1 || (rows == 1 && cols == 1))
            continue;
        // Cells that hold text stay cells of their own: merging would run their texts together.
        bool empty = true;
        for (int r = m[0]; r < m[0] + rows && empty; ++r) {
            for (int c = m[1]; c < m[1] + cols && empty; ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                empty = (r == m[0] && c == m[1]) || cell.firstPosition() == cell.lastPosition();
            }
        }
        if (empty)
            table->mergeCells(m[0], m[1], rows, cols);
    }
    m_cursor.setPosition(table->lastPosition() + 1);
    m_cursorMoved(true);
}

// A cell's four sides as its definition gives them: a side without a border has width 0 and
// no style. A black side leaves its colour to the table's (each table's cells have formats
// of their own: fewer properties, less memory).
void TableBuilder::setCellSides(QTextTableCellFormat *cf, const CellDef &cd) const
{
    QByteArray words;
    bool ownWords = false;
    static constexpr QTextFormat::Property widths[] = {QTextFormat::TableCellTopBorder,
        QTextFormat::TableCellLeftBorder, QTextFormat::TableCellBottomBorder, QTextFormat::TableCellRightBorder};
    static constexpr QTextFormat::Property styles[] = {QTextFormat::TableCellTopBorderStyle,
        QTextFormat::TableCellLeftBorderStyle, QTextFormat::TableCellBottomBorderStyle,
        QTextFormat::TableCellRightBorderStyle};
    static constexpr QTextFormat::Property brushes[] = {QTextFormat::TableCellTopBorderBrush,
        QTextFormat::TableCellLeftBorderBrush, QTextFormat::TableCellBottomBorderBrush,
        QTextFormat::TableCellRightBorderBrush};
    for (int i = 0; i < 4; ++i) {
        const Side &side = cd.sides[i];
        const bool on = cd.sidesGiven && !side.word.isEmpty() && side.width > 0;
        const QTextFrameFormat::BorderStyle style = on ? borderStyleOf(side.word) : QTextFrameFormat::BorderStyle_None;
        // Thinner than a pixel, a line does not show: drawn a pixel wide, written as it was.
        cf->setProperty(widths[i], on ? std::max(1.0, px(side.width)) : 0.0);
        // Qt draws a side of width 0 all the same, and one of no style of its own not at all
        // in a table of no border.
        cf->setProperty(styles[i], int(style));
        if (on && side.color > 0 && size_t(side.color) < m_colors.size() && m_colors[side.color].isValid()
            && m_colors[side.color] != QColor(Qt::black))
            cf->setProperty(brushes[i], QBrush(m_colors[side.color]));
        if (i)
            words += ' ';
        words += on ? side.word + '/' + QByteArray::number(side.width) : QByteArray("-");
        ownWords = ownWords || (on && (side.word != borderWord(style) || side.width < 15));
    }
    if (ownWords)
        cf->setProperty(CellBorderWords, words);
}

void TableBuilder::endRow(int depth)
{
    dropDeletedTables();
    if (int(m_tables.size()) < depth)
        return;
    while (int(m_tables.size()) > depth)
        closeTable();
    OpenTable &t = m_tables.back();
    const RowDef &def = rowDef(depth);
    const int cells = std::min<int>(int(def.cells.size()), t.cols);
    if (!t.widthsSet && cells > 0) {
        QList<QTextLength> widths;
        int left = def.left;
        for (int c = 0; c < t.cols; ++c) {
            if (c < int(def.cells.size())) {
                const int right = def.cells[c].right;
                widths.append(QTextLength(
                    QTextLength::FixedLength, px(int(std::clamp<qint64>(qint64(right) - left, 15, 31680)))));
                left = right;
            } else {
                widths.append(QTextLength(QTextLength::VariableLength, 0));
            }
        }
        QTextTableFormat tf = t.table->format();
        tf.setColumnWidthConstraints(widths);
        t.table->setFormat(tf);
        t.widthsSet = true;
    }
    const bool border = def.border;
    if (int(t.vStart.size()) < t.cols)
        t.vStart.resize(t.cols, -1);
    const bool rowPadded = std::any_of(def.pad.begin(), def.pad.end(), [](int v) { return v >= 0; });
    if (def.gap >= 0 && !t.table->format().boolProperty(TableGapGiven)) {
        QTextTableFormat tf = t.table->format();
        tf.setCellPadding(px(def.gap));
        tf.setProperty(TableGapGiven, true);
        t.table->setFormat(tf);
    }
    int lastCol = -1;
    for (int c = 0; c < cells; ++c) {
        const CellDef &cd = def.cells[c];
        auto [col, span] = cellColumns(t, depth, c, lastCol);
        if (col <= lastCol)
            col = lastCol + 1;
        if (col >= t.cols)
            break;
        span = std::min(span, t.cols - col);
        lastCol = col + span - 1;
        const bool shaded = cd.shading > 0 && size_t(cd.shading) < m_colors.size() && m_colors[cd.shading].isValid();
        const bool padded = std::any_of(cd.pad.begin(), cd.pad.end(), [](int v) { return v >= 0; }) || rowPadded;
        if (shaded || cd.sidesGiven || padded) {
            QTextTableCell cell = t.table->cellAt(t.row, col);
            QTextTableCellFormat cf = cell.format().toTableCellFormat();
            if (shaded)
                cf.setBackground(m_colors[cd.shading]);
            if (cd.sidesGiven)
                setCellSides(&cf, cd);
            for (int i = 0; i < 4; ++i) {
                const int v = cd.pad[i] >= 0 ? cd.pad[i] : def.pad[i];
                if (v < 0)
                    continue;
                if (i == 0)
                    cf.setTopPadding(px(v));
                else if (i == 1)
                    cf.setLeftPadding(px(v));
                else if (i == 2)
                    cf.setBottomPadding(px(v));
                else
                    cf.setRightPadding(px(v));
            }
            cell.setFormat(cf);
        }
        if (cd.hFirst) {
            // The old way of spanning columns: the cells after this one merge into it.
            for (int k = c + 1; k < cells && def.cells[k].hMerged; ++k)
                span += cellColumns(t, depth, k, col + span - 1).second;
            span = std::min(span, t.cols - col);
        }
        if (cd.hMerged)
            continue;
        if (cd.vMerged && t.vStart[col] >= 0) {
            // Extend the merge that started above in this column.
            const int start = t.vStart[col];
            for (auto it = t.merges.rbegin(); it != t.merges.rend(); ++it) {
                if ((*it)[0] == start && (*it)[1] == col) {
                    (*it)[2] = t.row - start + 1;
                    break;
                }
            }
            continue;
        }
        t.vStart[col] = cd.vFirst ? t.row : -1;
        if (cd.vFirst || span > 1)
            t.merges.push_back({t.row, col, 1, span});
    }
    if (cells > 0) {
        // A row of fewer cells than the grid: the rest of it is no cell of the row.
        for (int c = lastCol + 1; c < t.cols; ++c) {
            QTextTableCell cell = t.table->cellAt(t.row, c);
            if (!cell.isValid() || cell.row() != t.row || cell.column() != c)
                continue;
            QTextTableCellFormat cf = cell.format().toTableCellFormat();
            cf.setProperty(CellAbsent, true);
            setCellSides(&cf, CellDef{});
            cell.setFormat(cf);
        }
    }
    if (border && t.table->format().border() == 0) {
        QTextTableFormat tf = t.table->format();
        tf.setBorder(1);
        tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        tf.setBorderBrush(Qt::black);
        t.table->setFormat(tf);
    }
    t.rowDone = true;
}

} // namespace rtf::reader
