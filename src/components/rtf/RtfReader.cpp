#include "RtfReader.h"

#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <QVariantList>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace rtf {

namespace {

enum Keyword {
    KwUnknown,
    // text
    KwPar, KwLine, KwTab, KwCell, KwNestcell, KwRow, KwNestrow, KwPage, KwSect, KwU, KwBin,
    KwEmdash, KwEndash, KwEmspace, KwEnspace, KwQmspace, KwBullet, KwLquote, KwRquote,
    KwLdblquote, KwRdblquote, KwZwj, KwZwnj, KwLtrmark, KwRtlmark, KwChftn, KwRtfWord,
    // character formats
    KwPlain, KwF, KwFs, KwB, KwI, KwUl, KwUlnone, KwStrike, KwCf, KwHighlight, KwCb, KwChcbpat,
    KwSuper, KwSub, KwNosupersub, KwUp, KwDn, KwV, KwDeleted, KwCs, KwCaps, KwScaps,
    KwParaBorder, KwParaShading, KwCols,
    // paragraph formats
    KwPard, KwQl, KwQr, KwQc, KwQj, KwLs, KwIlvl, KwPnlvlblt, KwPnlvlbody, KwPnNumbered,
    KwPndec, KwPnucltr, KwPnlcltr, KwPnucrm, KwPnlcrm, KwUc, KwLi, KwRi, KwFi, KwSb, KwSa,
    KwSl, KwSlmult, KwTx, KwTqr, KwTqc, KwTqdec, KwPagebb, KwS, KwIntbl, KwItap, KwOutlinelevel,
    // tables
    KwTrowd, KwCellx, KwClmgf, KwClmrg, KwClvmgf, KwClvmrg, KwClcbpat, KwClbrdr, KwTrbrdr,
    KwBrdrnone, KwBrdrstyle, KwTrleft, KwBrdrw, KwBrdrcf, KwClpad, KwTrpadd, KwTrgaph,
    // pictures
    KwPictKind, KwPicw, KwPich, KwPicwgoal, KwPichgoal, KwPicscalex, KwPicscaley,
    // document
    KwAnsicpg, KwAnsi, KwMac, KwPc, KwPca, KwDeff, KwFcharset, KwCpg, KwRed, KwGreen, KwBlue,
    KwList, KwListlevel, KwLevelnfc, KwListid, KwListoverride,
    // destinations
    KwFirstDestination,
    KwFonttbl = KwFirstDestination, KwColortbl, KwStylesheet, KwListtable,
    KwListoverridetable, KwPn, KwListtext, KwUpr, KwUd, KwField, KwFldinst, KwFldrslt, KwPict,
    KwShppict, KwNesttableprops, KwDrop, KwSkip,
};

const std::unordered_map<std::string_view, int> &keywords()
{
    static const std::unordered_map<std::string_view, int> table = [] {
        std::unordered_map<std::string_view, int> t = {
            {"par", KwPar}, {"line", KwLine}, {"tab", KwTab}, {"cell", KwCell},
            {"nestcell", KwNestcell}, {"row", KwRow}, {"nestrow", KwNestrow}, {"page", KwPage},
            {"sect", KwSect}, {"u", KwU}, {"bin", KwBin}, {"emdash", KwEmdash},
            {"endash", KwEndash}, {"emspace", KwEmspace}, {"enspace", KwEnspace},
            {"qmspace", KwQmspace}, {"bullet", KwBullet}, {"lquote", KwLquote},
            {"rquote", KwRquote}, {"ldblquote", KwLdblquote}, {"rdblquote", KwRdblquote},
            {"zwj", KwZwj}, {"zwnj", KwZwnj}, {"ltrmark", KwLtrmark}, {"rtlmark", KwRtlmark},
            {"chftn", KwChftn}, {"rtf", KwRtfWord},
            {"plain", KwPlain}, {"f", KwF}, {"fs", KwFs}, {"b", KwB}, {"i", KwI},
            {"ul", KwUl}, {"uld", KwUl}, {"uldash", KwUl}, {"uldashd", KwUl},
            {"uldashdd", KwUl}, {"uldb", KwUl}, {"ulhwave", KwUl}, {"ulldash", KwUl},
            {"ulth", KwUl}, {"ulthd", KwUl}, {"ulthdash", KwUl}, {"ulthdashd", KwUl},
            {"ulthdashdd", KwUl}, {"ulthldash", KwUl}, {"ululdbwave", KwUl}, {"ulw", KwUl},
            {"ulwave", KwUl}, {"ulnone", KwUlnone}, {"strike", KwStrike},
            {"striked", KwStrike}, {"cf", KwCf}, {"highlight", KwHighlight}, {"cb", KwCb},
            {"chcbpat", KwChcbpat}, {"super", KwSuper}, {"sub", KwSub},
            {"nosupersub", KwNosupersub}, {"up", KwUp}, {"dn", KwDn}, {"v", KwV},
            {"deleted", KwDeleted}, {"cs", KwCs}, {"caps", KwCaps}, {"scaps", KwScaps},
            {"brdrt", KwParaBorder}, {"brdrb", KwParaBorder}, {"brdrl", KwParaBorder},
            {"brdrr", KwParaBorder}, {"box", KwParaBorder}, {"brdrbtw", KwParaBorder},
            {"cbpat", KwParaShading}, {"cols", KwCols},
            {"pard", KwPard}, {"ql", KwQl}, {"qr", KwQr}, {"qc", KwQc}, {"qj", KwQj},
            {"qd", KwQj}, {"ls", KwLs}, {"ilvl", KwIlvl}, {"pnlvlblt", KwPnlvlblt},
            {"pnlvlbody", KwPnlvlbody}, {"pnlvlcont", KwPnNumbered}, {"pnlvl", KwPnNumbered},
            {"pndec", KwPndec}, {"pnucltr", KwPnucltr}, {"pnlcltr", KwPnlcltr},
            {"pnucrm", KwPnucrm}, {"pnlcrm", KwPnlcrm}, {"uc", KwUc}, {"li", KwLi},
            {"lin", KwLi}, {"ri", KwRi}, {"rin", KwRi}, {"fi", KwFi}, {"sb", KwSb},
            {"sa", KwSa}, {"sl", KwSl}, {"slmult", KwSlmult}, {"tx", KwTx}, {"tb", KwTx},
            {"tqr", KwTqr}, {"tqc", KwTqc}, {"tqdec", KwTqdec}, {"pagebb", KwPagebb},
            {"s", KwS}, {"intbl", KwIntbl}, {"itap", KwItap}, {"outlinelevel", KwOutlinelevel},
            {"trowd", KwTrowd}, {"cellx", KwCellx}, {"clmgf", KwClmgf}, {"clmrg", KwClmrg},
            {"clvmgf", KwClvmgf}, {"clvmrg", KwClvmrg}, {"clcbpat", KwClcbpat},
            {"clbrdrt", KwClbrdr}, {"clbrdrl", KwClbrdr}, {"clbrdrb", KwClbrdr},
            {"clbrdrr", KwClbrdr}, {"trbrdrt", KwTrbrdr}, {"trbrdrl", KwTrbrdr},
            {"trbrdrb", KwTrbrdr}, {"trbrdrr", KwTrbrdr}, {"trbrdrh", KwTrbrdr},
            {"trbrdrv", KwTrbrdr}, {"brdrnone", KwBrdrnone}, {"brdrnil", KwBrdrnone},
            {"brdrs", KwBrdrstyle}, {"brdrth", KwBrdrstyle}, {"brdrdb", KwBrdrstyle},
            {"brdrdot", KwBrdrstyle}, {"brdrdash", KwBrdrstyle}, {"brdrsh", KwBrdrstyle},
            {"brdrhair", KwBrdrstyle}, {"brdrinset", KwBrdrstyle}, {"brdroutset", KwBrdrstyle},
            {"brdrtriple", KwBrdrstyle}, {"brdrengrave", KwBrdrstyle}, {"trleft", KwTrleft},
            {"brdrdashsm", KwBrdrstyle}, {"brdrdashd", KwBrdrstyle}, {"brdrdashdd", KwBrdrstyle},
            {"brdremboss", KwBrdrstyle}, {"brdrw", KwBrdrw}, {"brdrcf", KwBrdrcf},
            {"clpadl", KwClpad}, {"clpadt", KwClpad}, {"clpadb", KwClpad}, {"clpadr", KwClpad},
            {"trpaddl", KwTrpadd}, {"trpaddt", KwTrpadd}, {"trpaddb", KwTrpadd},
            {"trpaddr", KwTrpadd}, {"trgaph", KwTrgaph},
            {"pngblip", KwPictKind}, {"jpegblip", KwPictKind}, {"emfblip", KwPictKind},
            {"wmetafile", KwPictKind}, {"macpict", KwPictKind}, {"dibitmap", KwPictKind},
            {"wbitmap", KwPictKind}, {"pmmetafile", KwPictKind}, {"picw", KwPicw},
            {"pich", KwPich}, {"picwgoal", KwPicwgoal}, {"pichgoal", KwPichgoal},
            {"picscalex", KwPicscalex}, {"picscaley", KwPicscaley},
            {"ansicpg", KwAnsicpg}, {"ansi", KwAnsi}, {"mac", KwMac}, {"pc", KwPc},
            {"pca", KwPca}, {"deff", KwDeff}, {"fcharset", KwFcharset}, {"cpg", KwCpg},
            {"red", KwRed}, {"green", KwGreen}, {"blue", KwBlue}, {"list", KwList},
            {"listlevel", KwListlevel}, {"levelnfc", KwLevelnfc}, {"levelnfcn", KwLevelnfc},
            {"listid", KwListid}, {"listoverride", KwListoverride},
            {"fonttbl", KwFonttbl}, {"colortbl", KwColortbl}, {"stylesheet", KwStylesheet},
            {"listtable", KwListtable}, {"listoverridetable", KwListoverridetable},
            {"pn", KwPn}, {"listtext", KwListtext}, {"pntext", KwListtext}, {"upr", KwUpr},
            {"ud", KwUd}, {"field", KwField}, {"fldinst", KwFldinst}, {"fldrslt", KwFldrslt},
            {"pict", KwPict}, {"shppict", KwShppict}, {"nesttableprops", KwNesttableprops},
        };
        // Fallbacks and tables the writer makes anew: dropped without a trace.
        static const char *const dropped[] = {
            "nonshppict", "nonesttables", "rsidtbl", "generator", "listpicture", "pntxta",
            "pntxtb", "levelnumbers", "leveltext", "listname",
        };
        for (const char *name : dropped)
            t.emplace(name, KwDrop);
        // Destinations whose contents are never text of the document, skipped whole even
        // when a writer leaves out their \* mark, and kept to be written back.
        static const char *const skipped[] = {
            "aftncn", "aftnsep", "aftnsepc", "annotation", "atnauthor", "atnid", "atnref",
            "atrfend", "atrfstart", "author", "background", "bkmkend", "bkmkstart",
            "blipuid", "buptim", "category", "colorschememapping", "comment", "company",
            "creatim", "datafield", "datastore", "defchp", "defpap", "do", "doccomm",
            "docvar", "falt", "fchars", "ffname", "filetbl", "footer", "footerf", "footerl",
            "footerr", "footnote", "formfield", "ftncn", "ftnsep", "ftnsepc", "header",
            "headerf", "headerl", "headerr", "hlinkbase", "info", "keywords", "latentstyles",
            "lchars", "manager", "mmathPr", "object", "objdata", "objclass", "objname",
            "operator", "panose", "passwordhash", "pgdsctbl", "printim", "private",
            "protusertbl", "result", "revtbl", "revtim", "shp", "shpinst", "shprslt", "shptxt",
            "sp", "subject", "tc", "template", "themedata", "title", "txe", "userprops",
            "wgrffmtfilter", "xe", "xmlnstbl", "xmlopen",
        };
        for (const char *name : skipped)
            t.emplace(name, KwSkip);
        return t;
    }();
    return table;
}

// The keyword table above as an open-addressed array with a cheap hash: a control word is
// looked up for every word of the file, and most words are two to eight letters.
class KeywordIndex
{
public:
    KeywordIndex()
    {
        for (const auto &[name, keyword] : keywords()) {
            size_t i = hash(name) & Mask;
            while (m_slots[i].name)
                i = (i + 1) & Mask;
            m_slots[i] = Slot{name.data(), static_cast<unsigned char>(name.size()), keyword};
        }
    }
    int find(std::string_view word) const
    {
        for (size_t i = hash(word) & Mask;; i = (i + 1) & Mask) {
            const Slot &s = m_slots[i];
            if (!s.name)
                return KwUnknown;
            if (s.length == word.size() && std::memcmp(s.name, word.data(), word.size()) == 0)
                return s.keyword;
        }
    }

private:
    static constexpr size_t Size = 2048; // a power of two, well above the table's size
    static constexpr size_t Mask = Size - 1;
    struct Slot
    {
        const char *name = nullptr;
        unsigned char length = 0;
        int keyword = 0;
    };
    static size_t hash(std::string_view w)
    {
        quint32 h = 2166136261u;
        for (const char c : w)
            h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
        return h ^ (h >> 15);
    }
    std::array<Slot, Size> m_slots{};
};

const KeywordIndex &keywordIndex()
{
    static const KeywordIndex index;
    return index;
}

inline bool isLetter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

inline int hexValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A plain text byte that needs no decoding: printable ASCII other than the three specials.
inline bool isPlainAscii(unsigned char c)
{
    return c >= 0x20 && c < 0x7F && c != '\\' && c != '{' && c != '}';
}

constexpr qsizetype FlushChars = 1 << 20;
constexpr int MaxTwips = 1 << 22;
constexpr double TwipsPerPixel = 15.0;

inline double px(int twips)
{
    return twips / TwipsPerPixel;
}

// Word's names for one family in another charset ("Arial CE", "Times New Roman Cyr").
QString baseFamily(const QString &name)
{
    static const char *const suffixes[] = {" CE", " Cyr", " Greek", " Tur", " Baltic",
                                           " (Arabic)", " (Hebrew)", " (Vietnamese)"};
    for (const char *suffix : suffixes) {
        const QLatin1StringView s(suffix);
        if (name.size() > s.size() && name.endsWith(s))
            return name.left(name.size() - s.size());
    }
    return name;
}

QTextListFormat::Style styleForNfc(int nfc)
{
    switch (nfc) {
    case 1: return QTextListFormat::ListUpperRoman;
    case 2: return QTextListFormat::ListLowerRoman;
    case 3: return QTextListFormat::ListUpperAlpha;
    case 4: return QTextListFormat::ListLowerAlpha;
    case 23: return QTextListFormat::ListDisc;
    case 255: return QTextListFormat::ListStyleUndefined;
    default: return QTextListFormat::ListDecimal;
    }
}

// The last letter of the name of the control word from start to end ('t' of "\clbrdrt10 ").
char lastLetter(const char *start, const char *end)
{
    if (!start || end - start < 2)
        return 0;
    const char *p = start + 1;
    while (p < end && ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z')))
        ++p;
    return p[-1];
}

// The address a HYPERLINK instruction names: HYPERLINK "url" \l "anchor".
QString hyperlinkTarget(const QString &instruction)
{
    const QString in = instruction.trimmed();
    if (!in.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive))
        return QString();
    QString url, anchor;
    const QStringList parts = in.mid(9).split(QLatin1Char('"'));
    // Quoted strings are the odd parts; a switch before a quoted string names it.
    for (int i = 1; i < parts.size(); i += 2) {
        const QString before = parts.at(i - 1).trimmed();
        if (before.endsWith(QLatin1String("\\l")))
            anchor = parts.at(i);
        else if (url.isEmpty() && !before.startsWith(QLatin1Char('\\')))
            url = parts.at(i);
    }
    if (url.isEmpty() && parts.size() == 1)
        url = in.mid(9).trimmed().section(QLatin1Char(' '), 0, 0);
    if (!anchor.isEmpty())
        url += QLatin1Char('#') + anchor;
    return url;
}

} // namespace

