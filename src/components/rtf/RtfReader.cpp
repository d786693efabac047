#include "RtfReader.h"

#include "RtfKeywords.h"

#include <QImage>
#include <QPainter>
#include <QTextDocument>
#include <QUrl>
#include <QVariantList>

#include <algorithm>
#include <cstring>

namespace rtf {

using namespace reader;

namespace {

// The name of the control word from start to end ("clbrdrt" of "\clbrdrt10 ").
std::string_view wordName(const char *start, const char *end)
{
    if (!start || end - start < 2)
        return {};
    const char *p = start + 1;
    while (p < end && ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z')))
        ++p;
    return std::string_view(start + 1, size_t(p - start - 1));
}

// The first control word of the group that opens at begin, past a \* ("\shp" of "{\*\shp…").
const char *groupWord(const char *begin, const char *end)
{
    const char *p = begin + 1;
    while (p < end && (*p == ' ' || *p == '\r' || *p == '\n'))
        ++p;
    if (end - p >= 2 && p[0] == '\\' && p[1] == '*') {
        p += 2;
        while (p < end && (*p == ' ' || *p == '\r' || *p == '\n'))
            ++p;
    }
    return p < end && *p == '\\' ? p : nullptr;
}

// Word's names for one family in another charset ("Arial CE", "Times New Roman Cyr").
QString baseFamily(const QString &name)
{
    static const char *const suffixes[] = {
        " CE", " Cyr", " Greek", " Tur", " Baltic", " (Arabic)", " (Hebrew)", " (Vietnamese)"};
    for (const char *suffix : suffixes) {
        const QLatin1StringView s(suffix);
        if (name.size() > s.size() && name.endsWith(s))
            return name.left(name.size() - s.size());
    }
    return name;
}

// What a kept \shp or \object group shows: the shape's picture ({\sp{\sn pib}{\sv{\pict…}}})
// or the first picture of its result (\shprslt, \result), leaving out fallbacks
// (\nonshppict), text boxes and the object's own data; and for an embedded object, its size.
struct Embedded {
    const char *pict = nullptr; // the opening brace of the picture group
    bool objemb = false;
    int objw = 0, objh = 0, scalex = 100, scaley = 100;
};

Embedded findEmbedded(const char *p, const char *end)
{
    Embedded e;
    int depth = 0;
    bool justOpened = false;
    const char *brace = nullptr;
    std::string_view lastName; // the last \sn property name
    ++p;                       // the group's own brace
    while (p < end) {
        const char c = *p++;
        if (c == '{') {
            ++depth;
            justOpened = true;
            brace = p - 1;
            continue;
        }
        if (c == '}') {
            if (--depth < 0)
                break;
            justOpened = false;
            continue;
        }
        if (c != '\\' || p >= end) {
            if (c != '\r' && c != '\n')
                justOpened = false;
            continue;
        }
        if (!isLetter(static_cast<unsigned char>(*p))) {
            if (*p != '*')
                justOpened = false;
            ++p;
            continue;
        }
        const ControlWord w = lexControlWord(p, end);
        p = w.next;
        const bool atStart = justOpened;
        justOpened = false;
        if (w.name == "bin") {
            if (w.hasParam && w.param > 0)
                p += std::min<qint64>(w.param, end - p);
            continue;
        }
        if (atStart && w.name == "pict") {
            e.pict = brace;
            return e;
        }
        const bool skipped = w.name == "nonshppict" || w.name == "shptxt" || w.name == "objdata" || w.name == "objclass"
            || w.name == "objname" || (w.name == "sv" && lastName != "pib");
        if (atStart && skipped) {
            bool closed = false, binPastEnd = false;
            p = skipGroupBytes(p, end, &closed, &binPastEnd);
            --depth;
            continue;
        }
        if (w.name == "sn") {
            const char *q = p;
            while (q < end && *q != '}' && *q != '{' && *q != '\\')
                ++q;
            lastName = std::string_view(p, size_t(q - p));
            while (!lastName.empty() && (lastName.back() == ' ' || lastName.back() == '\r' || lastName.back() == '\n'))
                lastName.remove_suffix(1);
        } else if (depth == 0) {
            if (w.name == "objemb")
                e.objemb = true;
            else if (w.name == "objw")
                e.objw = w.param;
            else if (w.name == "objh")
                e.objh = w.param;
            else if (w.name == "objscalex" && w.param > 0)
                e.scalex = w.param;
            else if (w.name == "objscaley" && w.param > 0)
                e.scaley = w.param;
        }
    }
    return e;
}

} // namespace

ReadResult readRtf(const QByteArray &bytes, QTextDocument *doc)
{
    if (!isRtf(bytes))
        return ReadResult{};
    RtfReader reader(bytes, doc);
    return reader.read();
}

ReadResult readRtf(const QByteArray &bytes, QTextDocument *doc, const std::function<bool(qsizetype)> &keepGoing)
{
    if (!isRtf(bytes))
        return ReadResult{};
    RtfReader reader(bytes, doc);
    reader.setKeepGoing(keepGoing);
    return reader.read();
}

void RtfReader::setKeepGoing(const std::function<bool(qsizetype)> &keepGoing)
{
    m_paras.setKeepGoing([this, &keepGoing] { return keepGoing(m_scan ? m_scan - m_bytes.constData() : 0); });
}

// Keeps the first message, since later ones are often consequences of it. Reading goes on after
// the call, so a caller must leave the position and the stack in a state from which the loop can
// continue.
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

CodePage *RtfReader::codePage(int number)
{
    if (number <= 0)
        number = 1252;
    // States hold plain pointers to these pages. They stay valid while the list grows, because
    // each page is allocated on its own and none is removed while reading.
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
    const auto it = m_docTables.fonts.constFind(font < 0 ? m_docTables.deff : font);
    int number = m_ansiCp;
    if (it != m_docTables.fonts.constEnd()) {
        if (it->codePage > 0)
            number = it->codePage;
        else if (it->codePage < 0 && CodePage::isDoubleBytePage(m_ansiCp))
            number = 1252; // \fcharset0 is Western, whatever double-byte page the file has
    }
    return codePage(number);
}

RtfReader::RtfReader(const QByteArray &bytes, QTextDocument *doc)
    : m_bytes(bytes), m_doc(doc), m_tableBuilder(m_cursor, m_docTables.colors, m_scan,
                                      [this](bool emptyBlock) { m_paras.cursorMoved(emptyBlock); }),
      m_paras(doc, m_cursor, m_groups, m_docTables, m_tableBuilder)
{ }

RtfReader::~RtfReader() = default;

ReadResult RtfReader::read()
{
    m_result.isRtf = true;
    m_begin = m_bytes.constData();
    m_end = m_begin + m_bytes.size();
    m_tableBuilder.setInput(m_end, m_bytes.size());

    const bool undo = m_doc->isUndoRedoEnabled();
    m_doc->setUndoRedoEnabled(false);
    m_doc->clear();
    m_cursor = QTextCursor(m_doc);
    m_cursor.beginEditBlock();

    State outside;
    outside.cp = codePage(1252);
    m_groups.start(outside, std::max<qsizetype>(8192, m_bytes.size() * 2 / qsizetype(sizeof(GroupStack::Frame))));

    const char *p = m_begin + m_bytes.indexOf('{');
    while (p < m_end && !m_rootClosed && !m_paras.stopped()) {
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
        case '\n': ++p; break;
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
    if (m_paras.stopped()) {
        m_result.stopped = true;
    } else if (!m_rootClosed) {
        damage("the file ends inside a group (truncated or unbalanced braces)");
    } else {
        // Like other readers, stop at the document's closing brace; say if more follows.
        while (p < m_end && (*p == ' ' || *p == '\r' || *p == '\n' || *p == '\t' || *p == '\0'))
            ++p;
        if (p < m_end)
            damage("content after the end of the document");
    }
    flushLead();
    if (m_paras.hasOpenParagraph())
        m_paras.endParagraph();
    m_paras.ensureTableDepth(0);
    m_paras.flushRun();

    m_cursor.endEditBlock();
    m_doc->setUndoRedoEnabled(undo);
    m_doc->setModified(false);

    // What a save needs to write the file's unshown parts back as they stood.
    QVariantList fonts;
    for (int number : std::as_const(m_docTables.fontOrder)) {
        const FontEntry &f = m_docTables.fonts[number];
        fonts.append(QVariant(QVariantList{number, f.name, f.charset}));
    }
    m_doc->setProperty(FontsProperty, fonts);
    QVariantList colors;
    for (const QColor &c : m_docTables.colors)
        colors.append(c);
    m_doc->setProperty(ColorsProperty, colors);
    m_doc->setProperty(DeffProperty, m_docTables.deff);
    m_doc->setProperty(PrologueProperty, m_prologue);
    m_doc->setProperty(EpilogueProperty, m_paras.pendingRaw);
    m_doc->setProperty(UnkeptProperty, m_unkept);
    m_doc->setProperty(LongListsProperty, m_paras.longLists());
    return m_result;
}

// A run of printable ASCII in the body: one format check, one append.
const char *RtfReader::plainText(const char *p)
{
    const char *q = p;
    while (q < m_end && isPlainAscii(static_cast<unsigned char>(*q)))
        ++q;
    if (m_paras.needsCharByChar())
        m_paras.putBody(char16_t(static_cast<unsigned char>(*p++)));
    if (q > p)
        m_paras.appendAscii(p, q);
    return q;
}

// Hex digits of a picture's data.
const char *RtfReader::pictHex(const char *p)
{
    // The first digit of a pair waits in pict.nibble, which outlives the call, so a pair split by
    // a line break or a control word still joins: 4 and then 1 give 4 * 16 + 1 = 65. Bytes that
    // are not hex digits are stepped over, up to a backslash or a brace.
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
    m_skipStart = brace;
    const Dest parentDest = cur().dest;
    if (m_groups.full()) {
        m_groups.openUnkept();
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
        m_groups.openOwn(child);
        return;
    }
    // A group that changes nothing yet shares its parent's state; the start of the group
    // is needed only when it turns into a destination, which splits it off (top()).
    m_groups.openShared();
}

void RtfReader::closeGroup(const char *end)
{
    m_skip = 0;
    flushLead();
    m_starNext = false;
    m_groupJustOpened = false;
    if (m_groups.depth() <= 0) {
        damage("unbalanced closing brace");
        return;
    }
    State closed;
    if (!m_groups.close(&closed)) {
        m_rootClosed = m_groups.depth() == 0;
        return;
    }
    if (m_groups.depth() == 0) {
        // The document's own group closed: its final formats apply to a last paragraph
        // without \par, and nothing after the brace belongs to the document.
        m_groups.innermost().para = closed.para;
        m_groups.innermost().ch = closed.ch;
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
    default: break;
    }
    if (parentDest == Dest::StyleSheet && closed.dest == Dest::StyleSheet && closed.style >= 0) {
        m_styles.insert(closed.charStyle ? -1 - closed.style : closed.style, {closed.ch, closed.para});
        ++m_sharedEvents;
    }
    if (closed.dest == Dest::ListOverrideTable) {
        // What an override gave ends with its group: a later \listid or \ls starts anew.
        m_overrideLs = -1;
        m_overrideList = 0;
    }
    if (closed.fieldIndex > 0 && closed.fieldIndex != parentField) {
        // A field without a result (a page number, a date to fill in) shows nothing: it
        // is kept as it stood. One that changed the file's tables or code page (a damaged
        // file) is not: written back elsewhere, it would change them there.
        const Field &field = m_docTables.fields[closed.fieldIndex - 1];
        if (!field.hasResult && field.bodyEvents == m_paras.bodyEvents && closed.groupStart) {
            // The groups inside it that were kept on their own are kept with it.
            if (m_prologue.size() >= field.keptBefore[0])
                m_prologue.truncate(field.keptBefore[0]);
            if (m_paras.pendingRaw.size() >= field.keptBefore[1])
                m_paras.pendingRaw.truncate(field.keptBefore[1]);
            if (field.sharedEvents == m_sharedEvents)
                keepRaw(closed.groupStart, end, parentDest, cur().uc);
            else
                noteUnkept(QStringLiteral("damaged fields"));
        }
    }
    if (closed.keepRaw && closed.groupStart)
        keepRaw(closed.groupStart, end, parentDest, closed.dest == Dest::Skip ? 1 : cur().uc);
}

// A group the reader does not show, kept to be written back where it stood. A group that
// was read with a \uc other than 1 (the writer's) says it after its first word, so that
// its \uN skip as many characters again.
void RtfReader::keepRaw(const char *begin, const char *end, Dest parent, int uc)
{
    if (parent == Dest::Pict && m_pict) {
        m_pict->header.append(begin, end - begin);
        return;
    }
    if (parent != Dest::Body)
        return;
    const char *word = groupWord(begin, end);
    const std::string_view name = wordName(word, end);
    if ((name == "shp" || name == "object") && showKeptPicture(begin, end))
        return;
    QByteArray &to = !m_paras.bodyStarted() && !m_paragraphSeen && m_groups.depth() <= 1 && m_tableBuilder.depth() == 0
        ? m_prologue
        : m_paras.pendingRaw;
    if (uc == 1 || name.empty()) {
        to.append(begin, end - begin);
        return;
    }
    const char *after = lexControlWord(word + 1, end).next;
    to.append(begin, after - begin);
    to.append("\\uc");
    appendNumber(to, uc);
    to.append(' ');
    to.append(after, end - after);
}

// A shape or an object shows its picture where it stands, as one character that carries
// the kept group (RawBefore) and says so (ShownFromKept): a save writes the group as it
// stood, and not the picture again. An embedded object without a picture shows a box of
// its size.
bool RtfReader::showKeptPicture(const char *begin, const char *end)
{
    const Embedded e = findEmbedded(begin, end);
    auto pict = std::make_unique<Pict>();
    if (e.pict) {
        const char *p = e.pict + 1;
        while (p < end) {
            const char c = *p++;
            if (c == '}')
                break;
            if (c == '{') {
                bool closed = false, binPastEnd = false;
                p = skipGroupBytes(p, end, &closed, &binPastEnd);
            } else if (c == '\\' && p < end && isLetter(static_cast<unsigned char>(*p))) {
                const ControlWord w = lexControlWord(p, end);
                p = w.next;
                switch (findKeyword(w.name)) {
                case KwBin:
                    if (w.hasParam && w.param > 0) {
                        const qint64 n = std::min<qint64>(w.param, end - p);
                        pict->data.append(p, qsizetype(n));
                        p += n;
                    }
                    break;
                case KwPictKind: pict->kind = QByteArray(w.name.data(), qsizetype(w.name.size())); break;
                case KwPicw: pict->picw = w.param; break;
                case KwPich: pict->pich = w.param; break;
                case KwPicwgoal: pict->goalw = w.param; break;
                case KwPichgoal: pict->goalh = w.param; break;
                case KwPicscalex: pict->scalex = w.param > 0 ? w.param : 100; break;
                case KwPicscaley: pict->scaley = w.param > 0 ? w.param : 100; break;
                default: break;
                }
            } else if (c == '\\') {
                ++p;
            } else {
                const int v = hexValue(static_cast<unsigned char>(c));
                if (v >= 0) {
                    if (pict->nibble < 0) {
                        pict->nibble = v;
                    } else {
                        pict->data.append(char(pict->nibble * 16 + v));
                        pict->nibble = -1;
                    }
                }
            }
        }
        if (pict->data.isEmpty())
            return false;
    } else if (e.objemb && e.objw > 0 && e.objh > 0) {
        pict->goalw = e.objw;
        pict->goalh = e.objh;
        pict->scalex = e.scalex;
        pict->scaley = e.scaley;
    } else {
        return false;
    }
    m_paras.pendingRaw.append(begin, end - begin);
    showPict(std::move(pict), true);
    return true;
}

// Inside a destination that is skipped whole: up to the brace that closes it.
const char *RtfReader::skipGroup(const char *p, bool closesState)
{
    bool closed = false, binPastEnd = false;
    p = skipGroupBytes(p, m_end, &closed, &binPastEnd);
    if (binPastEnd)
        damage("\\bin runs past the end of the file");
    if (closed && closesState)
        closeGroup(p);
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
        // A valid first digit is consumed with the bad escape and anything else is left for the
        // main loop, so that a brace right after \' still counts as a brace.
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
    const ControlWord w = lexControlWord(p, m_end);
    p = w.next;
    const bool hasParam = w.hasParam;
    const int value = w.param;
    const int keyword = findKeyword(w.name);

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
    handleWord(keyword, hasParam, value, start, p);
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
    case '}': put(char32_t(c)); break;
    case '~': put(0x00A0); break;
    case '_': put(0x2011); break;
    case '-': put(0x00AD); break;
    case '\r':
    case '\n':
        // A backslash before a line break is a paragraph break.
        handleWord(KwPar, false, 0, nullptr, nullptr);
        return;
    case '\t': put(U'\t'); break;
    default: break;
    }
}

int RtfReader::addTab(int set, Tab tab)
{
    const quint64 key = (quint64(quint32(set)) << 32) | (quint64(quint32(tab.position)) << 2) | tab.type;
    const auto it = m_tabChildren.constFind(key);
    if (it != m_tabChildren.constEnd())
        return *it;
    if (m_docTables.tabSets.size() >= 100000 || m_docTables.tabSets[set].size() >= 64)
        return set;
    std::vector<Tab> tabs = m_docTables.tabSets[set];
    tabs.push_back(tab);
    m_docTables.tabSets.push_back(std::move(tabs));
    const int index = int(m_docTables.tabSets.size() - 1);
    m_tabChildren.insert(key, index);
    return index;
}

void RtfReader::flushLead()
{
    // A lead byte whose second byte did not come shows as the replacement character, so that the
    // loss can be seen in the text.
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
    // Nothing is output yet for a lead byte. It waits in m_lead for the next byte, whether that
    // comes raw or as \'hh.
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
    case Dest::Body: m_paras.putBody(char16_t(c)); break;
    case Dest::ListText:
        if (m_paras.listText.size() < 256)
            m_paras.listText.append(QChar(char16_t(c)));
        ++m_paras.bodyEvents; // it may show as text of the paragraph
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
        if (const int f = cur().fieldIndex; f > 0 && m_docTables.fields[f - 1].instruction.size() < 65536)
            m_docTables.fields[f - 1].instruction.append(QChar(char16_t(c)));
        break;
    default: break;
    }
}

void RtfReader::finishFont()
{
    if (!m_fontActive)
        return;
    m_fontActive = false;
    // The first entry of a number counts; later duplicates are ignored.
    if (!m_docTables.fonts.contains(m_fontId) && m_docTables.fonts.size() < 4096) {
        FontEntry entry{baseFamily(m_fontName.trimmed()), m_fontCodePage, m_fontCharset};
        m_docTables.fonts.insert(m_fontId, entry);
        m_docTables.fontOrder.append(m_fontId);
        ++m_sharedEvents;
    }
    m_fontName.clear();
}

void RtfReader::finishColor()
{
    if (m_docTables.colors.size() < 65536) {
        m_docTables.colors.push_back(m_colorSet ? QColor(m_red, m_green, m_blue) : QColor());
        ++m_sharedEvents;
    }
    m_colorSet = false;
    m_red = m_green = m_blue = 0;
}

// The end of a \pict group: the picture becomes one character of the paragraph.
void RtfReader::finishPict()
{
    std::unique_ptr<Pict> pict = std::move(m_pict);
    if (!pict || pict->data.isEmpty())
        return;
    showPict(std::move(pict), false);
}

void RtfReader::showPict(std::unique_ptr<Pict> pict, bool fromKept)
{
    const int n = ++m_pictures;
    const QString name = QStringLiteral("rtfpict:%1").arg(n);
    const QUrl dataUrl(QStringLiteral("rtfpict-data:%1").arg(n));
    if (!pict->data.isEmpty())
        m_doc->addResource(QTextDocument::ImageResource, dataUrl, pict->data);

    // Shown size: the goal size in twips, scaled; else picw/pich in pixels (bitmaps) or
    // hundredths of a millimetre (metafiles).
    const bool bitmap =
        pict->kind == "pngblip" || pict->kind == "jpegblip" || pict->kind == "dibitmap" || pict->kind == "wbitmap";
    double w = pict->goalw > 0 ? px(pict->goalw) : bitmap ? pict->picw : pict->picw * 96.0 / 2540.0;
    double h = pict->goalh > 0 ? px(pict->goalh) : bitmap ? pict->pich : pict->pich * 96.0 / 2540.0;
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
    if (fromKept)
        image.setProperty(ShownFromKept, true);
    else
        image.setProperty(PictHeader, pict->header);
    m_paras.appendImage(image);
}

// A control word, by what it acts on: a picture's own words, text and structure of the
// body, character and paragraph formats, table rows, the file's tables, destinations (the
// keywords come in these groups, in this order).
void RtfReader::handleWord(int keyword, bool hasParam, int param, const char *start, const char *end)
{
    const bool starred = m_starNext;
    const bool atGroupStart = m_groupJustOpened;
    m_starNext = false;
    m_groupJustOpened = false;
    const Dest dest = cur().dest;

    if (dest == Dest::Pict) {
        pictWord(keyword, param, starred, atGroupStart, start, end);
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
    if (dest == Dest::Body && !m_paras.bodyStarted() && !m_paragraphSeen && start && keyword == KwUnknown
        && m_groups.depth() == 1) {
        // Document and section settings before the text (paper size, margins, ...).
        m_prologue.append(start, end - start);
        return;
    }
    if (keyword == KwUnknown)
        return;
    if (keyword < KwPlain) {
        if (dest == Dest::Body
            && (keyword == KwPar || keyword == KwCell || keyword == KwNestcell || keyword == KwRow
                || keyword == KwNestrow || keyword == KwSect || keyword == KwPage))
            ++m_sharedEvents; // the paragraph or table the text is in
        textWord(keyword, param, dest);
        return;
    }
    // Row definitions, code pages, the default font, the list tables, the next tab's type
    // (fonts, colours and styles count where they are added).
    if ((keyword >= KwTrowd && keyword < KwPictKind) || (keyword >= KwAnsicpg && keyword <= KwDeff)
        || (keyword >= KwList && keyword < KwFirstDestination
            && (dest == Dest::ListTable || dest == Dest::ListOverrideTable))
        || keyword == KwTqr || keyword == KwTqc || keyword == KwTqdec)
        ++m_sharedEvents;
    State &st = top();
    if (keyword < KwPard)
        charWord(st, keyword, hasParam, param);
    else if (keyword < KwTrowd)
        paragraphWord(st, keyword, hasParam, param);
    else if (keyword < KwPictKind)
        m_tableBuilder.handleDefinition(
            keyword, param, st.nestProps ? std::max<int>(2, st.para.itap) : 1, wordName(start, end));
    else if (keyword >= KwAnsicpg && keyword < KwFirstDestination)
        documentWord(st, keyword, hasParam, param);
    else if (keyword >= KwFirstDestination)
        destinationWord(st, keyword, atGroupStart);
}

// Character formats, character styles, a font's number, and formats a save cannot keep.
void RtfReader::charWord(State &st, int keyword, bool hasParam, int param)
{
    const bool on = !hasParam || param != 0;
    switch (keyword) {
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
    case KwV:
        if (on && st.dest == Dest::Body)
            noteUnkept(QStringLiteral("hidden text"));
        break;
    case KwParaBorder:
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
    default: applyCharWord(st.ch, keyword, hasParam, param); break;
    }
}

// A picture's own control words are kept as they stood, for writing it back.
void RtfReader::pictWord(int keyword, int param, bool starred, bool atGroupStart, const char *start, const char *end)
{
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
        while (!m_pict->kind.isEmpty() && (std::isdigit(uchar(m_pict->kind.back())) || m_pict->kind.back() == '-'))
            m_pict->kind.chop(1);
        break;
    case KwPicw: m_pict->picw = param; break;
    case KwPich: m_pict->pich = param; break;
    case KwPicwgoal: m_pict->goalw = param; break;
    case KwPichgoal: m_pict->goalh = param; break;
    case KwPicscalex: m_pict->scalex = param > 0 ? param : 100; break;
    case KwPicscaley: m_pict->scaley = param > 0 ? param : 100; break;
    default: break;
    }
}

// Words that put text or end a paragraph, cell, row or page.
bool RtfReader::textWord(int keyword, int param, Dest dest)
{
    switch (keyword) {
    case KwPar:
        if (dest == Dest::Body)
            m_paras.endParagraph();
        return true;
    case KwCell:
    case KwNestcell:
        if (dest == Dest::Body)
            m_paras.cellEnd(keyword == KwCell ? 1 : std::max<int>(2, cur().para.itap));
        return true;
    case KwRow:
        if (dest == Dest::Body)
            m_paras.rowEnd(1);
        return true;
    case KwNestrow:
        if (dest == Dest::Body)
            m_paras.rowEnd(std::max<int>(2, cur().para.itap));
        return true;
    case KwSect:
        if (dest == Dest::Body)
            noteUnkept(QStringLiteral("section breaks"));
        [[fallthrough]];
    case KwPage:
        if (dest == Dest::Body)
            m_paras.pageBreak();
        return true;
    case KwLine: put(0x2028); return true;
    case KwTab: put(U'\t'); return true;
    case KwEmdash: put(0x2014); return true;
    case KwEndash: put(0x2013); return true;
    case KwEmspace: put(0x2003); return true;
    case KwEnspace: put(0x2002); return true;
    case KwQmspace: put(0x2005); return true;
    case KwBullet: put(0x2022); return true;
    case KwLquote: put(0x2018); return true;
    case KwRquote: put(0x2019); return true;
    case KwLdblquote: put(0x201C); return true;
    case KwRdblquote: put(0x201D); return true;
    case KwZwj: put(0x200D); return true;
    case KwZwnj: put(0x200C); return true;
    case KwLtrmark: put(0x200E); return true;
    case KwRtlmark: put(0x200F); return true;
    case KwChftn:
        if (dest == Dest::Body) {
            // The number of a footnote in the text: shown as the footnote's number, written
            // back as \chftn (the footnote itself is kept as it stood, next to it).
            State &st = top();
            const bool was = st.ch.footnoteMark;
            st.ch.footnoteMark = true;
            for (const QChar c : QString::number(++m_footnotes))
                m_paras.putBody(c.unicode());
            top().ch.footnoteMark = was;
        }
        return true;
    case KwRtfWord: return true;
    case KwU: {
        int v = param;
        if (v < 0)
            v += 65536;
        put(v >= 0 && v <= 0xFFFF ? char32_t(v) : char32_t(0xFFFD), true);
        m_skip = cur().uc;
        return true;
    }
    default: break;
    }
    return false;
}

// Paragraph formats, \uc and paragraph styles.
void RtfReader::paragraphWord(State &st, int keyword, bool hasParam, int param)
{
    const bool on = !hasParam || param != 0;
    switch (keyword) {
    case KwUc: st.uc = std::clamp(hasParam ? param : 1, 0, 16); break;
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
                m_docTables.overrides.insert(m_overrideLs, m_overrideList);
        } else {
            st.para.ls = std::clamp(param, 0, 1 << 20);
        }
        break;
    case KwIlvl: st.para.ilvl = (unsigned char)std::clamp(param, 0, 8); break;
    case KwPnlvlblt: st.para.pn = Pn::Bullet; break;
    case KwPnlvlbody:
    case KwPnNumbered: st.para.pn = Pn::Numbered; break;
    case KwPnlvlcont: st.para.pn = Pn::Cont; break;
    case KwPndec: st.para.pnStyle = 0; break;
    case KwPnucltr: st.para.pnStyle = (signed char)QTextListFormat::ListUpperAlpha; break;
    case KwPnlcltr: st.para.pnStyle = (signed char)QTextListFormat::ListLowerAlpha; break;
    case KwPnucrm: st.para.pnStyle = (signed char)QTextListFormat::ListUpperRoman; break;
    case KwPnlcrm: st.para.pnStyle = (signed char)QTextListFormat::ListLowerRoman; break;
    case KwS:
        if (st.dest == Dest::StyleSheet) {
            st.style = std::max(param, 0);
        } else if (const auto it = m_styles.constFind(std::max(param, 0)); it == m_styles.constEnd()) {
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
    default: break;
    }
}

// The code pages, fonts, colours and lists the file defines.
void RtfReader::documentWord(State &st, int keyword, bool hasParam, int param)
{
    switch (keyword) {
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
                st.cp = codePage(number > 0                                  ? number
                        : number < 0 && CodePage::isDoubleBytePage(m_ansiCp) ? 1252
                                                                             : m_ansiCp);
            }
        }
        break;
    case KwAnsicpg:
        if (hasParam && param > 0) {
            m_ansiCp = param;
            st.cp = codePageForFont(st.ch.font);
        }
        break;
    case KwAnsi:
        m_ansiCp = 1252;
        st.cp = codePage(1252);
        break;
    case KwMac:
        m_ansiCp = 10000;
        st.cp = codePage(10000);
        break;
    case KwPc:
        m_ansiCp = 437;
        st.cp = codePage(437);
        break;
    case KwPca:
        m_ansiCp = 850;
        st.cp = codePage(850);
        break;
    case KwDeff: m_docTables.deff = param; break;
    case KwRed:
        m_red = std::clamp(param, 0, 255);
        m_colorSet = true;
        break;
    case KwGreen:
        m_green = std::clamp(param, 0, 255);
        m_colorSet = true;
        break;
    case KwBlue:
        m_blue = std::clamp(param, 0, 255);
        m_colorSet = true;
        break;
    case KwList:
        if (st.dest == Dest::ListTable && m_docTables.lists.size() < 65536) {
            m_docTables.lists.emplace_back();
            m_docTables.listIndexStale = true;
        }
        break;
    case KwListlevel:
        if (st.dest == Dest::ListTable && !m_docTables.lists.empty() && m_docTables.lists.back().levels.size() < 9)
            m_docTables.lists.back().levels.push_back(0);
        break;
    case KwLevelnfc:
        if (st.dest == Dest::ListTable && !m_docTables.lists.empty() && !m_docTables.lists.back().levels.empty())
            m_docTables.lists.back().levels.back() = param;
        break;
    case KwListid:
        if (st.dest == Dest::ListTable && !m_docTables.lists.empty()) {
            m_docTables.lists.back().id = param;
            m_docTables.listIndexStale = true;
        } else if (st.dest == Dest::ListOverrideTable) {
            m_overrideList = param;
            if (m_overrideLs >= 0)
                m_docTables.overrides.insert(m_overrideLs, m_overrideList);
        }
        break;
    case KwListoverride:
        m_overrideLs = -1;
        m_overrideList = 0;
        break;
    default: break;
    }
}

