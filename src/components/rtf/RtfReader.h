#pragma once

#include "CodePage.h"
#include "Rtf.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextListFormat>
#include <QTextTableCellFormat>

#include <array>
#include <memory>
#include <vector>

class QTextList;
class QTextTable;

namespace rtf {

// Reads one RTF file into a QTextDocument: a single pass over the bytes with an explicit
// stack of group states (no recursion), collecting each paragraph's text and runs in buffers
// and inserting them with a QTextCursor, one piece per run. Use through readRtf().
class RtfReader
{
public:
    RtfReader(const QByteArray &bytes, QTextDocument *doc);
    ~RtfReader();
    ReadResult read();

    enum class Dest : unsigned char {
        Body, Skip, FontTable, ColorTable, StyleSheet, ListTable, ListOverrideTable, Pn,
        ListText, Upr, UprAlt, FldInst, Pict, Drop
    };
    enum class Pn : unsigned char { None, Bullet, Numbered };

    struct CharState
    {
        int font = -1; // -1: the document's default font (\deff)
        int color = 0;
        int background = 0;         // colour table index, 0 none
        int field = 0;              // the field whose result this is, 0 none
        short halfPoints = 24;
        unsigned char bgKind = 0;   // 1 \highlight, 2 \chcbpat or \cb
        unsigned char valign = 0;   // 1 superscript, 2 subscript
        unsigned char caps = 0;     // 1 all capitals, 2 small capitals
        bool bold = false;
        bool italic = false;
        bool underline = false;
        bool strike = false;
        bool footnoteMark = false;
        bool operator==(const CharState &) const = default;
    };
    struct ParaState
    {
        Qt::Alignment align = Qt::AlignLeft;
        int ls = 0;
        int li = 0, ri = 0, fi = 0, sb = 0, sa = 0, sl = 0; // twips
        int tabs = 0;               // index of the tab-stop set, 0 none
        short itap = 0;
        unsigned char ilvl = 0;
        signed char pnStyle = 0;    // QTextListFormat::Style of a \pn number, 0 decimal
        Pn pn = Pn::None;
        bool slmult = false;
        bool intbl = false;
        bool pageBreakBefore = false;
        unsigned char given = 0;    // 1: \li given, 2: \fi given (a list paragraph's own indents)
        short style = 0;            // \sN
        signed char outline = -1;   // \outlinelevelN, -1 none
        bool operator==(const ParaState &) const = default;
    };
    struct State
    {
        CharState ch;
        ParaState para;
        CodePage *cp = nullptr;
        const char *groupStart = nullptr; // the group's opening brace
        int uc = 1;
        int fieldIndex = 0;
        int style = -1;                   // in the style sheet: the style this group defines
        Dest dest = Dest::Body;
        Dest uprOuter = Dest::Body;
        unsigned char uprChildren = 0;
        bool keepRaw = false;             // written back as it stood when it closes
        bool nestProps = false;           // inside \nesttableprops
        bool charStyle = false;
    };

private:
    struct Frame
    {
        State s;
        int repeats = 0; // groups opened on top of this one that changed nothing yet
    };
    struct Run
    {
        CharState ch;
        qsizetype start;
        int extra = -1; // index into m_images for a picture, into m_raws for kept groups
        bool image = false;
    };
    struct FontEntry
    {
        QString name;
        int codePage = 0; // 0: the document's ANSI code page; -1: \fcharset0
        int charset = -1; // as the file gave it, -1 none
    };
    struct ListDef
    {
        int id = 0;
        std::vector<int> levels; // \levelnfc of each level; 23 is a bullet
    };
    struct Tab
    {
        int position;
        unsigned char type; // 0 left, 1 centre, 2 right, 3 decimal
    };
    struct Side
    {
        QByteArray word;   // the border style word, empty: none
        int width = 15;    // twips (what other readers take when \brdrw is missing)
        int color = 0;     // colour table index, 0 automatic
    };
    // Sides and paddings are top, left, bottom, right.
    struct CellDef
    {
        int right = 0;
        int shading = 0;
        bool hFirst = false, hMerged = false, vFirst = false, vMerged = false;
        bool border = false;
        bool sidesGiven = false;      // a \clbrdr word came
        std::array<Side, 4> sides;
        std::array<int, 4> pad{-1, -1, -1, -1}; // twips, -1 not given
    };
    struct RowDef
    {
        std::vector<CellDef> cells;
        CellDef pending;
        bool border = false;
        int left = 0;
        int gap = -1;                            // \trgaph, -1 not given
        std::array<int, 4> pad{-1, -1, -1, -1}; // \trpadd, -1 not given
    };
    struct OpenTable
    {
        QTextTable *table = nullptr;
        int row = 0, rows = 0, cols = 0;
        int cell = 0;                // the cell of the row being read
        int lastCol = -1;            // the grid column it went to
        int rowsUsed = 0;
        bool rowDone = false;
        bool cellPending = false;
        bool widthsSet = false;
        std::vector<int> bounds;     // right edges of the grid's columns, in twips
        std::vector<int> vStart;     // per column: the row a vertical merge started in
        std::vector<std::array<int, 4>> merges; // row, column, rows, columns
    };
    struct Field
    {
        QString instruction;
        bool hasResult = false;
        qint64 bodyEvents = 0; // m_bodyEvents when the field began
        int outer = 0;         // the outermost field whose result holds this one, 0 none
    };
    struct Pict
    {
        QByteArray header;
        QByteArray data;
        QByteArray kind;
        int picw = 0, pich = 0, goalw = 0, goalh = 0, scalex = 100, scaley = 100;
        int nibble = -1;
    };
    struct ListRun
    {
        QTextList *list = nullptr;
        int count = 0;
        int before = 0; // items of the same list in earlier pieces
    };