size_t qHash(const RtfReader::CharState &ch, size_t seed)
{
    return qHashMulti(seed, ch.font, ch.halfPoints, ch.color, ch.background, ch.field,
                      (ch.bold ? 1 : 0) | (ch.italic ? 2 : 0) | (ch.underline ? 4 : 0)
                          | (ch.strike ? 8 : 0) | (ch.valign << 4) | (ch.bgKind << 6)
                          | (ch.footnoteMark ? 256 : 0) | (ch.caps << 9));
}

size_t qHash(const RtfReader::ParaState &p, size_t seed)
{
    return qHashMulti(seed, int(p.align), p.ls, p.li, p.ri, p.fi, p.sb, p.sa, p.sl, p.tabs, p.itap,
                      p.ilvl | (int(p.pnStyle) << 8) | (int(p.pn) << 16) | (p.slmult ? 1 << 20 : 0)
                          | (p.intbl ? 1 << 21 : 0) | (p.pageBreakBefore ? 1 << 22 : 0) | (int(p.given) << 23),
                      p.style, p.outline);
}

ReadResult readRtf(const QByteArray &bytes, QTextDocument *doc)
{
    if (!isRtf(bytes))
        return ReadResult{};
    RtfReader reader(bytes, doc);
    return reader.read();
}

RtfReader::RtfReader(const QByteArray &bytes, QTextDocument *doc)
    : m_bytes(bytes), m_doc(doc)
{
}

RtfReader::~RtfReader() = default;

void RtfReader::damage(const char *what)
{
    if (!m_result.damaged) {
        m_result.damaged = true;
        m_result.message = QString::fromLatin1(what);
    }
}

void RtfReader::noteUnkept(const QString &what)
{
    if (!m_unkept.contains(what))
        m_unkept.append(what);
}

// The state of the innermost group, made its own before it changes: a group that changes
// nothing shares its parent's entry, so deep nesting costs memory only where formats change.
RtfReader::State &RtfReader::top()
{
    Frame &f = m_stack.back();
    if (f.repeats == 0)
        return f.s;
    if (qsizetype(m_stack.size()) >= m_stackBudget) {
        // Deeper than the file's size can explain: the group's changes are not kept.
        m_scratch = f.s;
        return m_scratch;
    }
    --f.repeats;
    State copy = f.s;
    copy.keepRaw = false;
    copy.groupStart = nullptr;
    m_stack.push_back(Frame{copy, 0});
    return m_stack.back().s;
}

CodePage *RtfReader::codePage(int number)
{
    if (number <= 0)
        number = 1252;
    for (const auto &cp : m_codePages) {
        if (cp->number() == number)
            return cp.get();
    }
    // A hostile file could name thousands of code pages; a few dozen are all that exist.
    if (m_codePages.size() >= 64)
        return m_codePages.front().get();
    m_codePages.push_back(std::make_unique<CodePage>(number));
    return m_codePages.back().get();
}

CodePage *RtfReader::codePageForFont(int font)
{
    const auto it = m_fonts.constFind(font < 0 ? m_deff : font);
    int number = m_ansiCp;
    if (it != m_fonts.constEnd()) {
        if (it->codePage > 0)
            number = it->codePage;
        else if (it->codePage < 0 && CodePage::isDoubleBytePage(m_ansiCp))
            number = 1252; // \fcharset0 is Western, whatever double-byte page the file has
    }
    return codePage(number);
}

