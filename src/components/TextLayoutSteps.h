#pragma once

#include <QAbstractTextDocumentLayout>
#include <QList>
#include <QPointF>
#include <QTextLayout>

#include <algorithm>

// Steps every layout of ours takes on one QTextLayout: the paragraph's, a piece's of a long
// paragraph, a table cell's.
namespace layoutsteps {

// The parts of the context's selections that fall in [position, position + length), as
// ranges of a layout whose text starts at position.
inline QList<QTextLayout::FormatRange> selectionRanges(
    const QAbstractTextDocumentLayout::PaintContext &context, int position, int length)
{
    QList<QTextLayout::FormatRange> ranges;
    for (const auto &s : context.selections) {
        const int start = s.cursor.selectionStart();
        const int end = s.cursor.selectionEnd();
        if (end <= position || start >= position + length || start == end)
            continue;
        QTextLayout::FormatRange r;
        r.start = std::max(start, position) - position;
        r.length = std::min(end, position + length) - position - r.start;
        r.format = s.format;
        ranges.append(r);
    }
    return ranges;
}

// The place in the layout's text under a point given in the layout's coordinates (its
// position taken off): 0 for a layout without lines, -1 for an exact hit that misses.
inline int hitTest(const QTextLayout *layout, const QPointF &at, Qt::HitTestAccuracy accuracy)
{
    const int count = layout->lineCount();
    if (count == 0)
        return 0;
    int i = 0;
    while (i + 1 < count && at.y() >= layout->lineAt(i + 1).y())
        ++i;
    const QTextLine line = layout->lineAt(i);
    if (accuracy == Qt::ExactHit
        && (at.y() < line.y() || at.y() > line.y() + line.height() || at.x() < line.x()
            || at.x() > line.x() + line.naturalTextWidth()))
        return -1;
    return line.xToCursor(at.x());
}

} // namespace layoutsteps
