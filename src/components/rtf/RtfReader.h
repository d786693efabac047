#pragma once

#include "CodePage.h"
#include "Rtf.h"
#include "RtfParagraphBuilder.h"
#include "RtfReaderState.h"
#include "RtfTableBuilder.h"
#include "RtfTokenizer.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QTextCursor>

#include <memory>
#include <vector>

namespace rtf {

// Reads one RTF file into a QTextDocument: a single pass over the bytes with an explicit
// stack of group states (no recursion). This class reads the tokens and the destinations
// (font, colour, list and style tables, fields, pictures, groups kept as they stood);
// the body goes to the paragraph and table builders. Use through readRtf().
class RtfReader {
public:
    RtfReader(const QByteArray &bytes, QTextDocument *doc);
    ~RtfReader();
    // Asked between paragraphs with the bytes read so far; false stops the read.
    void setKeepGoing(const std::function<bool(qsizetype)> &keepGoing);
    ReadResult read();

private:
    using Dest = reader::Dest;
    using State = reader::State;
    using CharState = reader::CharState;
    using ParaState = reader::ParaState;
    using Tab = reader::Tab;

    struct Pict {
        QByteArray header;
        QByteArray data;
        QByteArray kind;
        int picw = 0, pich = 0, goalw = 0, goalh = 0, scalex = 100, scaley = 100;
        int nibble = -1;
    };

    void damage(const char *what);
    const char *controlSequence(const char *p);
    const char *controlWord(const char *p);
    const char *skipGroup(const char *p, bool closesState);
    const char *plainText(const char *p);
    const char *pictHex(const char *p);
    void handleWord(int keyword, bool hasParam, int param, const char *start, const char *end);
    void pictWord(int keyword, int param, bool starred, bool atGroupStart, const char *start, const char *end);
    bool textWord(int keyword, int param, Dest dest);
    void charWord(State &st, int keyword, bool hasParam, int param);
    void paragraphWord(State &st, int keyword, bool hasParam, int param);
    void documentWord(State &st, int keyword, bool hasParam, int param);
    void destinationWord(State &st, int keyword, bool atGroupStart);
    void handleSymbol(char c);
    void openGroup(const char *brace);
    void closeGroup(const char *end);
    void keepRaw(const char *begin, const char *end, Dest parent, int uc);
    void byteChar(unsigned char b);
    void put(char32_t c, bool byNumber = false);
    void flushLead();
    void finishFont();
    void finishColor();
    void finishPict();
    void showPict(std::unique_ptr<Pict> pict, bool fromKept);
    bool showKeptPicture(const char *begin, const char *end);
    CodePage *codePage(int number);
    CodePage *codePageForFont(int font);
    int addTab(int set, Tab tab);
    void noteUnkept(const QString &what);

    const State &cur() const { return m_groups.cur(); }
    State &top() { return m_groups.top(); }

    const QByteArray &m_bytes;
    QTextDocument *m_doc;
    QTextCursor m_cursor;
    const char *m_begin = nullptr;
    const char *m_end = nullptr;
    const char *m_scan = nullptr; // the control word being read
    ReadResult m_result;

    reader::GroupStack m_groups;
    bool m_rootClosed = false;
    bool m_groupJustOpened = false;
    bool m_starNext = false;
    bool m_lastWasStar = false;
    int m_skip = 0;                    // characters still to skip after \uN
    unsigned char m_lead = 0;          // pending lead byte of a double-byte character
    const char *m_skipStart = nullptr; // opening brace of the group being skipped

    reader::DocumentTables m_docTables;
    int m_ansiCp = 1252;
    std::vector<std::unique_ptr<CodePage>> m_codePages;
    int m_fontCharset = -1;
    bool m_fontActive = false;
    int m_fontId = 0;
    int m_fontCodePage = 0;
    QString m_fontName;
    bool m_colorSet = false;
    int m_red = 0, m_green = 0, m_blue = 0;
    int m_overrideLs = -1, m_overrideList = 0;            // -1: no \ls yet
    QHash<int, std::pair<CharState, ParaState>> m_styles; // paragraph styles; char styles at -1-N
    QHash<quint64, int> m_tabChildren;
    unsigned char m_tabType = 0;

    // Fields, pictures and groups kept as they stood.
    std::unique_ptr<Pict> m_pict;
    int m_pictures = 0;
    int m_footnotes = 0;
    QByteArray m_prologue;
    bool m_paragraphSeen = false; // a \pard in the body: later words and groups are not the prologue's
    QStringList m_unkept;
    // Grows with every change to state that outlives the group it is made in (code pages,
    // the file's tables and styles, row definitions, a tab's type): a group that made one
    // would make it again elsewhere when written back where it is kept.
    qint64 m_sharedEvents = 0;

    reader::TableBuilder m_tableBuilder;
    reader::ParagraphBuilder m_paras;
};

} // namespace rtf