ReadResult RtfReader::read()
{
    m_result.isRtf = true;
    m_begin = m_bytes.constData();
    m_end = m_begin + m_bytes.size();
    m_stackBudget = std::max<qsizetype>(8192, m_bytes.size() * 2 / qsizetype(sizeof(Frame)));

    const bool undo = m_doc->isUndoRedoEnabled();
    m_doc->setUndoRedoEnabled(false);
    m_doc->clear();
    m_cursor = QTextCursor(m_doc);
    m_cursor.beginEditBlock();

    m_stack.reserve(64);
    State outside;
    outside.cp = codePage(1252);
    m_stack.push_back(Frame{outside, 0});

    const char *p = m_begin + m_bytes.indexOf('{');
    while (p < m_end && !m_rootClosed) {
        const Dest dest = cur().dest;
        if (dest == Dest::Skip || dest == Dest::Drop) {
            p = skipGroup(p, true);
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(*p);
        switch (c) {
        case '{':
            openGroup(p);
            ++p;
            break;
        case '}':
            ++p;
            closeGroup(p);
            break;
        case '\\':
            m_scan = p;
            p = controlSequence(p);
            break;
        case '\r':
        case '\n':
            ++p;
            break;
        default:
            m_groupJustOpened = false;
            m_starNext = false; // \* counts only right before the destination's word
            if (m_skip > 0) {
                --m_skip;
                ++p;
            } else if (dest == Dest::Pict) {
                p = pictHex(p);
            } else if (isPlainAscii(c) && !m_lead && dest == Dest::Body) {
                p = plainText(p);
            } else {
                ++p;
                if (c == '\t')
                    put(U'\t');
                else if (c >= 0x20 || m_lead)
                    byteChar(c);
            }
            break;
        }
    }
    if (!m_rootClosed) {
        damage("the file ends inside a group (truncated or unbalanced braces)");
    } else {
        // Like other readers, stop at the document's closing brace; say if more follows.
        while (p < m_end && (*p == ' ' || *p == '\r' || *p == '\n' || *p == '\t' || *p == '\0'))
            ++p;
        if (p < m_end)
            damage("content after the end of the document");
    }
    flushLead();
    if (!m_para.isEmpty() || !m_runs.empty() || m_blockStarted || !m_listText.isEmpty())
        endParagraph();
    ensureTableDepth(0);
    flushRun();

    m_cursor.endEditBlock();
    m_doc->setUndoRedoEnabled(undo);
    m_doc->setModified(false);

    // What a save needs to write the file's unshown parts back as they stood.
    QVariantList fonts;
    for (int number : std::as_const(m_fontOrder)) {
        const FontEntry &f = m_fonts[number];
        fonts.append(QVariant(QVariantList{number, f.name, f.charset}));
    }
    m_doc->setProperty(FontsProperty, fonts);
    QVariantList colors;
    for (const QColor &c : m_colors)
        colors.append(c);
    m_doc->setProperty(ColorsProperty, colors);
    m_doc->setProperty(DeffProperty, m_deff);
    m_doc->setProperty(PrologueProperty, m_prologue);
    m_doc->setProperty(EpilogueProperty, m_pendingRaw);
    m_doc->setProperty(UnkeptProperty, m_unkept);
    m_doc->setProperty(LongListsProperty, m_longLists);
    return m_result;
}

// A run of printable ASCII in the body: one format check, one append.
const char *RtfReader::plainText(const char *p)
{
    const char *q = p;
    while (q < m_end && isPlainAscii(static_cast<unsigned char>(*q)))
        ++q;
    if (m_pendingHigh || !m_pendingRaw.isEmpty())
        putBody(char16_t(static_cast<unsigned char>(*p++)));
    if (q > p) {
        const State &st = cur();
        if (m_runs.empty() || !(m_runs.back().ch == st.ch) || m_runs.back().image
            || m_runs.back().extra >= 0)
            m_runs.push_back(Run{st.ch, m_para.size()});
        m_para.append(QLatin1StringView(p, q - p));
        ++m_bodyEvents;
        if (st.ch.field > 0)
            markFieldResult(st.ch.field);
        m_afterPar = false;
        m_bodyStarted = true;
        if (m_para.size() > FlushChars)
            insertRuns();
    }
    return q;
}

// Hex digits of a picture's data.
const char *RtfReader::pictHex(const char *p)
{
    Pict &pict = *m_pict;
    while (p < m_end) {
        const unsigned char c = static_cast<unsigned char>(*p);
        const int v = hexValue(c);
        if (v >= 0) {
            if (pict.nibble < 0) {
                pict.nibble = v;
            } else {
                pict.data.append(char(pict.nibble * 16 + v));
                pict.nibble = -1;
            }
        } else if (c == '\\' || c == '{' || c == '}') {
            break;
        }
        ++p;
    }
    return p;
}

void RtfReader::openGroup(const char *brace)
{
    m_skip = 0;
    flushLead();
    m_starNext = false;
    m_groupJustOpened = true;
    ++m_depth;
    m_skipStart = brace;
    const Dest parentDest = cur().dest;
    if (qsizetype(m_stack.size()) >= m_stackBudget) {
        damage("groups nested too deep");
    } else if (parentDest == Dest::Upr || parentDest == Dest::StyleSheet) {
        State child = cur();
        child.groupStart = brace;
        child.keepRaw = false;
        if (child.dest == Dest::Upr) {
            // {\upr{ansi text}{\*\ud{unicode text}}}: only the Unicode alternative is read.
            child.dest = top().uprChildren++ == 0 ? Dest::Drop : Dest::UprAlt;
        } else {
            child.ch = CharState{};
            child.para = ParaState{};
            child.style = 0;
            child.charStyle = false;
        }
        m_stack.push_back(Frame{child, 0});
        return;
    }
    // A group that changes nothing yet shares its parent's state; the start of the group
    // is needed only when it turns into a destination, which splits it off (top()).
    m_stack.back().repeats++;
}

void RtfReader::closeGroup(const char *end)
{
    m_skip = 0;
    flushLead();
    m_starNext = false;
    m_groupJustOpened = false;
    if (m_depth <= 0) {
        damage("unbalanced closing brace");
        return;
    }
    --m_depth;
    if (m_stack.back().repeats > 0) {
        m_stack.back().repeats--;
        m_rootClosed = m_depth == 0;
        return;
    }
    const State closed = m_stack.back().s;
    m_stack.pop_back();
    if (m_depth == 0) {
        // The document's own group closed: its final formats apply to a last paragraph
        // without \par, and nothing after the brace belongs to the document.
        m_stack.back().s.para = closed.para;
        m_stack.back().s.ch = closed.ch;
        m_rootClosed = true;
    }
    const Dest parentDest = cur().dest;
    const int parentField = cur().fieldIndex;
    switch (closed.dest) {
    case Dest::FontTable:
        if (m_fontActive)
            finishFont();
        break;
    case Dest::ColorTable:
        if (parentDest != Dest::ColorTable && m_colorSet)
            finishColor();
        break;
    case Dest::Pn:
        // The \pn group describes the paragraph it sits in.
        if (parentDest != Dest::Pn) {
            State &p = top();
            p.para.pn = closed.para.pn;
            p.para.pnStyle = closed.para.pnStyle;
        }
        break;
    case Dest::Pict:
        if (parentDest != Dest::Pict)
            finishPict();
        break;
    default:
        break;
    }
    if (parentDest == Dest::StyleSheet && closed.dest == Dest::StyleSheet && closed.style >= 0)
        m_styles.insert(closed.charStyle ? -1 - closed.style : closed.style,
                        {closed.ch, closed.para});
    if (closed.fieldIndex > 0 && closed.fieldIndex != parentField) {
        // A field without a result (a page number, a date to fill in) shows nothing: it
        // is kept as it stood.
        const Field &field = m_fields[closed.fieldIndex - 1];
        if (!field.hasResult && field.bodyEvents == m_bodyEvents && closed.groupStart)
            keepRaw(closed.groupStart, end, parentDest);
    }
    if (closed.keepRaw && closed.groupStart)
        keepRaw(closed.groupStart, end, parentDest);
}

// Text of a field's result: the field and the one whose result holds it have a result.
void RtfReader::markFieldResult(int field)
{
    Field &f = m_fields[field - 1];
    f.hasResult = true;
    if (f.outer > 0)
        m_fields[f.outer - 1].hasResult = true;
}

// A group the reader does not show, kept to be written back where it stood.
void RtfReader::keepRaw(const char *begin, const char *end, Dest parent)
{
    if (parent == Dest::Pict && m_pict) {
        m_pict->header.append(begin, end - begin);
        return;
    }
    if (parent != Dest::Body)
        return;
    if (!m_bodyStarted && m_depth <= 1 && m_tables.empty())
        m_prologue.append(begin, end - begin);
    else
        m_pendingRaw.append(begin, end - begin);
}

// Inside a destination that is skipped whole: count braces, step over escapes and the raw
// bytes of \binN, until the brace that closes it.
const char *RtfReader::skipGroup(const char *p, bool closesState)
{
    int depth = 0;
    while (p < m_end) {
        const char c = *p++;
        if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (depth == 0) {
                if (closesState)
                    closeGroup(p);
                return p;
            }
            --depth;
        } else if (c == '\\' && p < m_end) {
            if (!isLetter(static_cast<unsigned char>(*p))) {
                ++p;
                continue;
            }
            const char *name = p;
            while (p < m_end && isLetter(static_cast<unsigned char>(*p)))
                ++p;
            const bool bin = p - name == 3 && std::memcmp(name, "bin", 3) == 0;
            bool negative = false;
            if (p < m_end && *p == '-') {
                negative = true;
                ++p;
            }
            qint64 n = 0;
            while (p < m_end && *p >= '0' && *p <= '9') {
                if (n < (qint64(1) << 40))
                    n = n * 10 + (*p - '0');
                ++p;
            }
            if (p < m_end && *p == ' ')
                ++p;
            if (bin && !negative && n > 0) {
                if (n > m_end - p) {
                    damage("\\bin runs past the end of the file");
                    p = m_end;
                } else {
                    p += n;
                }
            }
        }
    }
    return p;
}

const char *RtfReader::controlSequence(const char *p)
{
    const char *start = p;
    ++p; // the backslash
    if (p >= m_end) {
        damage("backslash at the end of the file");
        return p;
    }
    const unsigned char c = static_cast<unsigned char>(*p);
    if (isLetter(c))
        return controlWord(p);
    ++p;
    m_lastWasStar = false;
    if (c == '\'') {
        m_groupJustOpened = false;
        m_starNext = false;
        const int hi = p < m_end ? hexValue(static_cast<unsigned char>(*p)) : -1;
        const int lo = p + 1 < m_end ? hexValue(static_cast<unsigned char>(p[1])) : -1;
        if (hi < 0 || lo < 0) {
            damage("bad \\' escape");
            if (hi >= 0)
                ++p;
            return p;
        }
        p += 2;
        if (m_skip > 0) {
            --m_skip;
            return p;
        }
        if (cur().dest == Dest::Pict) {
            m_pict->header.append(start, p - start);
            return p;
        }
        byteChar(static_cast<unsigned char>(hi * 16 + lo));
        return p;
    }
    if (m_skip > 0) {
        --m_skip;
        return p;
    }
    handleSymbol(char(c));
    return p;
}

