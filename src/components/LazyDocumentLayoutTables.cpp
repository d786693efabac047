// The part of the layout for big documents that places tables in the flow: each table of the
// root frame is laid out by a LazyTableLayout, and its height is held by its first paragraph.
#include "components/LazyDocumentLayout.h"
#include "components/LazyTableLayout.h"

#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <cmath>

QTextTable *LazyDocumentLayout::tableOf(const QTextBlock &block) const
{
    const QTextFrame *root = document()->rootFrame();
    QTextFrame *f = document()->frameAt(block.position());
    while (f && f != root && f->parentFrame() != root)
        f = f->parentFrame();
    return f && f != root ? qobject_cast<QTextTable *>(f) : nullptr;
}

LazyTableLayout *LazyDocumentLayout::tableLayout(QTextTable *table) const
{
    auto &slot = m_tables[table];
    // A table of the same address as one deleted is another table.
    if (!slot || slot->table() != table)
        slot = std::make_unique<LazyTableLayout>(table, this);
    return slot.get();
}

float LazyDocumentLayout::tableHeight(QTextTable *table, bool layOut) const
{
    LazyTableLayout *t = tableLayout(table);
    if (layOut && (!t->isLaidOut() || t->available() != textWidth()))
        t->layout(textWidth(), textWidth() + rightMargin());
    // Laid out for another width, or fonts, its height there is the best estimate (and keeps
    // a scroll bar that a new width brought from going again).
    if (t->hasHeight())
        return float(t->height());
    const Metrics &m = metricsFor(document()->findBlock(table->firstPosition()));
    return float(LazyTableLayout::estimateHeight(table, textWidth(), m.lineHeight, m.charWidth));
}

void LazyDocumentLayout::layoutTable(QTextTable *table, int number) const
{
    const float old = m_info[size_t(number)].height;
    const float height = tableHeight(table, true);
    LazyTableLayout *t = tableLayout(table);
    m_widest = std::max(m_widest, t->x() + t->width());
    if (t->x() + t->width() > m_widestTable) {
        m_widestTable = t->x() + t->width();
        sizeMayHaveChanged();
    }
    m_info[size_t(number)].laidOut = true;
    m_recentTables.erase(std::remove(m_recentTables.begin(), m_recentTables.end(), table), m_recentTables.end());
    m_recentTables.push_back(table);
    // Tables keep their lines to a number of them, as paragraphs do to a budget.
    while (!m_inDraw && m_recentTables.size() > 32) {
        auto found = m_tables.find(m_recentTables.front());
        if (found != m_tables.end() && found->second->table()) {
            const int first = document()->findBlock(found->second->table()->firstPosition()).blockNumber();
            found->second->clear();
            if (first >= 0 && size_t(first) < m_info.size())
                m_info[size_t(first)].laidOut = false;
        }
        m_recentTables.erase(m_recentTables.begin());
    }
    if (height != old) {
        setHeight(number, height);
        sizeMayHaveChanged();
        auto *self = const_cast<LazyDocumentLayout *>(this);
        emit self->heightChanged(topOf(number), qreal(height) - qreal(old));
    }
}

bool LazyDocumentLayout::emptyBeforeTable(const QTextBlock &block)
{
    if (block.length() != 1)
        return false;
    const QTextBlockFormat bf = block.blockFormat();
    if (bf.hasProperty(QTextFormat::PageBreakPolicy) || bf.hasProperty(QTextFormat::BackgroundBrush))
        return false;
    const QTextFrame *f = block.document()->frameAt(block.position() + 1);
    return qobject_cast<const QTextTable *>(f) && f->firstPosition() == block.position() + 1
        && f->parentFrame() == block.document()->frameAt(block.position());
}

QTextTable *LazyDocumentLayout::emptyAfterTable(const QTextBlock &block)
{
    if (block.length() != 1 || block.position() == 0)
        return nullptr;
    QTextFrame *f = block.document()->frameAt(block.position() - 1);
    while (f && f->lastPosition() != block.position() - 1)
        f = f->parentFrame();
    if (!f || f->parentFrame() != block.document()->frameAt(block.position()))
        return nullptr;
    return qobject_cast<QTextTable *>(f);
}

void LazyDocumentLayout::settleTablesAbove(int number) const
{
    // A table's estimate can be some lines off. Where the caret goes far into a document,
    // the tables a view of it would show above it are laid out now, not when painted: so
    // the view the control scrolls to does not move once it is painted.
    constexpr qreal Reach = 1600;
    QTextDocument *doc = document();
    qreal above = 0;
    QTextBlock b = doc->findBlockByNumber(number).previous();
    while (b.isValid() && above < Reach) {
        if (QTextTable *table = tableOf(b)) {
            const QTextBlock first = doc->findBlock(table->firstPosition());
            ensureLaidOut(first, first.blockNumber());
            above += m_info[size_t(first.blockNumber())].height;
            b = first.previous();
        } else {
            above += m_info[size_t(b.blockNumber())].height;
            b = b.previous();
        }
    }
}

QPointF LazyDocumentLayout::tableOrigin(QTextTable *table, int firstNumber) const
{
    // In 1/64 of a pixel, cut as Qt's layout cuts its lengths: the table's lines then fall on
    // the same pixels as there.
    const qreal top = std::trunc(topOf(firstNumber) * 64) / 64;
    return QPointF(leftMargin() + tableLayout(table)->x(), top);
}
