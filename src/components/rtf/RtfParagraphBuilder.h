#pragma once

#include "RtfReaderState.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextImageFormat>
#include <QTextList>

#include <array>
#include <functional>
#include <vector>

class QTextDocument;

namespace rtf::reader {

class GroupStack;
class TableBuilder;

// Builds the paragraphs of an RTF body: collects each paragraph's text and runs in buffers,
// makes its block in the table cell its formats name and inserts the runs with the cursor,
// one piece per run, and puts it on the list its formats name. The formats in force are
// those of the group stack's innermost group.
class ParagraphBuilder {
public:
    ParagraphBuilder(QTextDocument *doc, QTextCursor &cursor, const GroupStack &groups, DocumentTables &tables,
        TableBuilder &tableBuilder);

    // Text of the body, in the innermost group's formats.
    void putBody(char16_t c);
    void markFieldResult(int field);
    // Printable ASCII, with no surrogate or kept group waiting (see needsCharByChar()).
    void appendAscii(const char *begin, const char *end);
    bool needsCharByChar() const { return m_pendingHigh || !pendingRaw.isEmpty(); }
    // A picture: one character of the paragraph.
    void appendImage(QTextImageFormat image);

    void endParagraph();
    void pageBreak();
    void cellEnd(int depth);
    void rowEnd(int depth);
    void ensureTableDepth(int depth);
    // The line separators of a run of empty paragraphs still to insert.
    void flushRun();
    // A paragraph is being read that has not ended yet.
    bool hasOpenParagraph() const
    {
        return !m_para.isEmpty() || !m_runs.empty() || m_blockStarted || !listText.isEmpty();
    }
    bool bodyStarted() const { return m_bodyStarted; }
    // Asked at the end of every paragraph and of every piece of a very long one; once it
    // says false, stopped() is true and the read ends there.
    void setKeepGoing(std::function<bool()> keepGoing) { m_keepGoing = std::move(keepGoing); }
    bool stopped() const { return m_stopped; }
    bool longLists() const { return m_longLists; }
    // The cursor went to another cell or after a table: the paragraph starts there, in the
    // empty block at the cursor or (emptyBlock false) in a block after it.
    void cursorMoved(bool emptyBlock)
    {
        m_useCurrentBlock = emptyBlock;
        m_blockStarted = false;
        m_blockMaybeInList = true;
    }

    // Groups kept as they stood since the last character, for the next one.
    QByteArray pendingRaw;
    // The paragraph's \listtext, and its formats.
    QString listText;
    CharState listTextCh;
    // Grows with everything the body receives.
    qint64 bodyEvents = 0;

private:
    struct Run {
        CharState ch;
        qsizetype start;
        int extra = -1; // index into m_images for a picture, into m_raws for kept groups
        bool image = false;
    };
    // Qt deletes a list when its last block goes (a table's rows removed, a block taken off
    // it): the guarded pointer turns null then, and the next paragraph starts a new list.
    struct ListRun {
        QPointer<QTextList> list;
        int count = 0;
        int before = 0; // items of the same list in earlier pieces
    };

    void startBlock();
    void insertRuns();
    int paragraphDepth(const ParaState &p) const;
    int listOverride(const ParaState &p) const;
    int listStyle(const ParaState &p, int *level);
    const QTextList *listToJoin(const ParaState &para, int style, int level) const;
    QTextBlockFormat blockFormat(const ParaState &p, bool inList) const;
    QTextBlockFormat cachedBlockFormat(const ParaState &p, bool inList);
    QTextCharFormat charFormat(const CharState &ch);
    const State &cur() const;

    QTextDocument *m_doc;
    QTextCursor &m_cursor;
    const GroupStack &m_groups;
    DocumentTables &m_docTables;
    TableBuilder &m_tables;

    QHash<CharState, QTextCharFormat> m_formats;
    // Made once for each paragraph state (outside lists, in lists): a format made anew
    // would be hashed anew by the document for every paragraph.
    QHash<ParaState, QTextBlockFormat> m_blockFormats[2];

    std::vector<QTextImageFormat> m_images;
    std::vector<QByteArray> m_raws;
    bool m_bodyStarted = false;
    std::function<bool()> m_keepGoing;
    bool m_stopped = false;
    void askKeepGoing()
    {
        if (m_keepGoing && !m_stopped && !m_keepGoing())
            m_stopped = true;
    }

    // The paragraph being read.
    QString m_para;
    std::vector<Run> m_runs;
    bool m_blockStarted = false;   // its block exists already (a very long paragraph)
    bool m_useCurrentBlock = true; // the cursor's block is empty and waits for a paragraph
    // False while the cursor's block is one this builder made outside any list: asking the
    // block for its list costs a format lookup per paragraph.
    bool m_blockMaybeInList = true;
    bool m_pendingHigh = false;
    bool m_pendingPageBreak = false;
    int m_cellDepth = 0; // the depth of the cell a \cell ends, while it ends it
    int m_emptyRun = 0;  // empty paragraphs in a row, with the same formats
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

} // namespace rtf::reader
