#pragma once

#include "CodePage.h"
#include "Rtf.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QTextCharFormat>
#include <QTextCursor>

#include <array>
#include <memory>
#include <vector>

class QTextList;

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

    // Deepest group nesting read; deeper groups are dropped whole.
    static constexpr int MaxDepth = 1000;

    enum class Dest : unsigned char {
        Body, Skip, FontTable, ColorTable, ListTable, ListOverrideTable, Pn, ListText, Upr,
        UprAlt
    };
    enum class Pn : unsigned char { None, Bullet, Numbered };

    struct CharState
    {
        int font = -1; // -1: the document's default font (\deff)
        int halfPoints = 24;
        int color = 0;
        bool bold = false;
        bool italic = false;
        bool underline = false;
        bool strike = false;
        bool operator==(const CharState &) const = default;
    };
    struct ParaState
    {
        Qt::Alignment align = Qt::AlignLeft;
        int ls = 0;
        int ilvl = 0;
        Pn pn = Pn::None;
    };
    struct State
    {
        CharState ch;
        ParaState para;
        CodePage *cp = nullptr;
        int uc = 1;
        Dest dest = Dest::Body;
        Dest uprOuter = Dest::Body;
        int uprChildren = 0;
    };

private:
    struct Run
    {
        CharState ch;
        qsizetype start;
    };
    struct FontEntry
    {
        QString name;
        int codePage = 0; // 0: the document's ANSI code page
    };
    struct ListDef
    {
        int id = 0;
        std::vector<int> levels; // \levelnfc of each level; 23 is a bullet
    };

    void damage(const char *what);
    const char *controlSequence(const char *p);
    const char *controlWord(const char *p);
    const char *skipGroup(const char *p, bool closesState);
    const char *plainText(const char *p);
    void handleWord(int keyword, bool hasParam, int param);
    void handleSymbol(char c);
    void openGroup();
    void closeGroup();
    void byteChar(unsigned char b);
    void put(char32_t c);
    void putBody(char16_t c);
    void flushLead();
    void finishFont();
    void finishColor();
    void softBreak();
    void endParagraph();
    void startBlock();
    void insertRuns();
    bool isBullet(const ParaState &p, int *level);
    QTextCharFormat charFormat(const CharState &ch);
    CodePage *codePage(int number);
    CodePage *codePageForFont(int font);
    State &top() { return m_stack.back(); }

    const QByteArray &m_bytes;
    QTextDocument *m_doc;
    QTextCursor m_cursor;
    const char *m_begin = nullptr;
    const char *m_end = nullptr;
    ReadResult m_result;

    std::vector<State> m_stack;
    bool m_rootClosed = false;
    bool m_starNext = false;
    int m_skip = 0;           // characters still to skip after \uN
    unsigned char m_lead = 0; // pending lead byte of a double-byte character

    int m_ansiCp = 1252;
    int m_deff = 0;
    std::vector<std::unique_ptr<CodePage>> m_codePages;
    QHash<int, FontEntry> m_fonts;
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

    QHash<CharState, QTextCharFormat> m_formats;

    // The paragraph being read.
    QString m_para;
    std::vector<Run> m_runs;
    QString m_listText;
    CharState m_listTextCh;
    bool m_blockStarted = false; // its block exists already (a very long paragraph)
    bool m_afterPar = false;
    bool m_pendingHigh = false;
    int m_blocks = 0;

    // Lists of bulleted paragraphs, by level, while consecutive paragraphs are bulleted.
    std::array<QTextList *, 9> m_bulletLists{};
    bool m_prevBullet = false;
};

size_t qHash(const RtfReader::CharState &ch, size_t seed = 0);

} // namespace rtf