const char *RtfReader::controlWord(const char *p)
{
    const char *start = p - 1;
    const char *name = p;
    while (p < m_end && isLetter(static_cast<unsigned char>(*p)))
        ++p;
    const std::string_view word(name, std::min<qsizetype>(p - name, 32));
    bool hasParam = false;
    bool negative = false;
    qint64 value = 0;
    if (p < m_end && *p == '-' && p + 1 < m_end && p[1] >= '0' && p[1] <= '9') {
        negative = true;
        ++p;
    }
    while (p < m_end && *p >= '0' && *p <= '9') {
        hasParam = true;
        if (value < (qint64(1) << 40))
            value = value * 10 + (*p - '0');
        ++p;
    }
    if (p < m_end && *p == ' ')
        ++p;
    value = std::clamp<qint64>(negative ? -value : value, INT_MIN, INT_MAX);

    const int keyword = keywordIndex().find(word);

    if (keyword == KwBin) {
        // Raw bytes: never text; in a picture, its data.
        m_groupJustOpened = false;
        if (hasParam && value > 0) {
            const qint64 n = std::min<qint64>(value, m_end - p);
            if (value > m_end - p)
                damage("\\bin runs past the end of the file");
            if (cur().dest == Dest::Pict)
                m_pict->data.append(p, qsizetype(n));
            p += n;
        }
        if (m_skip > 0)
            --m_skip;
        return p;
    }
    if (m_skip > 0) {
        --m_skip;
        return p;
    }
    handleWord(keyword, hasParam, int(value), start, p);
    return p;
}

void RtfReader::handleSymbol(char c)
{
    if (c == '*') {
        // \* marks a destination only right after the group's opening brace.
        m_starNext = m_groupJustOpened;
        m_lastWasStar = true;
        return;
    }
    m_groupJustOpened = false;
    m_starNext = false;
    switch (c) {
    case '\\':
    case '{':
    case '}':
        put(char32_t(c));
        break;
    case '~':
        put(0x00A0);
        break;
    case '_':
        put(0x2011);
        break;
    case '-':
        put(0x00AD);
        break;
    case '\r':
    case '\n':
        // A backslash before a line break is a paragraph break.
        handleWord(KwPar, false, 0, nullptr, nullptr);
        return;
    case '\t':
        put(U'\t');
        break;
    default:
        break;
    }
}