    void damage(const char *what);
    const char *controlSequence(const char *p);
    const char *controlWord(const char *p);
    const char *skipGroup(const char *p, bool closesState);
    const char *plainText(const char *p);
    const char *pictHex(const char *p);
    void handleWord(int keyword, bool hasParam, int param, const char *start, const char *end);
    void handleSymbol(char c);
    void openGroup(const char *brace);
    void closeGroup(const char *end);
    void keepRaw(const char *begin, const char *end, Dest parent);
    void byteChar(unsigned char b);
    void put(char32_t c, bool byNumber = false);
    void markFieldResult(int field);
    void setCellSides(QTextTableCellFormat *cf, const CellDef &cd) const;
    void putBody(char16_t c);
    void flushLead();
    void finishFont();
    void finishColor();
    void finishPict();
    void endParagraph();
    void startBlock();
    void insertRuns();
    void pageBreak();
    void cellEnd(int depth);
    void rowEnd(int depth);
    void ensureTableDepth(int depth);
    void openTable();
    void closeTable();
    void moveToCell(OpenTable &t);
    int scanTable(const char *p, std::vector<int> *bounds) const;
    std::pair<int, int> cellColumns(const OpenTable &t, int depth, int cell, int previousCol);
    void flushRun();
    int paragraphDepth(const ParaState &p) const;
    RowDef &rowDef(int depth);
    int listStyle(const ParaState &p, int *level);
    const QTextList *listToJoin(const ParaState &para, int style, int level) const;
    QTextBlockFormat blockFormat(const ParaState &p, bool inList) const;
    QTextBlockFormat cachedBlockFormat(const ParaState &p, bool inList);
    QTextCharFormat charFormat(const CharState &ch);
    CodePage *codePage(int number);
    CodePage *codePageForFont(int font);
    int addTab(int set, Tab tab);
    void noteUnkept(const QString &what);

    const State &cur() const { return m_stack.back().s; }
    State &top();

    const QByteArray &m_bytes;
    QTextDocument *m_doc;
    QTextCursor m_cursor;
    const char *m_begin = nullptr;
    const char *m_end = nullptr;
    ReadResult m_result;

