#include "components/RichTextControl.h"
#include "components/LazyDocumentLayout.h"
#include "components/rtf/Rtf.h"

#include "platform/Twips.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>
#include <QScrollBar>
#include <QFontMetricsF>

#include <unordered_set>

#include <algorithm>
#include <functional>
#include <unordered_map>

// The copy of the document laid out for one print job, and its lines in document order
// with their places on one endless page of the rectangle's width.
struct RichTextControl::PrintLayout {
    struct Line {
        qsizetype textPosition; // first character, counted as in Text()
        double top;
        double bottom;
        int block; // block number
        int index; // line number within the block
    };

    // The copy is measured in points on a device of its own: with design metrics the lines
    // break as on any device (the printer's, the screen's), and a long document stays within
    // the layout's fixed-point coordinates (at 1200 dpi they end after some 3000 pages).
    QImage measure;
    std::unique_ptr<QTextDocument> document;
    QPaintDevice *device = nullptr;
    double width = 0; // points
    std::vector<Line> lines;
    qsizetype textLength = 0;
    double height = 0;
    // Marks of numbered paragraphs drawn here rather than by the copy's layout, which
    // would start each piece of a long list at 1 (empty: the layout draws them all).
    std::unordered_map<int, QString> marks; // by block number
};

namespace {

constexpr QChar LineSeparator(0x2028);

using Progress = std::function<bool(qsizetype done, qsizetype total)>;

// When a long step reports how far it is (and lets the progress window's events through):
// every 500 paragraphs, and sooner when they take more than 10 ms, so that the window's
// thread is never held much longer.
class ReportClock {
public:
    ReportClock() { m_clock.start(); }
    bool due()
    {
        ++m_calls;
        if (m_calls < 500 && (m_calls % 8 != 0 || m_clock.elapsed() < 10))
            return false;
        m_calls = 0;
        m_clock.restart();
        return true;
    }

private:
    QElapsedTimer m_clock;
    int m_calls = 0;
};

// The copy printed from. Paragraph by paragraph, which takes half the time of
// QTextDocument::clone() and can tell how far it got (and stop: nullptr); a document with
// frames (tables) is cloned whole.
std::unique_ptr<QTextDocument> copyForPrinting(const QTextDocument *source, const Progress &progress)
{
    if (!source->rootFrame()->childFrames().isEmpty())
        return std::unique_ptr<QTextDocument>(source->clone());
    auto copy = std::make_unique<QTextDocument>();
    copy->setUndoRedoEnabled(false);
    copy->setDefaultFont(source->defaultFont());
    copy->setDefaultTextOption(source->defaultTextOption());
    copy->setIndentWidth(source->indentWidth());
    QTextCursor out(copy.get());
    out.beginEditBlock();
    std::unordered_map<const QTextList *, QTextList *> lists;
    const qsizetype total = source->characterCount();
    ReportClock report;
    for (QTextBlock block = source->begin(); block.isValid(); block = block.next()) {
        if (progress && report.due() && !progress(block.position(), total))
            return nullptr;
        // List membership is an object of the source document: the copy makes its own.
        QTextBlockFormat format = block.blockFormat();
        format.clearProperty(QTextFormat::ObjectIndex);
        if (block == source->begin()) {
            out.setBlockFormat(format);
            out.setBlockCharFormat(block.charFormat());
        } else {
            out.insertBlock(format, block.charFormat());
        }
        if (QTextList *list = block.textList()) {
            if (auto it = lists.find(list); it != lists.end())
                it->second->add(out.block());
            else
                lists.emplace(list, out.createList(list->format()));
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // A picture's image is a resource of the source document: the copy needs it too.
            if (fragment.charFormat().isImageFormat()) {
                const QUrl name(fragment.charFormat().toImageFormat().name());
                if (!copy->resource(QTextDocument::ImageResource, name).isValid())
                    copy->addResource(
                        QTextDocument::ImageResource, name, source->resource(QTextDocument::ImageResource, name));
            }
            out.insertText(fragment.text(), fragment.charFormat());
        }
    }
    out.endEditBlock();
    return copy;
}

// A document with a list kept in pieces: its numbered marks, counted across the pieces, go
// to marks, and the copy's numbered lists lose their style so that its layout draws none
// of them (their indents stay). Blocks of the copy have the numbers of the source's.
void takeListMarks(const QTextDocument *source, QTextDocument *copy, std::unordered_map<int, QString> &marks)
{
    bool pieces = false;
    std::vector<std::pair<int, QString>> found = rtf::numberedListMarks(source, &pieces);
    if (!pieces)
        return;
    marks.reserve(found.size());
    for (auto &mark : found)
        marks.emplace(mark.first, std::move(mark.second));
    std::unordered_set<QTextList *> done;
    for (const auto &mark : marks) {
        QTextList *list = copy->findBlockByNumber(mark.first).textList();
        if (list && done.insert(list).second) {
            QTextListFormat lf = list->format();
            lf.setStyle(QTextListFormat::ListStyleUndefined);
            list->setFormat(lf);
        }
    }
}

} // namespace