void RtfReader::handleWord(int keyword, bool hasParam, int param, const char *start,
                           const char *end)
{
    const bool starred = m_starNext;
    const bool atGroupStart = m_groupJustOpened;
    m_starNext = false;
    m_groupJustOpened = false;
    const Dest dest = cur().dest;
    const bool on = !hasParam || param != 0;

    if (dest == Dest::Pict) {
        // A picture's own control words are kept as they stood, for writing it back.
        if (starred || keyword == KwSkip || keyword == KwDrop) {
            State &st = top();
            st.dest = Dest::Skip;
            st.keepRaw = atGroupStart;
            st.groupStart = atGroupStart ? m_skipStart : nullptr;
            return;
        }
        if (start)
            m_pict->header.append(start, end - start);
        switch (keyword) {
        case KwPictKind:
            m_pict->kind = QByteArray(start + 1, end - start - 1).trimmed();
            while (!m_pict->kind.isEmpty() && (std::isdigit(uchar(m_pict->kind.back()))
                                               || m_pict->kind.back() == '-'))
                m_pict->kind.chop(1);
            break;
        case KwPicw: m_pict->picw = param; break;
        case KwPich: m_pict->pich = param; break;
        case KwPicwgoal: m_pict->goalw = param; break;
        case KwPichgoal: m_pict->goalh = param; break;
        case KwPicscalex: m_pict->scalex = param > 0 ? param : 100; break;
        case KwPicscaley: m_pict->scaley = param > 0 ? param : 100; break;
        default:
            break;
        }
        return;
    }

    if (starred) {
        // An ignorable destination: read the ones this reader knows, keep the rest.
        const bool styleDef = dest == Dest::StyleSheet && keyword == KwCs;
        if (!styleDef && (keyword < KwFirstDestination || keyword == KwSkip)) {
            State &st = top();
            st.dest = Dest::Skip;
            st.keepRaw = true;
            st.groupStart = m_skipStart;
            return;
        }
    }
    flushLead();
    if (dest == Dest::Body && !m_bodyStarted && !m_paragraphSeen && start && keyword == KwUnknown && m_depth == 1) {
        // Document and section settings before the text (paper size, margins, ...).
        m_prologue.append(start, end - start);
        return;
    }

    switch (keyword) {
    case KwPar:
        if (dest == Dest::Body) {
            endParagraph();
            m_afterPar = true;
        }
        return;
    case KwCell:
    case KwNestcell:
        if (dest == Dest::Body)
            cellEnd(keyword == KwCell ? 1 : std::max<int>(2, cur().para.itap));
        return;
    case KwRow:
        if (dest == Dest::Body)
            rowEnd(1);
        return;
    case KwNestrow:
        if (dest == Dest::Body)
            rowEnd(std::max<int>(2, cur().para.itap));
        return;
    case KwSect:
        if (dest == Dest::Body)
            noteUnkept(QStringLiteral("section breaks"));
        [[fallthrough]];
    case KwPage:
        if (dest == Dest::Body)
            pageBreak();
        return;
    case KwLine: put(0x2028); return;
    case KwTab: put(U'\t'); return;
    case KwEmdash: put(0x2014); return;
    case KwEndash: put(0x2013); return;
    case KwEmspace: put(0x2003); return;
    case KwEnspace: put(0x2002); return;
    case KwQmspace: put(0x2005); return;
    case KwBullet: put(0x2022); return;
    case KwLquote: put(0x2018); return;
    case KwRquote: put(0x2019); return;
    case KwLdblquote: put(0x201C); return;
    case KwRdblquote: put(0x201D); return;
    case KwZwj: put(0x200D); return;
    case KwZwnj: put(0x200C); return;
    case KwLtrmark: put(0x200E); return;
    case KwRtlmark: put(0x200F); return;
    case KwChftn:
        if (dest == Dest::Body) {
            // The number of a footnote in the text: shown as the footnote's number, written
            // back as \chftn (the footnote itself is kept as it stood, next to it).
            State &st = top();
            const bool was = st.ch.footnoteMark;
            st.ch.footnoteMark = true;
            for (const QChar c : QString::number(++m_footnotes))
                putBody(c.unicode());
            top().ch.footnoteMark = was;
        }
        return;
    case KwRtfWord:
        return;
    case KwU: {
        int v = param;
        if (v < 0)
            v += 65536;
        put(v >= 0 && v <= 0xFFFF ? char32_t(v) : char32_t(0xFFFD), true);
        m_skip = cur().uc;
        return;
    }
    default:
        break;
    }

    if (keyword == KwUnknown)
        return;
    State &st = top();
    switch (keyword) {
    case KwUc:
        st.uc = std::clamp(hasParam ? param : 1, 0, 16);
        break;

    case KwPlain:
        st.ch = CharState{.field = st.ch.field};
        st.cp = codePageForFont(-1);
        break;
    case KwF:
        if (st.dest == Dest::FontTable) {
            if (m_fontActive)
                finishFont();
            m_fontActive = true;
            m_fontId = param;
            m_fontCodePage = 0;
            m_fontName.clear();
            m_fontCharset = -1;
            st.cp = codePage(m_ansiCp);
        } else if (hasParam) {
            st.ch.font = param;
            st.cp = codePageForFont(param);
        }
        break;
    case KwFcharset:
    case KwCpg:
        if (st.dest == Dest::FontTable && m_fontActive) {
            int number = keyword == KwCpg ? param : CodePage::forCharset(param);
            if (keyword == KwFcharset) {
                m_fontCharset = std::clamp(param, 0, 255);
                if (param == 0)
                    number = -1;
            }
            if (number != 0 || keyword == KwFcharset) {
                m_fontCodePage = number;
                st.cp = codePage(number > 0 ? number
                                 : number < 0 && CodePage::isDoubleBytePage(m_ansiCp) ? 1252
                                                                                    : m_ansiCp);
            }
        }
        break;
    case KwFs:
        st.ch.halfPoints = short(hasParam && param > 0 ? std::min(param, 3276) : 24);
        break;
    case KwB: st.ch.bold = on; break;
    case KwI: st.ch.italic = on; break;
    case KwUl: st.ch.underline = on; break;
    case KwUlnone: st.ch.underline = false; break;
    case KwStrike: st.ch.strike = on; break;
    case KwCf: st.ch.color = std::max(param, 0); break;
    case KwHighlight:
        st.ch.background = std::max(param, 0);
        st.ch.bgKind = st.ch.background ? 1 : 0;
        break;
    case KwCb:
    case KwChcbpat:
        st.ch.background = std::max(param, 0);
        st.ch.bgKind = st.ch.background ? 2 : 0;
        break;
    case KwSuper: st.ch.valign = on ? 1 : 0; break;
    case KwSub: st.ch.valign = on ? 2 : 0; break;
    case KwNosupersub: st.ch.valign = 0; break;
    case KwUp: st.ch.valign = !hasParam || param > 0 ? 1 : 0; break;
    case KwDn: st.ch.valign = !hasParam || param > 0 ? 2 : 0; break;
    case KwV:
        if (on && st.dest == Dest::Body)
            noteUnkept(QStringLiteral("hidden text"));
        break;
    case KwCaps: st.ch.caps = on ? 1 : 0; break;
    case KwScaps: st.ch.caps = on ? 2 : 0; break;
    case KwParaBorder:
        m_borderTarget = 0;
        if (st.dest == Dest::Body)
            noteUnkept(QStringLiteral("paragraph borders"));
        break;
    case KwParaShading:
        if (st.dest == Dest::Body && param > 0)
            noteUnkept(QStringLiteral("paragraph shading"));
        break;
    case KwCols:
        if (param > 1)
            noteUnkept(QStringLiteral("text columns"));
        break;
    case KwDeleted:
        if (on && st.dest == Dest::Body)
            noteUnkept(QStringLiteral("tracked changes"));
        break;
    case KwCs:
        if (st.dest == Dest::StyleSheet) {
            st.style = std::max(param, 0);
            st.charStyle = true;
        } else if (const auto it = m_styles.constFind(-1 - param); it != m_styles.constEnd()) {
            const int field = st.ch.field;
            st.ch = it->first;
            st.ch.field = field;
            st.cp = codePageForFont(st.ch.font);
        }
        break;
    case KwS:
        if (st.dest == Dest::StyleSheet) {
            st.style = std::max(param, 0);
        } else if (const auto it = m_styles.constFind(std::max(param, 0));
                   it == m_styles.constEnd()) {
            st.para.style = short(std::clamp(param, 0, 32767));
        } else {
            // The style's formats, where the paragraph's own words do not repeat them.
            ParaState p = it->second;
            p.ls = st.para.ls;
            p.ilvl = st.para.ilvl;
            p.pn = st.para.pn;
            p.pnStyle = st.para.pnStyle;
            p.intbl = st.para.intbl;
            p.itap = st.para.itap;
            p.style = short(std::clamp(param, 0, 32767));
            st.para = p;
            const int field = st.ch.field;
            st.ch = it->first;
            st.ch.field = field;
            st.cp = codePageForFont(st.ch.font);
        }
        break;

    case KwPard:
        st.para = ParaState{};
        m_tabType = 0;
        // Words after the first \pard are the paragraph's, not the document's settings.
        m_paragraphSeen = m_paragraphSeen || st.dest == Dest::Body;
        break;
    case KwQl: st.para.align = Qt::AlignLeft; break;
    case KwQr: st.para.align = Qt::AlignRight; break;
    case KwQc: st.para.align = Qt::AlignHCenter; break;
    case KwQj: st.para.align = Qt::AlignJustify; break;
    // Lengths of at most 22 feet either way, so that they convert and negate safely.
    case KwLi:
        st.para.li = std::clamp(param, -MaxTwips, MaxTwips);
        st.para.given |= 1;
        break;
    case KwRi: st.para.ri = std::clamp(param, -MaxTwips, MaxTwips); break;
    case KwFi:
        st.para.fi = std::clamp(param, -MaxTwips, MaxTwips);
        st.para.given |= 2;
        break;
    case KwSb: st.para.sb = std::clamp(param, 0, MaxTwips); break;
    case KwSa: st.para.sa = std::clamp(param, 0, MaxTwips); break;
    case KwSl: st.para.sl = std::clamp(param, -MaxTwips, MaxTwips); break;
    case KwSlmult: st.para.slmult = on; break;
    case KwTqr: m_tabType = 2; break;
    case KwTqc: m_tabType = 1; break;
    case KwTqdec: m_tabType = 3; break;
    case KwTx:
        if (hasParam && param >= 0)
            st.para.tabs = addTab(st.para.tabs, Tab{std::min(param, MaxTwips), m_tabType});
        m_tabType = 0;
        break;
    case KwPagebb: st.para.pageBreakBefore = on; break;
    case KwOutlinelevel: st.para.outline = hasParam && param >= 0 && param <= 8 ? param : -1; break;
    case KwIntbl: st.para.intbl = on; break;
    case KwItap: st.para.itap = short(std::clamp(param, 0, 64)); break;
    case KwLs:
        if (st.dest == Dest::ListOverrideTable) {
            m_overrideLs = param;
            if (m_overrideList)
                m_overrides.insert(m_overrideLs, m_overrideList);
        } else {
            st.para.ls = std::clamp(param, 0, 1 << 20);
        }
        break;
    case KwIlvl: st.para.ilvl = (unsigned char)std::clamp(param, 0, 8); break;
    case KwPnlvlblt: st.para.pn = Pn::Bullet; break;
    case KwPnlvlbody:
    case KwPnNumbered: st.para.pn = Pn::Numbered; break;
    case KwPndec: st.para.pnStyle = 0; break;
    case KwPnucltr: st.para.pnStyle = (signed char)QTextListFormat::ListUpperAlpha; break;
    case KwPnlcltr: st.para.pnStyle = (signed char)QTextListFormat::ListLowerAlpha; break;
    case KwPnucrm: st.para.pnStyle = (signed char)QTextListFormat::ListUpperRoman; break;
    case KwPnlcrm: st.para.pnStyle = (signed char)QTextListFormat::ListLowerRoman; break;

    case KwTrowd: {
        RowDef &def = rowDef(st.nestProps ? std::max<int>(2, st.para.itap) : 1);
        def = RowDef{};
        m_borderTarget = 0;
        break;
    }
    case KwCellx: {
        RowDef &def = rowDef(st.nestProps ? std::max<int>(2, st.para.itap) : 1);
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
        CellDef &c = rowDef(st.nestProps ? std::max<int>(2, st.para.itap) : 1).pending;
        if (keyword == KwClmgf) c.hFirst = true;
        else if (keyword == KwClmrg) c.hMerged = true;
        else if (keyword == KwClvmgf) c.vFirst = true;
        else if (keyword == KwClvmrg) c.vMerged = true;
        else if (keyword == KwClcbpat) c.shading = std::max(param, 0);
        else {
            m_borderTarget = 1;
            const char side = lastLetter(start, end); // \clbrdrt, l, b, r
            m_borderSide = side == 'l' ? 1 : side == 'b' ? 2 : side == 'r' ? 3 : 0;
            c.sidesGiven = true;
            c.sides[m_borderSide] = Side{};
        }
        break;
    }
    case KwTrbrdr: m_borderTarget = 2; break;
    case KwBrdrw:
    case KwBrdrcf:
        if (m_borderTarget == 1) {
            Side &side = rowDef(st.nestProps ? std::max<int>(2, st.para.itap) : 1).pending.sides[m_borderSide];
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
        RowDef &def = rowDef(st.nestProps ? std::max<int>(2, st.para.itap) : 1);
        std::array<int, 4> &pad = keyword == KwClpad ? def.pending.pad : def.pad;
        const char side = lastLetter(start, end);
        pad[side == 'l' ? 0 : side == 't' ? 1 : side == 'b' ? 2 : 3] = std::clamp(param, 0, 31680);
        break;
    }
    case KwTrgaph: rowDef(st.nestProps ? std::max<int>(2, st.para.itap) : 1).gap = std::clamp(param, 0, 31680); break;
    case KwTrleft: rowDef(st.nestProps ? std::max<int>(2, st.para.itap) : 1).left = param; break;
    case KwBrdrstyle:
    case KwBrdrnone: {
        RowDef &def = rowDef(st.nestProps ? std::max<int>(2, st.para.itap) : 1);
        const bool present = keyword == KwBrdrstyle;
        if (m_borderTarget == 1) {
            def.pending.border = def.pending.border || present;
            // The word itself, without its backslash and any number.
            const char *w = start + 1;
            const char *e = w;
            while (e < end && *e >= 'a' && *e <= 'z')
                ++e;
            def.pending.sides[m_borderSide].word = present ? QByteArray(w, e - w) : QByteArray();
        }
        else if (m_borderTarget == 2)
            def.border = def.border || present;
        break;
    }

    case KwAnsicpg:
        if (hasParam && param > 0) {
            m_ansiCp = param;
            st.cp = codePageForFont(st.ch.font);
        }
        break;
    case KwAnsi: m_ansiCp = 1252; st.cp = codePage(1252); break;
    case KwMac: m_ansiCp = 10000; st.cp = codePage(10000); break;
    case KwPc: m_ansiCp = 437; st.cp = codePage(437); break;
    case KwPca: m_ansiCp = 850; st.cp = codePage(850); break;
    case KwDeff: m_deff = param; break;

    case KwRed: m_red = std::clamp(param, 0, 255); m_colorSet = true; break;
    case KwGreen: m_green = std::clamp(param, 0, 255); m_colorSet = true; break;
    case KwBlue: m_blue = std::clamp(param, 0, 255); m_colorSet = true; break;

    case KwList:
        if (st.dest == Dest::ListTable && m_lists.size() < 65536) {
            m_lists.emplace_back();
            m_listIndexStale = true;
        }
        break;
    case KwListlevel:
        if (st.dest == Dest::ListTable && !m_lists.empty() && m_lists.back().levels.size() < 9)
            m_lists.back().levels.push_back(0);
        break;
    case KwLevelnfc:
        if (st.dest == Dest::ListTable && !m_lists.empty() && !m_lists.back().levels.empty())
            m_lists.back().levels.back() = param;
        break;
    case KwListid:
        if (st.dest == Dest::ListTable && !m_lists.empty()) {
            m_lists.back().id = param;
            m_listIndexStale = true;
        } else if (st.dest == Dest::ListOverrideTable) {
            m_overrideList = param;
            if (m_overrideLs)
                m_overrides.insert(m_overrideLs, m_overrideList);
        }
        break;
    case KwListoverride:
        m_overrideLs = 0;
        m_overrideList = 0;
        break;

    case KwFonttbl: st.dest = Dest::FontTable; break;
    case KwColortbl:
        st.dest = Dest::ColorTable;
        m_colorSet = false;
        m_red = m_green = m_blue = 0;
        break;
    case KwStylesheet:
        st.dest = Dest::StyleSheet;
        st.keepRaw = atGroupStart;
        st.groupStart = atGroupStart ? m_skipStart : nullptr;
        break;
    case KwListtable: st.dest = Dest::ListTable; break;
    case KwListoverridetable: st.dest = Dest::ListOverrideTable; break;
    case KwPn: st.dest = Dest::Pn; break;
    case KwListtext:
        if (st.dest == Dest::Body) {
            st.dest = Dest::ListText;
            if (m_listText.isEmpty())
                m_listTextCh = st.ch;
        } else {
            st.dest = Dest::Drop;
        }
        break;
    case KwUpr:
        st.uprOuter = st.dest;
        st.uprChildren = 0;
        st.dest = Dest::Upr;
        break;
    case KwUd:
        if (st.dest == Dest::UprAlt)
            st.dest = st.uprOuter;
        break;
    case KwField:
        if (st.dest == Dest::Body && m_fields.size() < 1000000) {
            // A field in another's result (a page reference as a link's text) is kept
            // inside the outermost one.
            int outer = st.ch.field;
            if (outer > 0 && m_fields[outer - 1].outer > 0)
                outer = m_fields[outer - 1].outer;
            m_fields.push_back(Field{QString(), false, m_bodyEvents, outer});
            st.fieldIndex = int(m_fields.size());
            st.groupStart = atGroupStart ? m_skipStart : nullptr;
        }
        break;
    case KwFldinst:
        if (st.fieldIndex > 0 && st.dest == Dest::Body)
            st.dest = Dest::FldInst;
        else
            st.dest = Dest::Drop;
        break;
    case KwFldrslt:
        if (st.fieldIndex > 0 && st.dest == Dest::Body)
            st.ch.field = st.fieldIndex;
        break;
    case KwPict:
        if (st.dest == Dest::Body) {
            st.dest = Dest::Pict;
            m_pict = std::make_unique<Pict>();
        } else {
            st.dest = Dest::Drop;
        }
        break;
    case KwShppict:
        break;
    case KwNesttableprops:
        // Row properties of a nested table; some writers put text in here as well.
        st.nestProps = true;
        break;
    case KwDrop:
        st.dest = Dest::Drop;
        break;
    case KwSkip:
        st.dest = Dest::Skip;
        st.keepRaw = atGroupStart;
        st.groupStart = atGroupStart ? m_skipStart : nullptr;
        break;
    default:
        break;
    }
}

