#include "RtfReader.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace rtf {

namespace {

enum Keyword {
    KwUnknown,
    // text
    KwPar, KwLine, KwTab, KwCell, KwRow, KwPage, KwU, KwBin,
    KwEmdash, KwEndash, KwEmspace, KwEnspace, KwQmspace, KwBullet, KwLquote, KwRquote,
    KwLdblquote, KwRdblquote, KwZwj, KwZwnj, KwLtrmark, KwRtlmark,
    // character and paragraph formats
    KwPlain, KwF, KwFs, KwB, KwI, KwUl, KwUlnone, KwStrike, KwCf, KwPard, KwQl, KwQr, KwQc,
    KwQj, KwLs, KwIlvl, KwPnlvlblt, KwPnNumbered, KwUc,
    // document and tables
    KwAnsicpg, KwAnsi, KwMac, KwPc, KwPca, KwDeff, KwFcharset, KwCpg, KwRed, KwGreen, KwBlue,
    KwList, KwListlevel, KwLevelnfc, KwListid, KwListoverride,
    // destinations
    KwFirstDestination,
    KwFonttbl = KwFirstDestination, KwColortbl, KwListtable, KwListoverridetable, KwPn,
    KwListtext, KwUpr, KwUd, KwField, KwFldrslt, KwSkip,
};

const std::unordered_map<std::string_view, int> &keywords()
{
    static const std::unordered_map<std::string_view, int> table = [] {
        std::unordered_map<std::string_view, int> t = {
            {"par", KwPar}, {"line", KwLine}, {"tab", KwTab}, {"cell", KwCell},
            {"nestcell", KwCell}, {"row", KwRow}, {"nestrow", KwRow}, {"page", KwPage},
            {"sect", KwPage}, {"u", KwU}, {"bin", KwBin}, {"emdash", KwEmdash},
            {"endash", KwEndash}, {"emspace", KwEmspace}, {"enspace", KwEnspace},
            {"qmspace", KwQmspace}, {"bullet", KwBullet}, {"lquote", KwLquote},
            {"rquote", KwRquote}, {"ldblquote", KwLdblquote}, {"rdblquote", KwRdblquote},
            {"zwj", KwZwj}, {"zwnj", KwZwnj}, {"ltrmark", KwLtrmark}, {"rtlmark", KwRtlmark},
            {"plain", KwPlain}, {"f", KwF}, {"fs", KwFs}, {"b", KwB}, {"i", KwI},
            {"ul", KwUl}, {"uld", KwUl}, {"uldash", KwUl}, {"uldashd", KwUl},
            {"uldashdd", KwUl}, {"uldb", KwUl}, {"ulhwave", KwUl}, {"ulldash", KwUl},
            {"ulth", KwUl}, {"ulthd", KwUl}, {"ulthdash", KwUl}, {"ulthdashd", KwUl},
            {"ulthdashdd", KwUl}, {"ulthldash", KwUl}, {"ululdbwave", KwUl}, {"ulw", KwUl},
            {"ulwave", KwUl}, {"ulnone", KwUlnone}, {"strike", KwStrike},
            {"striked", KwStrike}, {"cf", KwCf}, {"pard", KwPard}, {"ql", KwQl},
            {"qr", KwQr}, {"qc", KwQc}, {"qj", KwQj}, {"qd", KwQj}, {"ls", KwLs},
            {"ilvl", KwIlvl}, {"pnlvlblt", KwPnlvlblt}, {"pnlvlbody", KwPnNumbered},
            {"pnlvlcont", KwPnNumbered}, {"pnlvl", KwPnNumbered}, {"uc", KwUc},
            {"ansicpg", KwAnsicpg}, {"ansi", KwAnsi}, {"mac", KwMac}, {"pc", KwPc},
            {"pca", KwPca}, {"deff", KwDeff}, {"fcharset", KwFcharset}, {"cpg", KwCpg},
            {"red", KwRed}, {"green", KwGreen}, {"blue", KwBlue}, {"list", KwList},
            {"listlevel", KwListlevel}, {"levelnfc", KwLevelnfc}, {"levelnfcn", KwLevelnfc},
            {"listid", KwListid}, {"listoverride", KwListoverride},
            {"fonttbl", KwFonttbl}, {"colortbl", KwColortbl}, {"listtable", KwListtable},
            {"listoverridetable", KwListoverridetable}, {"pn", KwPn},
            {"listtext", KwListtext}, {"pntext", KwListtext}, {"upr", KwUpr}, {"ud", KwUd},
            {"field", KwField}, {"fldrslt", KwFldrslt},
        };
        // Destinations whose contents are never text of the document, skipped whole even
        // when a writer leaves out their \* mark.
        static const char *const skipped[] = {
            "aftncn", "aftnsep", "aftnsepc", "annotation", "atnauthor", "atnid", "atnref",
            "atrfend", "atrfstart", "author", "background", "bkmkend", "bkmkstart",
            "blipuid", "buptim", "category", "colorschememapping", "comment", "company",
            "creatim", "datafield", "datastore", "defchp", "defpap", "do", "doccomm",
            "docvar", "falt", "fchars", "ffname", "filetbl", "fldinst", "fname", "footer",
            "footerf", "footerl", "footerr", "footnote", "formfield", "ftncn", "ftnsep",
            "ftnsepc", "generator", "header", "headerf", "headerl", "headerr", "hlinkbase",
            "info", "keywords", "latentstyles", "lchars", "levelnumbers", "leveltext",
            "listname", "listpicture", "manager", "mmathPr", "nonshppict", "object",
            "objdata", "objclass", "objname", "operator", "panose", "passwordhash",
            "pgdsctbl", "pict", "pntxta", "pntxtb", "printim", "private", "protusertbl",
            "result", "revtbl", "revtim", "rsidtbl", "shp", "shpinst", "shppict", "shprslt",
            "shptxt", "sp", "stylesheet", "subject", "tc", "template", "themedata", "title",
            "txe", "userprops", "wgrffmtfilter", "xe", "xmlnstbl", "xmlopen",
        };
        for (const char *name : skipped)
            t.emplace(name, KwSkip);
        return t;
    }();
    return table;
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

} // namespace

size_t qHash(const RtfReader::CharState &ch, size_t seed)
{
    return qHashMulti(seed, ch.font, ch.halfPoints, ch.color,
                      (ch.bold ? 1 : 0) | (ch.italic ? 2 : 0) | (ch.underline ? 4 : 0)
                          | (ch.strike ? 8 : 0));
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
    const int number = it != m_fonts.constEnd() && it->codePage > 0 ? it->codePage : m_ansiCp;
    return codePage(number);
}

ReadResult RtfReader::read()
{
    m_result.isRtf = true;
    m_begin = m_bytes.constData();
    m_end = m_begin + m_bytes.size();

    const bool undo = m_doc->isUndoRedoEnabled();
    m_doc->setUndoRedoEnabled(false);
    m_doc->clear();
    m_cursor = QTextCursor(m_doc);
    m_cursor.beginEditBlock();

    m_stack.reserve(64);
    State outside;
    outside.cp = codePage(1252);
    m_stack.push_back(outside);

    const char *p = m_begin + m_bytes.indexOf('{');
    while (p < m_end) {
        if (top().dest == Dest::Skip) {
            p = skipGroup(p, true);
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(*p);
        if (m_rootClosed && c > ' ')
            damage("content after the end of the document");
        switch (c) {
        case '{':
            ++p;
            if (int(m_stack.size()) > MaxDepth) {
                // Far deeper than any real file: drop the group, without a state per level.
                damage("groups nested too deep");
                p = skipGroup(p, false);
            } else {
                openGroup();
            }
            break;
        case '}':
            ++p;
            closeGroup();
            break;
        case '\\':
            p = controlSequence(p);
            break;
        case '\r':
        case '\n':
            ++p;
            break;
        default:
            if (m_skip > 0) {
                --m_skip;
                ++p;
            } else if (isPlainAscii(c) && !m_lead && top().dest == Dest::Body) {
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
    if (m_stack.size() > 1)
        damage("the file ends inside a group (truncated or unbalanced braces)");
    flushLead();
    if (!m_para.isEmpty() || !m_runs.empty() || m_blockStarted || !m_listText.isEmpty())
        endParagraph();

    m_cursor.endEditBlock();
    m_doc->setUndoRedoEnabled(undo);
    m_doc->setModified(false);
    return m_result;
}

// A run of printable ASCII in the body: one format check, one append.
const char *RtfReader::plainText(const char *p)
{
    const char *q = p;
    while (q < m_end && isPlainAscii(static_cast<unsigned char>(*q)))
        ++q;
    if (m_pendingHigh)
        putBody(char16_t(static_cast<unsigned char>(*p++)));
    if (q > p) {
        const State &st = top();
        if (m_runs.empty() || !(m_runs.back().ch == st.ch))
            m_runs.push_back(Run{st.ch, m_para.size()});
        m_para.append(QLatin1StringView(p, q - p));
        m_afterPar = false;
        if (m_para.size() > FlushChars)
            insertRuns();
    }
    return q;
}

void RtfReader::openGroup()
{
    m_skip = 0;
    flushLead();
    m_starNext = false;
    if (m_rootClosed) {
        // Text after the closing brace of the document: keep reading it as body text.
        m_rootClosed = false;
        m_stack.resize(1);
    }
    State child = top();
    if (child.dest == Dest::Upr) {
        // {\upr{ansi text}{\*\ud{unicode text}}}: only the Unicode alternative is read.
        child.dest = top().uprChildren++ == 0 ? Dest::Skip : Dest::UprAlt;
    }
    m_stack.push_back(child);
}

void RtfReader::closeGroup()
{
    m_skip = 0;
    flushLead();
    m_starNext = false;
    if (m_stack.size() <= 1) {
        damage("unbalanced closing brace");
        return;
    }
    const State closed = m_stack.back();
    m_stack.pop_back();
    State &parent = top();
    switch (closed.dest) {
    case Dest::FontTable:
        if (m_fontActive)
            finishFont();
        break;
    case Dest::ColorTable:
        if (parent.dest != Dest::ColorTable && m_colorSet)
            finishColor();
        break;
    case Dest::Pn:
        // The \pn group describes the paragraph it sits in.
        if (parent.dest != Dest::Pn)
            parent.para.pn = closed.para.pn;
        break;
    default:
        break;
    }
    if (m_stack.size() == 1)
        m_rootClosed = true;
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
                    closeGroup();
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
    ++p; // the backslash
    if (p >= m_end) {
        damage("backslash at the end of the file");
        return p;
    }
    const unsigned char c = static_cast<unsigned char>(*p);
    if (isLetter(c))
        return controlWord(p);
    ++p;
    if (c == '\'') {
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

    const auto &table = keywords();
    const auto it = table.find(word);
    const int keyword = it == table.end() ? KwUnknown : it->second;

    if (keyword == KwBin) {
        // Raw bytes: never text, whatever destination they are in.
        if (hasParam && value > 0) {
            if (value > m_end - p) {
                damage("\\bin runs past the end of the file");
                p = m_end;
            } else {
                p += value;
            }
        }
        if (m_skip > 0)
            --m_skip;
        return p;
    }
    if (m_skip > 0) {
        --m_skip;
        return p;
    }
    handleWord(keyword, hasParam, int(value));
    return p;
}

void RtfReader::handleSymbol(char c)
{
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
    case '*':
        m_starNext = true;
        return;
    case '\r':
    case '\n':
        // A backslash before a line break is a paragraph break.
        handleWord(KwPar, false, 0);
        return;
    case '\t':
        put(U'\t');
        break;
    default:
        break;
    }
    m_starNext = false;
}

void RtfReader::handleWord(int keyword, bool hasParam, int param)
{
    State &st = top();
    const bool on = !hasParam || param != 0;

    if (m_starNext) {
        m_starNext = false;
        // An ignorable destination: read the ones this reader knows, skip the rest.
        if (keyword < KwFirstDestination || keyword == KwSkip) {
            st.dest = Dest::Skip;
            return;
        }
    }
    flushLead();

    switch (keyword) {
    case KwPar:
        if (st.dest == Dest::Body) {
            endParagraph();
            m_afterPar = true;
        }
        break;
    case KwCell:
        // A cell ends its paragraph, unless its last paragraph has just ended with \par.
        if (st.dest == Dest::Body) {
            if (!m_para.isEmpty() || m_blockStarted || !m_afterPar)
                endParagraph();
            m_afterPar = false;
        }
        break;
    case KwRow:
    case KwPage:
        if (st.dest == Dest::Body)
            softBreak();
        break;
    case KwLine: put(0x2028); break;
    case KwTab: put(U'\t'); break;
    case KwEmdash: put(0x2014); break;
    case KwEndash: put(0x2013); break;
    case KwEmspace: put(0x2003); break;
    case KwEnspace: put(0x2002); break;
    case KwQmspace: put(0x2005); break;
    case KwBullet: put(0x2022); break;
    case KwLquote: put(0x2018); break;
    case KwRquote: put(0x2019); break;
    case KwLdblquote: put(0x201C); break;
    case KwRdblquote: put(0x201D); break;
    case KwZwj: put(0x200D); break;
    case KwZwnj: put(0x200C); break;
    case KwLtrmark: put(0x200E); break;
    case KwRtlmark: put(0x200F); break;
    case KwU: {
        int v = param;
        if (v < 0)
            v += 65536;
        put(v >= 0 && v <= 0xFFFF ? char32_t(v) : char32_t(0xFFFD));
        m_skip = st.uc;
        break;
    }
    case KwUc:
        st.uc = std::clamp(hasParam ? param : 1, 0, 16);
        break;

    case KwPlain:
        st.ch = CharState{};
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
            st.cp = codePage(m_ansiCp);
        } else if (hasParam) {
            st.ch.font = param;
            st.cp = codePageForFont(param);
        }
        break;
    case KwFcharset:
    case KwCpg:
        if (st.dest == Dest::FontTable && m_fontActive) {
            const int number = keyword == KwCpg ? param : CodePage::forCharset(param);
            if (number > 0 || keyword == KwFcharset) {
                m_fontCodePage = number;
                st.cp = codePage(number > 0 ? number : m_ansiCp);
            }
        }
        break;
    case KwFs:
        st.ch.halfPoints = hasParam && param > 0 ? std::min(param, 3276) : 24;
        break;
    case KwB: st.ch.bold = on; break;
    case KwI: st.ch.italic = on; break;
    case KwUl: st.ch.underline = on; break;
    case KwUlnone: st.ch.underline = false; break;
    case KwStrike: st.ch.strike = on; break;
    case KwCf: st.ch.color = std::max(param, 0); break;

    case KwPard: st.para = ParaState{}; break;
    case KwQl: st.para.align = Qt::AlignLeft; break;
    case KwQr: st.para.align = Qt::AlignRight; break;
    case KwQc: st.para.align = Qt::AlignHCenter; break;
    case KwQj: st.para.align = Qt::AlignJustify; break;
    case KwLs:
        if (st.dest == Dest::ListOverrideTable) {
            m_overrideLs = param;
            if (m_overrideList)
                m_overrides.insert(m_overrideLs, m_overrideList);
        } else {
            st.para.ls = param;
        }
        break;
    case KwIlvl: st.para.ilvl = std::clamp(param, 0, 8); break;
    case KwPnlvlblt: st.para.pn = Pn::Bullet; break;
    case KwPnNumbered: st.para.pn = Pn::Numbered; break;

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
        if (st.dest == Dest::ListTable) {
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
    case KwListtable: st.dest = Dest::ListTable; break;
    case KwListoverridetable: st.dest = Dest::ListOverrideTable; break;
    case KwPn: st.dest = Dest::Pn; break;
    case KwListtext:
        if (st.dest == Dest::Body) {
            st.dest = Dest::ListText;
            if (m_listText.isEmpty())
                m_listTextCh = st.ch;
        } else {
            st.dest = Dest::Skip;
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
    case KwSkip: st.dest = Dest::Skip; break;
    case KwField:
    case KwFldrslt:
    default:
        break;
    }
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
    CodePage *cp = top().cp;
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

void RtfReader::put(char32_t c)
{
    // Characters that would break the document's structure or mean nothing as text.
    if (c < 0x20 && c != '\t')
        return;
    if (c == 0x2029)
        c = 0x2028;
    else if (c == 0xFDD0 || c == 0xFDD1 || c == 0xFFFC || c == 0xFFFE || c == 0xFFFF)
        c = 0xFFFD;

    State &st = top();
    switch (st.dest) {
    case Dest::Body:
        putBody(char16_t(c));
        break;
    case Dest::ListText:
        if (m_listText.size() < 256)
            m_listText.append(QChar(char16_t(c)));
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
    const State &st = top();
    if (m_runs.empty() || !(m_runs.back().ch == st.ch))
        m_runs.push_back(Run{st.ch, m_para.size()});
    m_para.append(QChar(c));
    m_afterPar = false;
    if (m_para.size() > FlushChars && !m_pendingHigh)
        insertRuns();
}

void RtfReader::finishFont()
{
    if (!m_fontActive)
        return;
    m_fontActive = false;
    // The first entry of a number counts; later duplicates are ignored.
    if (!m_fonts.contains(m_fontId) && m_fonts.size() < 4096)
        m_fonts.insert(m_fontId, FontEntry{m_fontName.trimmed(), m_fontCodePage});
    m_fontName.clear();
}

void RtfReader::finishColor()
{
    if (m_colors.size() < 65536)
        m_colors.push_back(m_colorSet ? QColor(m_red, m_green, m_blue) : QColor());
    m_colorSet = false;
    m_red = m_green = m_blue = 0;
}

void RtfReader::softBreak()
{
    if (!m_para.isEmpty() || m_blockStarted)
        endParagraph();
}

bool RtfReader::isBullet(const ParaState &p, int *level)
{
    *level = p.ilvl;
    if (p.pn == Pn::Bullet) {
        *level = 0;
        return true;
    }
    if (p.ls <= 0 || p.pn == Pn::Numbered)
        return false;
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
        return mark.size() == 1 && !mark.at(0).isLetterOrNumber();
    }
    const std::vector<int> &levels = m_lists[*it].levels;
    if (levels.empty())
        return false;
    return levels[std::min<size_t>(p.ilvl, levels.size() - 1)] == 23;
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
    f.setFontPointSize(ch.halfPoints / 2.0);
    if (ch.bold)
        f.setFontWeight(QFont::Bold);
    if (ch.italic)
        f.setFontItalic(true);
    if (ch.underline)
        f.setFontUnderline(true);
    if (ch.strike)
        f.setFontStrikeOut(true);
    if (ch.color > 0 && size_t(ch.color) < m_colors.size() && m_colors[ch.color].isValid())
        f.setForeground(m_colors[ch.color]);
    if (m_formats.size() < 10000)
        m_formats.insert(ch, f);
    return f;
}

// Creates the block of the paragraph being read: the document's first block holds the
// first paragraph, every later one gets a block of its own.
void RtfReader::startBlock()
{
    QTextBlockFormat bf;
    bf.setAlignment(top().para.align);
    if (m_blocks == 0)
        m_cursor.setBlockFormat(bf);
    else
        m_cursor.insertBlock(bf, charFormat(top().ch));
    m_blockStarted = true;
    ++m_blocks;

    int level = 0;
    if (!m_listText.isEmpty() && !isBullet(top().para, &level)) {
        // Numbering text of a list this reader does not show as a list: keep it as text.
        m_cursor.insertText(m_listText, charFormat(m_listTextCh));
    }
}

// Moves the buffered text of the paragraph into the document, one insertion per run.
void RtfReader::insertRuns()
{
    if (!m_blockStarted)
        startBlock();
    const qsizetype n = m_para.size();
    for (size_t i = 0; i < m_runs.size(); ++i) {
        const qsizetype start = m_runs[i].start;
        const qsizetype stop = i + 1 < m_runs.size() ? m_runs[i + 1].start : n;
        if (stop > start)
            m_cursor.insertText(QString::fromRawData(m_para.constData() + start, stop - start),
                                charFormat(m_runs[i].ch));
    }
    m_runs.clear();
    m_para.clear();
}

void RtfReader::endParagraph()
{
    if (m_pendingHigh) {
        m_para.back() = QChar(0xFFFD);
        m_pendingHigh = false;
    }
    const bool wasStarted = m_blockStarted;
    insertRuns();
    if (wasStarted) {
        // The block was made before the paragraph's end; its final alignment counts.
        QTextBlockFormat bf = m_cursor.blockFormat();
        bf.setAlignment(top().para.align);
        m_cursor.setBlockFormat(bf);
    }

    int level = 0;
    if (isBullet(top().para, &level)) {
        if (!m_prevBullet)
            m_bulletLists.fill(nullptr);
        QTextList *&list = m_bulletLists[level];
        if (list) {
            list->add(m_cursor.block());
        } else {
            QTextListFormat lf;
            lf.setStyle(QTextListFormat::ListDisc);
            lf.setIndent(level + 1);
            list = m_cursor.createList(lf);
        }
        m_prevBullet = true;
    } else {
        m_prevBullet = false;
    }
    m_blockStarted = false;
    m_listText.clear();
}

} // namespace rtf