qsizetype RichTextControl::formatRange(const FormatRange *range, bool render)
{
    finishLoading(); // a page is laid out from the whole text
    if (!range) {
        m_printLayout.reset();
        return 0;
    }
    QPaintDevice *device = range->hdcTarget;
    if (!device && range->hdc)
        device = range->hdc->device();
    if (!device)
        return range->cpMin;

    // The rectangle on the device, and its size in points (20 twips each).
    const QPoint origin(
        platform::twipsToPixelsX(range->rc.left(), device), platform::twipsToPixelsY(range->rc.top(), device));
    const double width = std::max(range->rc.width(), 20) / 20.0;
    const double height = std::max(range->rc.height(), 20) / 20.0;

    if (!m_printLayout || m_printLayout->device != device || m_printLayout->width != width) {
        // One layout of a copy: the document on screen keeps its own layout, and edits made
        // while a job runs do not move the pages under it.
        auto layout = std::make_shared<PrintLayout>();
        layout->device = device;
        layout->width = width;
        layout->measure = QImage(1, 1, QImage::Format_Mono);
        layout->measure.setDotsPerMeterX(qRound(72 / 0.0254));
        layout->measure.setDotsPerMeterY(qRound(72 / 0.0254));
        // Copying takes the first half of the progress, the layout the second.
        Progress copyProgress;
        if (m_printLayoutProgress)
            copyProgress = [this](qsizetype done, qsizetype total) { return m_printLayoutProgress(done / 2, total); };
        layout->document = copyForPrinting(document(), copyProgress);
        if (!layout->document)
            return range->cpMin;
        QTextDocument *doc = layout->document.get();
        takeListMarks(document(), doc, layout->marks);
        doc->setUseDesignMetrics(true);
        doc->documentLayout()->setPaintDevice(&layout->measure);
        doc->setDocumentMargin(0);
        doc->setTextWidth(width);

        QAbstractTextDocumentLayout *docLayout = doc->documentLayout();
        layout->textLength = TextLength();
        // Asking for each block's place lays the copy out up to it, so a long layout can tell
        // how far it got, and be stopped.
        const qsizetype characters = doc->characterCount();
        ReportClock report;
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            if (m_printLayoutProgress && report.due()
                && !m_printLayoutProgress((characters + block.position()) / 2, characters))
                return range->cpMin;
            // Block rectangles are in document coordinates (frames and table cells included);
            // the text layout's own lines are relative to its bounding rectangle.
            const QRectF blockRect = docLayout->blockBoundingRect(block);
            const QTextLayout *textLayout = block.layout();
            if (!textLayout || textLayout->lineCount() == 0)
                continue;
            const double blockTop = blockRect.top() - textLayout->boundingRect().top();
            const QString text = block.text();
            qsizetype separators = 0;
            int scanned = 0;
            for (int i = 0; i < textLayout->lineCount(); ++i) {
                const QTextLine line = textLayout->lineAt(i);
                const int start = line.textStart();
                for (; scanned < start && scanned < text.size(); ++scanned)
                    if (text.at(scanned) == LineSeparator)
                        ++separators;
                const double top = blockTop + line.y();
                layout->lines.push_back({qsizetype(block.position()) + start + block.blockNumber() + separators, top,
                    top + line.height(), block.blockNumber(), i});
            }
        }
        layout->height = docLayout->documentSize().height();
        m_printLayout = std::move(layout);
    }

    PrintLayout &layout = *m_printLayout;
    const std::vector<PrintLayout::Line> &lines = layout.lines;
    if (lines.empty() || range->cpMin >= layout.textLength)
        return layout.textLength;

    // The page starts with the line that holds cpMin.
    auto first = std::upper_bound(lines.begin(), lines.end(), range->cpMin,
        [](qsizetype pos, const PrintLayout::Line &l) { return pos < l.textPosition; });
    if (first != lines.begin())
        --first;
    const double top = first->top;
    const double limit = top + height;
    // Whole lines only; the first one always, even when it is taller than the rectangle,
    // so that every page moves on.
    auto end = first + 1;
    while (end != lines.end() && end->bottom <= limit)
        ++end;
    const qsizetype next = end == lines.end() ? layout.textLength : end->textPosition;
    const double bottom = end == lines.end() ? std::max(layout.height, (end - 1)->bottom) : std::max(end->top, top);

    if (render && range->hdc)
        drawBand(
            *range->hdc, layout, first - lines.begin(), end - lines.begin(), origin, std::min(bottom, top + height));
    return next;
}