int RtfReader::addTab(int set, Tab tab)
{
    const quint64 key = (quint64(quint32(set)) << 32) | (quint64(quint32(tab.position)) << 2)
                        | tab.type;
    const auto it = m_tabChildren.constFind(key);
    if (it != m_tabChildren.constEnd())
        return *it;
    if (m_tabSets.size() >= 100000 || m_tabSets[set].size() >= 64)
        return set;
    std::vector<Tab> tabs = m_tabSets[set];
    tabs.push_back(tab);
    m_tabSets.push_back(std::move(tabs));
    const int index = int(m_tabSets.size() - 1);
    m_tabChildren.insert(key, index);
    return index;
}

void RtfReader::flushLead()
{
    if (m_lead) {
        m_lead = 0;
        put(0xFFFD);
    }
}

// A byte of text, from \'hh or written raw: decoded with the code page of the current font.
void RtfReader::byteChar(unsigned char b)
{
    CodePage *cp = cur().cp;
    if (m_lead) {
        const unsigned char lead = m_lead;
        m_lead = 0;
        put(cp->pair(lead, b));
        return;
    }
    if (cp->isDoubleByte() && cp->isLeadByte(b)) {
        m_lead = b;
        return;
    }
    put(cp->single(b));
}

void RtfReader::put(char32_t c, bool byNumber)
{
    m_groupJustOpened = false;
    // Characters that would break the document's structure or mean nothing as text. A
    // control character or U+FFFE/U+FFFF given by its number (\uN) is the writer's text.
    if (c < 0x20 && c != '\t' && (!byNumber || c == 0 || c == '\n' || c == '\r'))
        return;
    if (c == 0x2029)
        c = 0x2028;
    else if (c == 0xFDD0 || c == 0xFDD1 || c == 0xFFFC || (!byNumber && (c == 0xFFFE || c == 0xFFFF)))
        c = 0xFFFD;

    const Dest dest = cur().dest;
    if (dest != Dest::Body && c >= 0xD800 && c <= 0xDFFF)
        c = 0xFFFD; // pairs are only put together in the body
    switch (dest) {
    case Dest::Body:
        putBody(char16_t(c));
        break;
    case Dest::ListText:
        if (m_listText.size() < 256)
            m_listText.append(QChar(char16_t(c)));
        ++m_bodyEvents; // it may show as text of the paragraph
        break;
    case Dest::FontTable:
        if (!m_fontActive)
            break;
        if (c == ';')
            finishFont();
        else if (m_fontName.size() < 256)
            m_fontName.append(QChar(char16_t(c)));
        break;
    case Dest::ColorTable:
        if (c == ';')
            finishColor();
        break;
    case Dest::FldInst:
        if (const int f = cur().fieldIndex; f > 0 && m_fields[f - 1].instruction.size() < 65536)
            m_fields[f - 1].instruction.append(QChar(char16_t(c)));
        break;
    default:
        break;
    }
}

void RtfReader::putBody(char16_t c)
{
    if (m_pendingHigh && !QChar::isLowSurrogate(c))
        m_para.back() = QChar(0xFFFD);
    else if (!m_pendingHigh && QChar::isLowSurrogate(c))
        c = 0xFFFD;
    m_pendingHigh = QChar::isHighSurrogate(c);
    const State &st = cur();
    if (!m_pendingRaw.isEmpty()) {
        // The groups kept since the last character go with this one.
        m_raws.push_back(m_pendingRaw);
        m_pendingRaw.clear();
        m_runs.push_back(Run{st.ch, m_para.size(), int(m_raws.size() - 1)});
    } else if (m_runs.empty() || !(m_runs.back().ch == st.ch) || m_runs.back().image
               || m_runs.back().extra >= 0) {
        m_runs.push_back(Run{st.ch, m_para.size()});
    }
    if (st.ch.field > 0)
        markFieldResult(st.ch.field);
    m_para.append(QChar(c));
    ++m_bodyEvents;
    m_afterPar = false;
    m_bodyStarted = true;
    if (m_para.size() > FlushChars && !m_pendingHigh)
        insertRuns();
}

void RtfReader::finishFont()
{
    if (!m_fontActive)
        return;
    m_fontActive = false;
    // The first entry of a number counts; later duplicates are ignored.
    if (!m_fonts.contains(m_fontId) && m_fonts.size() < 4096) {
        FontEntry entry{baseFamily(m_fontName.trimmed()), m_fontCodePage, m_fontCharset};
        m_fonts.insert(m_fontId, entry);
        m_fontOrder.append(m_fontId);
    }
    m_fontName.clear();
}

void RtfReader::finishColor()
{
    if (m_colors.size() < 65536)
        m_colors.push_back(m_colorSet ? QColor(m_red, m_green, m_blue) : QColor());
    m_colorSet = false;
    m_red = m_green = m_blue = 0;
}

// The end of a \pict group: the picture becomes one character of the paragraph.
void RtfReader::finishPict()
{
    std::unique_ptr<Pict> pict = std::move(m_pict);
    if (!pict || pict->data.isEmpty())
        return;
    const int n = ++m_pictures;
    const QString name = QStringLiteral("rtfpict:%1").arg(n);
    const QUrl dataUrl(QStringLiteral("rtfpict-data:%1").arg(n));
    m_doc->addResource(QTextDocument::ImageResource, dataUrl, pict->data);

    // Shown size: the goal size in twips, scaled; else picw/pich in pixels (bitmaps) or
    // hundredths of a millimetre (metafiles).
    const bool bitmap = pict->kind == "pngblip" || pict->kind == "jpegblip"
                        || pict->kind == "dibitmap" || pict->kind == "wbitmap";
    double w = pict->goalw > 0 ? px(pict->goalw)
               : bitmap         ? pict->picw
                                : pict->picw * 96.0 / 2540.0;
    double h = pict->goalh > 0 ? px(pict->goalh)
               : bitmap         ? pict->pich
                                : pict->pich * 96.0 / 2540.0;
    w = std::clamp(w * pict->scalex / 100.0, 0.0, 20000.0);
    h = std::clamp(h * pict->scaley / 100.0, 0.0, 20000.0);

    const bool drawable = pict->kind == "pngblip" || pict->kind == "jpegblip";
    if (drawable) {
        // Qt decodes the bytes when the picture is first drawn.
        m_doc->addResource(QTextDocument::ImageResource, QUrl(name), pict->data);
    } else {
        // A grey box of the picture's size: Qt cannot draw this format.
        QImage box(16, 16, QImage::Format_RGB32);
        box.fill(QColor(0xE0, 0xE0, 0xE0));
        QPainter painter(&box);
        painter.setPen(QColor(0x80, 0x80, 0x80));
        painter.drawRect(0, 0, 15, 15);
        painter.drawLine(0, 0, 15, 15);
        painter.drawLine(0, 15, 15, 0);
        painter.end();
        m_doc->addResource(QTextDocument::ImageResource, QUrl(name), box);
        if (w <= 0)
            w = 96;
        if (h <= 0)
            h = 96;
    }
    QTextImageFormat image;
    image.setName(name);
    if (w > 0)
        image.setWidth(w);
    if (h > 0)
        image.setHeight(h);
    image.setProperty(PictHeader, pict->header);
    m_images.push_back(image);

    if (m_pendingHigh)
        putBody(0xFFFD);
    if (!m_pendingRaw.isEmpty()) {
        m_raws.push_back(m_pendingRaw);
        m_pendingRaw.clear();
        image.setProperty(RawBefore, m_raws.back());
        m_images.back() = image;
    }
    m_runs.push_back(Run{cur().ch, m_para.size(), int(m_images.size() - 1), true});
    m_para.append(QChar(QChar::ObjectReplacementCharacter));
    ++m_bodyEvents;
    m_afterPar = false;
    m_bodyStarted = true;
}

void RtfReader::pageBreak()
{
    if (!m_para.isEmpty() || m_blockStarted)
        endParagraph();
    m_pendingPageBreak = true;
}

int RtfReader::paragraphDepth(const ParaState &p) const
{
    if (!p.intbl)
        return 0;
    return std::max<int>(1, p.itap);
}

RtfReader::RowDef &RtfReader::rowDef(int depth)
{
    depth = std::clamp(depth, 1, 64);
    if (int(m_rowDefs.size()) < depth)
        m_rowDefs.resize(depth);
    return m_rowDefs[depth - 1];
}

// Opens or closes tables until the cursor is in a cell of a table `depth` deep (0: in no
// table), and in the row that receives the next cell.
void RtfReader::ensureTableDepth(int depth)
{
    flushRun();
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

void RtfReader::openTable()
{
    const int depth = int(m_tables.size()) + 1;
    OpenTable t;
    // QTextTable rebuilds its grid after every change of its shape: make the table with
    // the rows and columns the file holds, found by a look ahead. Columns are the
    // distinct cell edges of all rows; a wider cell spans several.
    t.rows = depth == 1 ? scanTable(m_scan, &t.bounds) : 1;
    if (depth == 1 && !t.bounds.empty()) {
        // The look ahead starts after the first row's definition: its edges count too.
        for (const CellDef &c : rowDef(depth).cells)
            t.bounds.push_back(c.right);
        std::sort(t.bounds.begin(), t.bounds.end());
        t.bounds.erase(std::unique(t.bounds.begin(), t.bounds.end()), t.bounds.end());
        if (t.bounds.size() > 64)
            t.bounds.resize(64);
    }
    if (t.bounds.empty()) {
        for (const CellDef &c : rowDef(depth).cells)
            t.bounds.push_back(c.right);
        if (depth > 1)
            t.bounds.clear(); // a nested row's definition comes after its cells
    }
    t.cols = std::max<int>(1, int(t.bounds.size()));
    QTextTableFormat tf;
    // Cells that give their own sides draw them on a table of no border of its own; the
    // table's style and colour are those their solid black sides leave out.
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
            widths.append(QTextLength(QTextLength::FixedLength,
                                          px(int(std::clamp<qint64>(qint64(right) - left, 15, 31680)))));
            left = right;
        }
        tf.setColumnWidthConstraints(widths);
        t.widthsSet = true;
    }
    t.table = m_cursor.insertTable(t.rows, t.cols, tf);
    m_tables.push_back(std::move(t));
    moveToCell(m_tables.back());
}