    std::vector<Frame> m_stack;
    int m_depth = 0;              // groups open, shared states included
    State m_scratch;              // changes of groups beyond the budget go here
    qsizetype m_stackBudget = 0;  // most group states kept at once
    bool m_rootClosed = false;
    bool m_groupJustOpened = false;
    bool m_starNext = false;
    bool m_lastWasStar = false;
    int m_skip = 0;           // characters still to skip after \uN
    unsigned char m_lead = 0; // pending lead byte of a double-byte character
    const char *m_skipStart = nullptr; // opening brace of the group being skipped
    bool m_skipKeep = false;
    Dest m_skipParent = Dest::Body;

    int m_ansiCp = 1252;
    int m_deff = 0;
    std::vector<std::unique_ptr<CodePage>> m_codePages;
    QHash<int, FontEntry> m_fonts;
    QList<int> m_fontOrder;
    int m_fontCharset = -1;
    bool m_fontActive = false;
    int m_fontId = 0;
    int m_fontCodePage = 0;
    QString m_fontName;
    std::vector<QColor> m_colors;
    bool m_colorSet = false;
    int m_red = 0, m_green = 0, m_blue = 0;
    std::vector<ListDef> m_lists;
    QHash<int, int> m_listIndex; // \listid to m_lists index, rebuilt when stale
    bool m_listIndexStale = true;
    QHash<int, int> m_overrides; // \ls to \listid
    int m_overrideLs = 0, m_overrideList = 0;
    QHash<int, std::pair<CharState, ParaState>> m_styles; // paragraph styles; char styles at -1-N
    std::vector<std::vector<Tab>> m_tabSets{1};
    QHash<quint64, int> m_tabChildren;
    unsigned char m_tabType = 0;
    int m_borderTarget = 0; // 1 a cell side, 2 a row side
    int m_borderSide = 0;   // the cell side: 0 top, 1 left, 2 bottom, 3 right

    QHash<CharState, QTextCharFormat> m_formats;
    // Made once for each paragraph state (outside lists, in lists): a format made anew
    // would be hashed anew by the document for every paragraph.
    QHash<ParaState, QTextBlockFormat> m_blockFormats[2];

    // Fields, pictures and groups kept as they stood.
    std::vector<Field> m_fields;
    std::unique_ptr<Pict> m_pict;
    std::vector<QTextImageFormat> m_images;
    int m_pictures = 0;
    int m_footnotes = 0;
    std::vector<QByteArray> m_raws;
    QByteArray m_pendingRaw;
    QByteArray m_prologue;
    bool m_bodyStarted = false;
    bool m_paragraphSeen = false; // a \pard in the body: later unknown words are not the prologue's
    qint64 m_bodyEvents = 0;      // grows with everything the body receives
    QStringList m_unkept;

    // Tables, by depth.
    std::vector<RowDef> m_rowDefs;
    std::vector<OpenTable> m_tables;

    // The paragraph being read.
    QString m_para;
    std::vector<Run> m_runs;
    QString m_listText;
    CharState m_listTextCh;
    bool m_blockStarted = false; // its block exists already (a very long paragraph)
    bool m_useCurrentBlock = true; // the cursor's block is empty and waits for a paragraph
    bool m_afterPar = false;
    bool m_pendingHigh = false;
    bool m_pendingPageBreak = false;
    const char *m_scan = nullptr;  // the control word being read
    int m_emptyRun = 0;            // empty paragraphs in a row, with the same formats
    ParaState m_emptyRunPara;
    qsizetype m_runSeparators = 0; // line separators of the run still to insert
    CharState m_runCh;
    static constexpr int EmptyBlocksBeforeRun = 8;

    // Lists in progress: bullets by level while paragraphs are bulleted, numbered ones by
    // their \ls and level for the whole document.
    std::array<ListRun, 9> m_bulletLists{};
    QHash<int, ListRun> m_numberedLists;
    bool m_prevBullet = false;
    bool m_longLists = false; // a numbered list went on into a second piece
    // The block format of the last paragraph made in a list, with the list's index.
    QTextBlockFormat m_joinBase, m_joinFormat;
    int m_joinList = -1; // its object index
};

size_t qHash(const RtfReader::CharState &ch, size_t seed = 0);
size_t qHash(const RtfReader::ParaState &p, size_t seed = 0);

} // namespace rtf
