#pragma once

#include "RtfReaderState.h"

#include <QPointer>
#include <QTextCursor>
#include <QTextTable>

#include <QTextTableCellFormat>

#include <algorithm>
#include <array>
#include <string_view>
#include <functional>
#include <utility>
#include <vector>

namespace rtf::reader {

// Builds the tables of an RTF body: keeps each depth's row definition (\trowd ... \cellx),
// opens and closes QTextTables as paragraphs name their depth, moves the cursor from cell
// to cell, and at each \row applies widths, shading, borders and merges.
class TableBuilder {
public:
    // cursorMoved(emptyBlock) is called whenever the cursor went to another cell or after a
    // table; emptyBlock false: it is at the end of a cell's text, where a paragraph goes on.
    TableBuilder(QTextCursor &cursor, const std::vector<QColor> &colors, const char *const &scan,
        std::function<void(bool)> cursorMoved);

    // The file's end, and its size (what its tables may cost).
    void setInput(const char *end, qsizetype bytes)
    {
        m_end = end;
        m_cellBudget = std::max<qsizetype>(4096, bytes / 4);
    }
    // Tables open, the innermost one last.
    int depth() const { return int(m_tables.size()); }
    // A row definition word (\trowd, \cellx, \clmgf, borders...) for the table `depth`
    // deep; false when the keyword is none of these.
    // word is the control word's name ("clbrdrb", "brdrdashsm").
    bool handleDefinition(int keyword, int param, int depth, std::string_view word);
    // Opens or closes tables until the cursor is in a cell of a table `depth` deep (0: in
    // no table), and in the row that receives the next cell.
    void ensureDepth(int depth);
    // True when a cell ending in a table `depth` deep must first go to its place.
    bool cellNeedsPlace(int depth) const;
    // The cell ended: tables deeper than it close, the next cell waits for its content.
    void endCell(int depth);
    // The end of a row: its definition (given before or after its cells) sets the shading,
    // borders and merges, and the column widths where the look ahead found none.
    void endRow(int depth);

private:
    struct Side {
        QByteArray word; // the border style word, empty: none
        int width = 15;  // twips (what other readers take when \brdrw is missing)
        int color = 0;   // colour table index, 0 automatic
    };
    // Sides and paddings are top, left, bottom, right.
    struct CellDef {
        int right = 0;
        int shading = 0;
        bool hFirst = false, hMerged = false, vFirst = false, vMerged = false;
        bool sidesGiven = false; // a \clbrdr word came
        std::array<Side, 4> sides;
        std::array<int, 4> pad{-1, -1, -1, -1}; // twips, -1 not given
    };
    struct RowDef {
        std::vector<CellDef> cells;
        CellDef pending;
        bool border = false;
        int left = 0;
        int gap = -1;                           // \trgaph, -1 not given
        std::array<int, 4> pad{-1, -1, -1, -1}; // \trpadd, -1 not given
    };
    struct OpenTable {
        QPointer<QTextTable> table; // null once Qt deleted it (rows of an outer table removed)
        int row = 0, rows = 0, cols = 0;
        int maxCols = 1;  // the most columns its cost allows
        int cell = 0;     // the cell of the row being read
        int lastCol = -1; // the grid column it went to
        int rowsUsed = 0;
        bool rowDone = false;
        bool cellPending = false;
        bool widthsSet = false;
        std::vector<int> bounds;                // right edges of the grid's columns, in twips
        std::vector<int> vStart;                // per column: the row a vertical merge started in
        std::vector<std::array<int, 4>> merges; // row, column, rows, columns
    };

    RowDef &rowDef(int depth);
    void dropDeletedTables();
    void openTable();
    void closeTable();
    void moveToCell(OpenTable &t);
    int scanTable(const char *p, std::vector<int> *bounds, int *maxCells) const;
    std::pair<int, int> cellColumns(const OpenTable &t, int depth, int cell, int previousCol);
    void setCellSides(QTextTableCellFormat *cf, const CellDef &cd) const;

    QTextCursor &m_cursor;
    const std::vector<QColor> &m_colors;
    const char *const &m_scan; // the control word being read
    const char *m_end = nullptr;
    std::function<void(bool)> m_cursorMoved;
    qsizetype m_cellBudget = 4096; // cells a table's grid may hold
    std::vector<RowDef> m_rowDefs;
    std::vector<OpenTable> m_tables;
    int m_borderTarget = 0; // 1 a cell side, 2 a row side
    int m_borderSide = 0;   // the cell side: 0 top, 1 left, 2 bottom, 3 right
};

} // namespace rtf::reader