// Looks ahead from p over the table: the number of \row words up to its end (a \par after
// a \row with no \intbl between them) and the sorted distinct \cellx edges of its rows
// (nested tables' rows left out).
int RtfReader::scanTable(const char *p, std::vector<int> *bounds) const
{
    int rows = 0;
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
        } else if (word == "row") {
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
    if (edges.size() > 64)
        edges.resize(64);
    *bounds = std::move(edges);
    return std::max(rows, 1);
}

// The grid column of the row's cell `cell`, and how many columns it spans.
std::pair<int, int> RtfReader::cellColumns(const OpenTable &t, int depth, int cell, int previousCol)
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

void RtfReader::moveToCell(OpenTable &t)
{
    const int depth = int(&t - m_tables.data()) + 1;
    int col = std::min(cellColumns(t, depth, t.cell, t.lastCol).first, 4095);
    if (t.cell > 0 && col <= t.lastCol)
        col = t.lastCol + 1;
    if (col >= t.cols) {
        t.table->appendColumns(col - t.cols + 1);
        t.cols = col + 1;
    }
    t.lastCol = col;
    m_cursor.setPosition(t.table->cellAt(t.row, col).firstPosition()); // the same cursor: no new one to register
    t.rowsUsed = std::max(t.rowsUsed, t.row + 1);
    m_useCurrentBlock = true;
    m_blockStarted = false;
}

void RtfReader::closeTable()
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
    m_useCurrentBlock = true;
    m_blockStarted = false;
}

void RtfReader::cellEnd(int depth)
{
    ++m_bodyEvents;
    flushRun();
    if (!m_para.isEmpty() || m_blockStarted || !m_runs.empty() || !m_listText.isEmpty())
        endParagraph();
    // An empty cell, or one whose paragraphs ended with \par: its place must exist all the
    // same, in a table of the cell's depth.
    if (int(m_tables.size()) != depth || m_tables.back().cellPending || m_tables.back().rowDone)
        ensureTableDepth(depth);
    if (!m_pendingRaw.isEmpty()) {
        QTextBlockFormat bf = m_cursor.blockFormat();
        bf.setProperty(RawAtEnd, bf.property(RawAtEnd).toByteArray() + m_pendingRaw);
        m_cursor.setBlockFormat(bf);
        m_pendingRaw.clear();
    }
    while (int(m_tables.size()) > depth)
        closeTable();
    OpenTable &t = m_tables.back();
    // The next cell is entered when its content comes; a \row may come first.
    if (t.cell < 4095)
        ++t.cell;
    t.cellPending = true;
    m_afterPar = false;
}

// The end of a row: its definition (given before or after its cells) sets the shading,
// borders and merges, and the column widths where the look ahead found none.
void RtfReader::rowEnd(int depth)
{
    flushRun();
    if (!m_para.isEmpty() || m_blockStarted || !m_runs.empty())
        cellEnd(depth);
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
                widths.append(QTextLength(QTextLength::FixedLength,
                                          px(int(std::clamp<qint64>(qint64(right) - left, 15, 31680)))));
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
    bool border = def.border;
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
                if (i == 0) cf.setTopPadding(px(v));
                else if (i == 1) cf.setLeftPadding(px(v));
                else if (i == 2) cf.setBottomPadding(px(v));
                else cf.setRightPadding(px(v));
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
    m_afterPar = false;
}

