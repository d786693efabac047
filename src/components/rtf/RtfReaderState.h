#pragma once

#include "CodePage.h"
#include "RtfCharFormat.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <Qt>

#include <vector>

// What the parts of the RTF reader share: the state of a group, and the tables the file
// defines before its text (fonts, colours, lists, tab stops, fields).
namespace rtf::reader {

constexpr qsizetype FlushChars = 1 << 20;
constexpr int MaxTwips = 1 << 22;
constexpr double TwipsPerPixel = 15.0;

inline double px(int twips) { return twips / TwipsPerPixel; }

enum class Dest : unsigned char {
    Body,
    Skip,
    FontTable,
    ColorTable,
    StyleSheet,
    ListTable,
    ListOverrideTable,
    Pn,
    ListText,
    Upr,
    UprAlt,
    FldInst,
    Pict,
    Drop
};
// A \pn paragraph: bulleted, numbered, or (Cont) going on with the list's text unnumbered.
enum class Pn : unsigned char { None, Bullet, Numbered, Cont };

using CharState = CharProps;

struct ParaState {
    Qt::Alignment align = Qt::AlignLeft;
    int ls = -1;                                        // \lsN, -1 none
    int li = 0, ri = 0, fi = 0, sb = 0, sa = 0, sl = 0; // twips
    int tabs = 0;                                       // index of the tab-stop set, 0 none
    short itap = 0;
    unsigned char ilvl = 0;
    signed char pnStyle = 0; // QTextListFormat::Style of a \pn number, 0 decimal
    Pn pn = Pn::None;
    bool slmult = false;
    bool intbl = false;
    bool pageBreakBefore = false;
    unsigned char given = 0;  // 1: \li given, 2: \fi given (a list paragraph's own indents)
    short style = 0;          // \sN
    signed char outline = -1; // \outlinelevelN, -1 none
    bool operator==(const ParaState &) const = default;
};

size_t qHash(const ParaState &p, size_t seed = 0);

struct State {
    CharState ch;
    ParaState para;
    CodePage *cp = nullptr;
    const char *groupStart = nullptr; // the group's opening brace
    int uc = 1;
    int fieldIndex = 0;
    int style = -1; // in the style sheet: the style this group defines
    Dest dest = Dest::Body;
    Dest uprOuter = Dest::Body;
    unsigned char uprChildren = 0;
    bool keepRaw = false;   // written back as it stood when it closes
    bool nestProps = false; // inside \nesttableprops
    bool charStyle = false;
};

struct FontEntry {
    QString name;
    int codePage = 0; // 0: the document's ANSI code page; -1: \fcharset0
    int charset = -1; // as the file gave it, -1 none
};

struct ListDef {
    int id = 0;
    std::vector<int> levels; // \levelnfc of each level; 23 is a bullet
};

struct Tab {
    int position;
    unsigned char type; // 0 left, 1 centre, 2 right, 3 decimal
};

struct Field {
    QString instruction;
    bool hasResult = false;
    qint64 bodyEvents = 0;            // the body's events when the field began
    qint64 sharedEvents = 0;          // the reader's changes to state beyond a group, then
    qsizetype keptBefore[2] = {0, 0}; // the sizes of the groups kept before the body and in it, then
    int outer = 0;                    // the outermost field whose result holds this one, 0 none
};

// The file's tables, filled by their destinations and read by the builders.
struct DocumentTables {
    int deff = 0;
    QHash<int, FontEntry> fonts;
    QList<int> fontOrder;
    std::vector<QColor> colors;
    std::vector<ListDef> lists;
    QHash<int, int> listIndex; // \listid to lists index, rebuilt when stale
    bool listIndexStale = true;
    QHash<int, int> overrides; // \ls to \listid
    std::vector<std::vector<Tab>> tabSets{1};
    std::vector<Field> fields;
};

} // namespace rtf::reader