// Draws the lines [first, end) of the layout, whose band ends at bottom (points, in the
// copy's coordinates; the rectangle's bottom for a line taller than it), with the band's
// top at origin (device pixels) on the painter.
void RichTextControl::drawBand(
    QPainter &painter, const PrintLayout &layout, std::size_t first, std::size_t end, QPoint origin, double bottom)
{
    const std::vector<PrintLayout::Line> &lines = layout.lines;
    QTextDocument *doc = layout.document.get();
    const double top = lines[first].top;
    const double height = bottom - top;
    painter.save();
    painter.translate(origin);
    painter.scale(layout.device->logicalDpiX() / 72.0, layout.device->logicalDpiY() / 72.0);
    painter.setClipRect(QRectF(0, 0, layout.width, height), Qt::IntersectClip);
    painter.translate(0, -top);
    // Paper is white: text without a colour of its own is black, whatever the screen's
    // colour scheme says.
    painter.setPen(Qt::black);

    // A paragraph that began on an earlier page: its remaining lines one by one. (The
    // document's own drawing would add the line just above the band, cut off, whose text
    // would still be in the page.)
    std::size_t rest = first;
    if (lines[first].index > 0) {
        const QTextBlock block = doc->findBlockByNumber(lines[first].block);
        const QTextLayout *textLayout = block.layout();
        for (; rest < end && lines[rest].block == lines[first].block; ++rest)
            textLayout->lineAt(lines[rest].index).draw(&painter, textLayout->position());
    }

    // Paragraphs that begin on this page: the document draws them with everything that
    // goes with them (list bullets, ...). The clip keeps lines that only touch the band
    // out of it.
    if (rest < end) {
        const double from = lines[rest].top;
        const double edge = 0.25;
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(0, from + edge, layout.width, std::max(bottom - from - 2 * edge, edge));
        context.palette.setColor(QPalette::Text, Qt::black);
        context.palette.setColor(QPalette::WindowText, Qt::black);
        context.palette.setColor(QPalette::Base, Qt::white);
        context.palette.setColor(QPalette::Window, Qt::white);
        context.palette.setColor(QPalette::Link, Qt::blue);
        doc->documentLayout()->draw(&painter, context);
        if (!layout.marks.empty()) {
            QAbstractTextDocumentLayout *docLayout = doc->documentLayout();
            for (std::size_t i = rest; i < end; ++i) {
                if (lines[i].index != 0)
                    continue;
                const auto mark = layout.marks.find(lines[i].block);
                if (mark == layout.marks.end())
                    continue;
                const QTextBlock block = doc->findBlockByNumber(lines[i].block);
                const QRectF blockRect = docLayout->blockBoundingRect(block);
                // Qt's block rectangle starts at the text layout's position.
                const QPointF at(blockRect.left(), blockRect.top() - block.layout()->boundingRect().top());
                LazyDocumentLayout::drawListMark(&painter, block, at, &layout.measure, mark->second);
            }
        }
    }
    painter.restore();
}