// A cell's four sides as its definition gives them: a side without a border has width 0 and
// no style. A black side leaves its colour to the table's (each table's cells have formats
// of their own: fewer properties, less memory).
void RtfReader::setCellSides(QTextTableCellFormat *cf, const CellDef &cd) const
{
    QByteArray words;
    bool ownWords = false;
    static constexpr QTextFormat::Property widths[] = {QTextFormat::TableCellTopBorder, QTextFormat::TableCellLeftBorder,
                                                       QTextFormat::TableCellBottomBorder, QTextFormat::TableCellRightBorder};
    static constexpr QTextFormat::Property styles[] = {QTextFormat::TableCellTopBorderStyle, QTextFormat::TableCellLeftBorderStyle,
                                                       QTextFormat::TableCellBottomBorderStyle, QTextFormat::TableCellRightBorderStyle};
    static constexpr QTextFormat::Property brushes[] = {QTextFormat::TableCellTopBorderBrush, QTextFormat::TableCellLeftBorderBrush,
                                                        QTextFormat::TableCellBottomBorderBrush, QTextFormat::TableCellRightBorderBrush};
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

int RtfReader::listStyle(const ParaState &p, int *level)
{
    *level = p.ilvl;
    if (p.pn == Pn::Bullet) {
        *level = 0;
        return QTextListFormat::ListDisc;
    }
    if (p.pn == Pn::Numbered && p.ls <= 0) {
        *level = std::max<int>(0, p.ilvl);
        return p.pnStyle ? p.pnStyle : int(QTextListFormat::ListDecimal);
    }
    if (p.ls <= 0)
        return 0;
    if (m_listIndexStale) {
        m_listIndex.clear();
        for (size_t i = 0; i < m_lists.size(); ++i) {
            if (!m_listIndex.contains(m_lists[i].id))
                m_listIndex.insert(m_lists[i].id, int(i));
        }
        m_listIndexStale = false;
    }
    const int listId = m_overrides.value(p.ls, p.ls);
    const auto it = m_listIndex.constFind(listId);
    if (it == m_listIndex.constEnd()) {
        // No list table to say: a single symbol before the tab of \listtext is a bullet.
        const QString mark = m_listText.trimmed();
        return mark.size() == 1 && !mark.at(0).isLetterOrNumber() ? QTextListFormat::ListDisc : 0;
    }
    const std::vector<int> &levels = m_lists[*it].levels;
    if (levels.empty())
        return 0;
    return styleForNfc(levels[std::min<size_t>(p.ilvl, levels.size() - 1)]);
}

QTextBlockFormat RtfReader::blockFormat(const ParaState &p, bool inList) const
{
    QTextBlockFormat bf;
    bf.setAlignment(p.align);
    if (!inList) {
        if (p.li)
            bf.setLeftMargin(px(p.li));
        if (p.fi)
            bf.setTextIndent(px(p.fi));
    } else {
        // A list paragraph's own indents, as far as they differ from its level's
        // (ListIndentTwips): Qt adds the margin to the list's indent.
        const int level = p.pn == Pn::Bullet ? 0 : std::min<int>(p.ilvl, 8);
        if (p.given & 1 && p.li != ListIndentTwips * (level + 1))
            bf.setLeftMargin(px(p.li - ListIndentTwips * (level + 1)));
        if (p.given & 2 && p.fi != -ListHangTwips)
            bf.setTextIndent(px(p.fi + ListHangTwips));
    }
    if (p.ri)
        bf.setRightMargin(px(p.ri));
    if (p.sb)
        bf.setTopMargin(px(p.sb));
    if (p.sa)
        bf.setBottomMargin(px(p.sa));
    if (p.sl != 0) {
        if (p.slmult)
            bf.setLineHeight(std::abs(p.sl) * 100.0 / 240.0, QTextBlockFormat::ProportionalHeight);
        else if (p.sl > 0)
            bf.setLineHeight(px(p.sl), QTextBlockFormat::MinimumHeight);
        else
            bf.setLineHeight(px(-p.sl), QTextBlockFormat::FixedHeight);
    }
    if (p.tabs > 0) {
        QList<QTextOption::Tab> tabs;
        for (const Tab &t : m_tabSets[p.tabs]) {
            const QTextOption::TabType type = t.type == 1   ? QTextOption::CenterTab
                                              : t.type == 2 ? QTextOption::RightTab
                                              : t.type == 3 ? QTextOption::DelimiterTab
                                                            : QTextOption::LeftTab;
            tabs.append(QTextOption::Tab(px(t.position), type, t.type == 3 ? QChar('.') : QChar()));
        }
        std::sort(tabs.begin(), tabs.end(),
                  [](const QTextOption::Tab &a, const QTextOption::Tab &b) { return a.position < b.position; });
        bf.setTabPositions(tabs);
    }
    if (p.pageBreakBefore)
        bf.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    if (p.style > 0)
        bf.setProperty(ParagraphStyle, int(p.style));
    if (p.outline >= 0)
        bf.setHeadingLevel(p.outline + 1);
    return bf;
}

QTextBlockFormat RtfReader::cachedBlockFormat(const ParaState &p, bool inList)
{
    QHash<ParaState, QTextBlockFormat> &cache = m_blockFormats[inList ? 1 : 0];
    const auto it = cache.constFind(p);
    if (it != cache.constEnd())
        return *it;
    const QTextBlockFormat bf = blockFormat(p, inList);
    if (cache.size() < 10000)
        cache.insert(p, bf);
    return bf;
}

QTextCharFormat RtfReader::charFormat(const CharState &ch)
{
    const auto it = m_formats.constFind(ch);
    if (it != m_formats.constEnd())
        return *it;
    QTextCharFormat f;
    const auto font = m_fonts.constFind(ch.font < 0 ? m_deff : ch.font);
    QString family;
    if (font != m_fonts.constEnd() && !font->name.isEmpty())
        family = font->name;
    else if (const auto deff = m_fonts.constFind(m_deff); deff != m_fonts.constEnd())
        family = deff->name;
    if (family.isEmpty())
        family = m_doc->defaultFont().family();
    f.setFontFamilies(QStringList{family});
    // Qt hashes a format's list of families by its type alone: with the family as a plain
    // string too, formats of many fonts do not all fall into one hash bucket.
    f.setProperty(QTextFormat::FontFamily, family);
    f.setFontPointSize(ch.halfPoints / 2.0);
    if (ch.bold)
        f.setFontWeight(QFont::Bold);
    if (ch.italic)
        f.setFontItalic(true);
    if (ch.underline)
        f.setFontUnderline(true);
    if (ch.strike)
        f.setFontStrikeOut(true);
    const bool colored = ch.color > 0 && size_t(ch.color) < m_colors.size()
                         && m_colors[ch.color].isValid();
    if (colored)
        f.setForeground(m_colors[ch.color]);
    if (ch.background > 0 && size_t(ch.background) < m_colors.size()
        && m_colors[ch.background].isValid()) {
        f.setBackground(m_colors[ch.background]);
        f.setProperty(BackgroundKind, int(ch.bgKind));
    }
    if (ch.footnoteMark)
        f.setProperty(FootnoteMark, true);
    if (ch.caps)
        f.setFontCapitalization(ch.caps == 1 ? QFont::AllUppercase : QFont::SmallCaps);
    if (ch.valign == 1)
        f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (ch.valign == 2)
        f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    if (ch.field > 0) {
        const int outer = m_fields[ch.field - 1].outer;
        const QString &instruction = m_fields[(outer > 0 ? outer : ch.field) - 1].instruction;
        f.setProperty(FieldId, outer > 0 ? outer : ch.field);
        f.setProperty(FieldInstruction, instruction);
        QString href = hyperlinkTarget(instruction);
        if (outer > 0) {
            f.setProperty(InnerFieldId, ch.field);
            f.setProperty(InnerFieldInstruction, m_fields[ch.field - 1].instruction);
            if (href.isEmpty())
                href = hyperlinkTarget(m_fields[ch.field - 1].instruction);
        }
        if (!href.isEmpty()) {
            f.setAnchor(true);
            f.setAnchorHref(href);
            if (!colored && !ch.underline) {
                // Shown as a link; the writer leaves these two out again.
                f.setForeground(QColor(0x05, 0x63, 0xC1));
                f.setFontUnderline(true);
                f.setProperty(LinkStyled, true);
            }
        }
    }
    if (m_formats.size() < 10000)
        m_formats.insert(ch, f);
    return f;
}

// Creates the block of the paragraph being read, in the table cell its paragraph
// formats name: an empty block waiting at the cursor takes it, else a new block is made.
void RtfReader::startBlock()
{
    flushRun();
    const ParaState &para = cur().para;
    ensureTableDepth(paragraphDepth(para));
    int level = 0;
    const int style = listStyle(para, &level);
    QTextBlockFormat bf = cachedBlockFormat(para, style != 0);
    if (m_pendingPageBreak) {
        bf.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        m_pendingPageBreak = false;
    }
    if (m_useCurrentBlock) {
        m_cursor.setBlockFormat(bf);
        m_useCurrentBlock = false;
    } else {
        // A paragraph that goes on a list is made in it: cheaper than adding it after.
        if (const QTextList *list = listToJoin(para, style, level)) {
            if (!(m_joinBase == bf) || m_joinList != list->objectIndex()) {
                m_joinBase = bf;
                m_joinList = list->objectIndex();
                m_joinFormat = bf;
                m_joinFormat.setObjectIndex(list->objectIndex());
            }
            bf = m_joinFormat;
        }
        m_cursor.insertBlock(bf, charFormat(cur().ch));
    }
    m_blockStarted = true;

    if (!m_listText.isEmpty() && style == 0) {
        // Numbering text of a list this reader does not show as a list: keep it as text.
        m_cursor.insertText(m_listText, charFormat(m_listTextCh));
    }
}

// The list a paragraph of these formats goes on at its end, as endParagraph() chooses
// it, when it is one that exists and has room; else none.
const QTextList *RtfReader::listToJoin(const ParaState &para, int style, int level) const
{
    if (style == 0 || style == QTextListFormat::ListStyleUndefined)
        return nullptr;
    const bool bullet = style == QTextListFormat::ListDisc;
    const ListRun *run = nullptr;
    if (bullet) {
        if (!m_prevBullet)
            return nullptr;
        run = &m_bulletLists[level];
    } else {
        const auto it = m_numberedLists.constFind((para.ls > 0 ? para.ls : -1) * 16 + level);
        if (it == m_numberedLists.constEnd())
            return nullptr;
        run = &*it;
    }
    const int chunk = bullet ? BulletListChunk : NumberedListChunk;
    if (!run->list || run->count >= chunk || run->list->format().style() != style)
        return nullptr;
    return run->list;
}

// Moves the buffered text of the paragraph into the document, one insertion per run.
void RtfReader::insertRuns()
{
    if (!m_blockStarted)
        startBlock();
    const qsizetype n = m_para.size();
    for (size_t i = 0; i < m_runs.size(); ++i) {
        const Run &run = m_runs[i];
        const qsizetype start = run.start;
        const qsizetype stop = i + 1 < m_runs.size() ? m_runs[i + 1].start : n;
        if (stop <= start)
            continue;
        if (run.image) {
            m_cursor.insertText(QString(QChar::ObjectReplacementCharacter), m_images[run.extra]);
            if (stop > start + 1)
                m_cursor.insertText(QString::fromRawData(m_para.constData() + start + 1, stop - start - 1),
                                    charFormat(run.ch));
            continue;
        }
        qsizetype from = start;
        if (run.extra >= 0) {
            QTextCharFormat first = charFormat(run.ch);
            first.setProperty(RawBefore, m_raws[run.extra]);
            m_cursor.insertText(QString(m_para.at(start)), first);
            m_raws[run.extra] = QByteArray();
            ++from;
            if (from < stop && m_para.at(from).isLowSurrogate()) {
                m_cursor.insertText(QString(m_para.at(from)), first);
                ++from;
            }
        }
        if (stop > from)
            m_cursor.insertText(QString::fromRawData(m_para.constData() + from, stop - from),
                                charFormat(run.ch));
    }
    m_runs.clear();
    m_para.clear();
}

// The line separators of a run of empty paragraphs, inserted in one piece.
void RtfReader::flushRun()
{
    if (m_runSeparators == 0)
        return;
    m_cursor.insertText(QString(m_runSeparators, QChar(QChar::LineSeparator)), charFormat(m_runCh));
    m_runSeparators = 0;
}

void RtfReader::endParagraph()
{
    ++m_bodyEvents;
    if (m_para.isEmpty() && m_runs.empty() && !m_blockStarted && m_listText.isEmpty()
        && m_pendingRaw.isEmpty() && !m_pendingPageBreak && !m_useCurrentBlock
        && m_emptyRun >= EmptyBlocksBeforeRun && cur().para == m_emptyRunPara
        && paragraphDepth(cur().para) == int(m_tables.size())) {
        // A long run of empty paragraphs: further ones become line separators of the last
        // one's block (marked as such), which costs a character instead of a block each.
        if (!m_cursor.blockFormat().boolProperty(ParagraphRun)) {
            QTextBlockFormat bf = m_cursor.blockFormat();
            bf.setProperty(ParagraphRun, true);
            m_cursor.setBlockFormat(bf);
        }
        if (m_runSeparators == 0)
            m_runCh = cur().ch;
        ++m_runSeparators;
        return;
    }
    const bool empty = m_para.isEmpty() && m_runs.empty() && !m_blockStarted && m_listText.isEmpty()
                       && m_pendingRaw.isEmpty();
    if (m_pendingHigh) {
        m_para.back() = QChar(0xFFFD);
        m_pendingHigh = false;
    }
    const bool wasStarted = m_blockStarted;
    insertRuns();
    int level = 0;
    const ParaState &para = cur().para;
    const int style = listStyle(para, &level);
    if (wasStarted) {
        // The block was made before the paragraph's end; its final formats count.
        QTextBlockFormat bf = cachedBlockFormat(para, style != 0);
        bf.setPageBreakPolicy(m_cursor.blockFormat().pageBreakPolicy());
        m_cursor.setBlockFormat(bf);
    }
    if (!m_pendingRaw.isEmpty()) {
        QTextBlockFormat bf = m_cursor.blockFormat();
        bf.setProperty(RawAtEnd, m_pendingRaw);
        m_cursor.setBlockFormat(bf);
        m_pendingRaw.clear();
    }

    if (style != 0 && style != QTextListFormat::ListStyleUndefined) {
        const bool bullet = style == QTextListFormat::ListDisc;
        if (bullet && !m_prevBullet)
            m_bulletLists.fill(ListRun{});
        ListRun &run = bullet ? m_bulletLists[level]
                              : m_numberedLists[(para.ls > 0 ? para.ls : -1) * 16 + level];
        const int chunk = bullet ? BulletListChunk : NumberedListChunk;
        if (run.list && run.count < chunk && run.list->format().style() == style) {
            if (m_cursor.block().textList() != run.list) // not made in it at its start
                run.list->add(m_cursor.block());
            ++run.count;
        } else {
            QTextListFormat lf;
            lf.setStyle(QTextListFormat::Style(style));
            lf.setIndent(level + 1);
            // A full piece of a numbered list: the next piece goes on counting from it.
            const bool goesOn = !bullet && run.list && run.count >= chunk
                                && run.list->format().style() == style;
            run.before = goesOn ? run.before + run.count : 0;
            if (run.before > 0) {
                lf.setProperty(ListNumberOffset, run.before);
                m_longLists = true;
            }
            run.list = m_cursor.createList(lf);
            run.count = 1;
        }
        m_prevBullet = bullet;
    } else {
        if (QTextList *list = m_cursor.block().textList()) {
            // Made in a list at its start, the paragraph's formats at its end name none.
            list->remove(m_cursor.block());
            m_cursor.setBlockFormat(cachedBlockFormat(para, false));
        }
        m_prevBullet = false;
        if (para.pn == Pn::None && para.ls <= 0)
            m_numberedLists.remove(-16 + level);
    }
    m_blockStarted = false;
    m_listText.clear();
    if (empty && style == 0) {
        if (m_emptyRun == 0 || !(para == m_emptyRunPara))
            m_emptyRun = 0;
        m_emptyRunPara = para;
        ++m_emptyRun;
    } else {
        m_emptyRun = 0;
    }
}

} // namespace rtf
