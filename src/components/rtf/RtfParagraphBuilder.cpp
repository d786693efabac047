#include "RtfParagraphBuilder.h"

#include "Rtf.h"
#include "RtfTableBuilder.h"
#include "RtfTokenizer.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>

namespace rtf::reader {

namespace {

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

size_t qHash(const ParaState &p, size_t seed)
{
    return qHashMulti(seed, int(p.align), p.ls, p.li, p.ri, p.fi, p.sb, p.sa, p.sl, p.tabs, p.itap,
        p.ilvl | (int(p.pnStyle) << 8) | (int(p.pn) << 16) | (p.slmult ? 1 << 20 : 0) | (p.intbl ? 1 << 21 : 0)
            | (p.pageBreakBefore ? 1 << 22 : 0) | (int(p.given) << 23),
        p.style, p.outline);
}

ParagraphBuilder::ParagraphBuilder(QTextDocument *doc, QTextCursor &cursor, const GroupStack &groups,
    DocumentTables &tables, TableBuilder &tableBuilder)
    : m_doc(doc), m_cursor(cursor), m_groups(groups), m_docTables(tables), m_tables(tableBuilder)
{ }

const State &ParagraphBuilder::cur() const { return m_groups.cur(); }

// A run of printable ASCII in the body: one format check, one append.
void ParagraphBuilder::appendAscii(const char *p, const char *q)
{
    const State &st = cur();
    if (m_runs.empty() || !(m_runs.back().ch == st.ch) || m_runs.back().image || m_runs.back().extra >= 0)
        m_runs.push_back(Run{st.ch, m_para.size()});
    m_para.append(QLatin1StringView(p, q - p));
    ++bodyEvents;
    if (st.ch.field > 0)
        markFieldResult(st.ch.field);
    m_bodyStarted = true;
    if (m_para.size() > FlushChars) {
        insertRuns();
        askKeepGoing();
    }
}

// Text of a field's result: the field and the one whose result holds it have a result.
void ParagraphBuilder::markFieldResult(int field)
{
    Field &f = m_docTables.fields[field - 1];
    f.hasResult = true;
    if (f.outer > 0)
        m_docTables.fields[f.outer - 1].hasResult = true;
}

void ParagraphBuilder::appendImage(QTextImageFormat image)
{
    m_images.push_back(image);
    if (m_pendingHigh) {
        // A lone high surrogate before the picture: one replacement character, and the kept
        // groups stay with the picture they came before.
        m_para.back() = QChar(0xFFFD);
        m_pendingHigh = false;
    }
    if (!pendingRaw.isEmpty()) {
        m_raws.push_back(pendingRaw);
        pendingRaw.clear();
        image.setProperty(RawBefore, m_raws.back());
        m_images.back() = image;
    }
    m_runs.push_back(Run{cur().ch, m_para.size(), int(m_images.size() - 1), true});
    m_para.append(QChar(QChar::ObjectReplacementCharacter));
    ++bodyEvents;
    m_bodyStarted = true;
}

void ParagraphBuilder::putBody(char16_t c)
{
    if (m_pendingHigh && !QChar::isLowSurrogate(c))
        m_para.back() = QChar(0xFFFD);
    else if (!m_pendingHigh && QChar::isLowSurrogate(c))
        c = 0xFFFD;
    m_pendingHigh = QChar::isHighSurrogate(c);
    const State &st = cur();
    if (!pendingRaw.isEmpty()) {
        // The groups kept since the last character go with this one.
        m_raws.push_back(pendingRaw);
        pendingRaw.clear();
        m_runs.push_back(Run{st.ch, m_para.size(), int(m_raws.size() - 1)});
    } else if (m_runs.empty() || !(m_runs.back().ch == st.ch) || m_runs.back().image || m_runs.back().extra >= 0) {
        m_runs.push_back(Run{st.ch, m_para.size()});
    }
    if (st.ch.field > 0)
        markFieldResult(st.ch.field);
    m_para.append(QChar(c));
    ++bodyEvents;
    m_bodyStarted = true;
    if (m_para.size() > FlushChars && !m_pendingHigh) {
        insertRuns();
        askKeepGoing();
    }
}

void ParagraphBuilder::pageBreak()
{
    if (!m_para.isEmpty() || m_blockStarted)
        endParagraph();
    m_pendingPageBreak = true;
}

int ParagraphBuilder::paragraphDepth(const ParaState &p) const
{
    if (!p.intbl)
        return m_cellDepth;
    return std::max<int>(1, p.itap);
}

void ParagraphBuilder::cellEnd(int depth)
{
    ++bodyEvents;
    flushRun();
    if (!m_para.isEmpty() || m_blockStarted || !m_runs.empty() || !listText.isEmpty()) {
        // A paragraph a \cell ends is in the cell, \intbl or not: simple writers leave it out.
        m_cellDepth = depth;
        endParagraph();
        m_cellDepth = 0;
    }
    // An empty cell, or one whose paragraphs ended with \par: its place must exist all the
    // same, in a table of the cell's depth.
    if (m_tables.cellNeedsPlace(depth))
        ensureTableDepth(depth);
    if (!pendingRaw.isEmpty()) {
        QTextBlockFormat bf = m_cursor.blockFormat();
        bf.setProperty(RawAtEnd, bf.property(RawAtEnd).toByteArray() + pendingRaw);
        m_cursor.setBlockFormat(bf);
        pendingRaw.clear();
    }
    m_tables.endCell(depth);
}

void ParagraphBuilder::rowEnd(int depth)
{
    flushRun();
    if (!m_para.isEmpty() || m_blockStarted || !m_runs.empty())
        cellEnd(depth);
    m_tables.endRow(depth);
}

void ParagraphBuilder::ensureTableDepth(int depth)
{
    flushRun();
    m_tables.ensureDepth(depth);
}

// The paragraph's \ls, -1 for none: \ls0 counts only where the list override table defines it.
int ParagraphBuilder::listOverride(const ParaState &p) const
{
    return p.ls > 0 || (p.ls == 0 && m_docTables.overrides.contains(0)) ? p.ls : -1;
}

int ParagraphBuilder::listStyle(const ParaState &p, int *level)
{
    *level = p.ilvl;
    if (p.pn == Pn::Bullet) {
        *level = 0;
        return QTextListFormat::ListDisc;
    }
    if (p.pn == Pn::Cont)
        return 0; // the list's text goes on, without a number
    const int ls = listOverride(p);
    if (p.pn == Pn::Numbered && ls < 0) {
        *level = std::max<int>(0, p.ilvl);
        return p.pnStyle ? p.pnStyle : int(QTextListFormat::ListDecimal);
    }
    if (ls < 0)
        return 0;
    if (m_docTables.listIndexStale) {
        m_docTables.listIndex.clear();
        for (size_t i = 0; i < m_docTables.lists.size(); ++i) {
            if (!m_docTables.listIndex.contains(m_docTables.lists[i].id))
                m_docTables.listIndex.insert(m_docTables.lists[i].id, int(i));
        }
        m_docTables.listIndexStale = false;
    }
    const int listId = m_docTables.overrides.value(ls, ls);
    const auto it = m_docTables.listIndex.constFind(listId);
    if (it == m_docTables.listIndex.constEnd()) {
        // No list table to say: a single symbol before the tab of \listtext is a bullet.
        const QString mark = listText.trimmed();
        return mark.size() == 1 && !mark.at(0).isLetterOrNumber() ? QTextListFormat::ListDisc : 0;
    }
    const std::vector<int> &levels = m_docTables.lists[*it].levels;
    if (levels.empty())
        return 0;
    return styleForNfc(levels[std::min<size_t>(p.ilvl, levels.size() - 1)]);
}

QTextBlockFormat ParagraphBuilder::blockFormat(const ParaState &p, bool inList) const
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
        for (const Tab &t : m_docTables.tabSets[p.tabs]) {
            const QTextOption::TabType type = t.type == 1 ? QTextOption::CenterTab
                : t.type == 2                             ? QTextOption::RightTab
                : t.type == 3                             ? QTextOption::DelimiterTab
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

QTextBlockFormat ParagraphBuilder::cachedBlockFormat(const ParaState &p, bool inList)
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

QTextCharFormat ParagraphBuilder::charFormat(const CharState &ch)
{
    const auto it = m_formats.constFind(ch);
    if (it != m_formats.constEnd())
        return *it;
    QTextCharFormat f;
    const auto font = m_docTables.fonts.constFind(ch.font < 0 ? m_docTables.deff : ch.font);
    QString family;
    if (font != m_docTables.fonts.constEnd() && !font->name.isEmpty())
        family = font->name;
    else if (const auto deff = m_docTables.fonts.constFind(m_docTables.deff); deff != m_docTables.fonts.constEnd())
        family = deff->name;
    if (family.isEmpty())
        family = m_doc->defaultFont().family();
    applyCharProps(f, ch, family, m_docTables.colors);
    const bool colored = f.hasProperty(QTextFormat::ForegroundBrush);
    if (ch.field > 0) {
        const std::vector<Field> &fields = m_docTables.fields;
        const int outer = fields[ch.field - 1].outer;
        const QString &instruction = fields[(outer > 0 ? outer : ch.field) - 1].instruction;
        f.setProperty(FieldId, outer > 0 ? outer : ch.field);
        f.setProperty(FieldInstruction, instruction);
        QString href = hyperlinkTarget(instruction);
        if (outer > 0) {
            f.setProperty(InnerFieldId, ch.field);
            f.setProperty(InnerFieldInstruction, fields[ch.field - 1].instruction);
            if (href.isEmpty())
                href = hyperlinkTarget(fields[ch.field - 1].instruction);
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
void ParagraphBuilder::startBlock()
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
    m_blockMaybeInList = true;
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
        } else {
            m_blockMaybeInList = false;
        }
        m_cursor.insertBlock(bf, charFormat(cur().ch));
    }
    m_blockStarted = true;

    if (!listText.isEmpty() && style == 0) {
        // Numbering text of a list this reader does not show as a list: keep it as text.
        m_cursor.insertText(listText, charFormat(listTextCh));
    }
}

// The list a paragraph of these formats goes on at its end, as endParagraph() chooses
// it, when it is one that exists and has room; else none.
const QTextList *ParagraphBuilder::listToJoin(const ParaState &para, int style, int level) const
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
        const auto it = m_numberedLists.constFind((std::max(listOverride(para), -1)) * 16 + level);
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
void ParagraphBuilder::insertRuns()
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
                m_cursor.insertText(
                    QString::fromRawData(m_para.constData() + start + 1, stop - start - 1), charFormat(run.ch));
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
            m_cursor.insertText(QString::fromRawData(m_para.constData() + from, stop - from), charFormat(run.ch));
    }
    m_runs.clear();
    m_para.clear();
}

// The line separators of a run of empty paragraphs, inserted in one piece.
void ParagraphBuilder::flushRun()
{
    if (m_runSeparators == 0)
        return;
    m_cursor.insertText(QString(m_runSeparators, QChar(QChar::LineSeparator)), charFormat(m_runCh));
    m_runSeparators = 0;
}

void ParagraphBuilder::endParagraph()
{
    ++bodyEvents;
    if (m_para.isEmpty() && m_runs.empty() && !m_blockStarted && listText.isEmpty() && pendingRaw.isEmpty()
        && !m_pendingPageBreak && !m_useCurrentBlock && m_emptyRun >= EmptyBlocksBeforeRun
        && cur().para == m_emptyRunPara && paragraphDepth(cur().para) == m_tables.depth()) {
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
        askKeepGoing();
        return;
    }
    const bool empty =
        m_para.isEmpty() && m_runs.empty() && !m_blockStarted && listText.isEmpty() && pendingRaw.isEmpty();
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
    if (!pendingRaw.isEmpty()) {
        QTextBlockFormat bf = m_cursor.blockFormat();
        bf.setProperty(RawAtEnd, pendingRaw);
        m_cursor.setBlockFormat(bf);
        pendingRaw.clear();
    }

    if (style != 0 && style != QTextListFormat::ListStyleUndefined) {
        const bool bullet = style == QTextListFormat::ListDisc;
        if (bullet && !m_prevBullet)
            m_bulletLists.fill(ListRun{});
        ListRun &run = bullet ? m_bulletLists[level] : m_numberedLists[(std::max(listOverride(para), -1)) * 16 + level];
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
            const bool goesOn = !bullet && run.list && run.count >= chunk && run.list->format().style() == style;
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
        if (QTextList *list = m_blockMaybeInList ? m_cursor.block().textList() : nullptr) {
            // Made in a list at its start, the paragraph's formats at its end name none.
            list->remove(m_cursor.block());
            m_cursor.setBlockFormat(cachedBlockFormat(para, false));
        }
        m_prevBullet = false;
        if (para.pn == Pn::None && listOverride(para) < 0)
            m_numberedLists.remove(-16 + level);
    }
    m_blockStarted = false;
    listText.clear();
    if (empty && style == 0) {
        if (m_emptyRun == 0 || !(para == m_emptyRunPara))
            m_emptyRun = 0;
        m_emptyRunPara = para;
        ++m_emptyRun;
    } else {
        m_emptyRun = 0;
    }
    askKeepGoing();
}

} // namespace rtf::reader