void RichTextControl::drawListNumbers(const QRect &rect)
{
    QTextDocument *doc = document();
    QAbstractTextDocumentLayout *docLayout = doc->documentLayout();
    if (!doc->property(rtf::LongListsProperty).toBool() || qobject_cast<LazyDocumentLayout *>(docLayout))
        return;
    const QRectF area = documentRect(rect); // in the document
    QTextBlock block = doc->findBlock(docLayout->hitTest(area.topLeft(), Qt::FuzzyHit));
    if (!block.isValid())
        block = doc->begin();
    // Cells of a row above the hit one may reach into the area too.
    for (int back = 0; back < 64 && block.previous().isValid()
         && docLayout->blockBoundingRect(block.previous()).bottom() >= area.top();
         ++back)
        block = block.previous();
    QPainter painter(viewport());
    painter.setTransform(documentToViewport());
    painter.setClipRect(area);
    const QPaintDevice *device = docLayout->paintDevice() ? docLayout->paintDevice() : viewport();
    for (; block.isValid(); block = block.next()) {
        const QRectF blockRect = docLayout->blockBoundingRect(block);
        if (blockRect.top() > area.bottom())
            break;
        const QTextList *list = block.textList();
        const QTextLayout *tl = block.layout();
        if (!list || list->format().intProperty(rtf::ListNumberOffset) <= 0 || !tl || tl->lineCount() == 0
            || blockRect.bottom() < area.top())
            continue;
        const QString number = rtf::listItemText(block);
        if (number.isEmpty())
            continue;
        // Qt's mark stands a space before the first line, as wide as its text: cover it with
        // what lies behind it, then draw the right one there.
        const QPointF origin(blockRect.left(), blockRect.top() - tl->boundingRect().top()); // the layout's position
        const QTextLine first = tl->lineAt(0);
        QFont font = QTextCursor(block).charFormat().font();
        font = QFont(font, device);
        const QFontMetricsF fm(font, device);
        const QString shown = list->itemText(block);
        const QPointF at = origin + first.naturalTextRect().topLeft();
        const qreal space = fm.horizontalAdvance(QLatin1Char(' '));
        const QRectF wrong(at.x() - space - fm.horizontalAdvance(shown) - 2, at.y(),
            fm.horizontalAdvance(shown) + 2 + space / 2, std::max<qreal>(first.height(), fm.height()));
        QBrush behind = palette().brush(QPalette::Base);
        if (block.blockFormat().background().style() != Qt::NoBrush)
            behind = block.blockFormat().background();
        else if (auto *table = qobject_cast<QTextTable *>(QTextCursor(block).currentFrame())) {
            const QTextTableCell cell = table->cellAt(block.position());
            if (cell.isValid() && cell.format().background().style() != Qt::NoBrush)
                behind = cell.format().background();
        }
        painter.fillRect(wrong, behind);
        painter.setPen(palette().color(QPalette::Text));
        LazyDocumentLayout::drawListMark(&painter, block, origin, device, number);
    }
}