// Words that make the group a destination.
void RtfReader::destinationWord(State &st, int keyword, bool atGroupStart)
{
    switch (keyword) {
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
            if (m_paras.listText.isEmpty())
                m_paras.listTextCh = st.ch;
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
        if (st.dest == Dest::Body && m_docTables.fields.size() < 1000000) {
            // A field in another's result (a page reference as a link's text) is kept
            // inside the outermost one.
            int outer = st.ch.field;
            if (outer > 0 && m_docTables.fields[outer - 1].outer > 0)
                outer = m_docTables.fields[outer - 1].outer;
            m_docTables.fields.push_back(Field{QString(), false, m_paras.bodyEvents, m_sharedEvents,
                {m_prologue.size(), m_paras.pendingRaw.size()}, outer});
            st.fieldIndex = int(m_docTables.fields.size());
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
    case KwShppict: break;
    case KwNesttableprops:
        // Row properties of a nested table; some writers put text in here as well.
        st.nestProps = true;
        break;
    case KwDrop: st.dest = Dest::Drop; break;
    case KwSkip:
        st.dest = Dest::Skip;
        st.keepRaw = atGroupStart;
        st.groupStart = atGroupStart ? m_skipStart : nullptr;
        break;
    default: break;
    }
}

} // namespace rtf
