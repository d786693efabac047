#include "components/RichTextControl.h"
#include "components/LazyDocumentLayout.h"
#include "components/PrintCopy.h"
#include "components/rtf/Rtf.h"

#include "platform/Twips.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QTimer>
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

using printcopy::Progress;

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

// A layout that lays nothing out, for a copy about to be freed.
class NoLayout : public QAbstractTextDocumentLayout {
public:
    using QAbstractTextDocumentLayout::QAbstractTextDocumentLayout;
    void draw(QPainter *, const PaintContext &) override { }
    int hitTest(const QPointF &, Qt::HitTestAccuracy) const override { return -1; }
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override { return {}; }
    QRectF frameBoundingRect(QTextFrame *) const override { return {}; }
    QRectF blockBoundingRect(const QTextBlock &) const override { return {}; }

protected:
    void documentChanged(int, int, int) override { }
};

// Frees the copy of a finished print job a few milliseconds at a time from the event loop:
// destroying the copy of a big document in one piece holds the window's thread for more
// than 100 ms (its blocks, their lines and glyphs). First the paragraphs' lines and glyphs
// go. A copy without tables then loses its text from the end in small removals; one with
// tables, where every removal scans all of the frames again, loses its layout in a step of
// its own and then goes at once. What is left when the application ends is freed with it.
class CopyDisposal : public QObject {
public:
    explicit CopyDisposal(std::unique_ptr<QTextDocument> copy)
        : QObject(QCoreApplication::instance()), m_copy(std::move(copy)), m_next(m_copy->begin())
    {
        setObjectName(QStringLiteral("PrintCopyDisposal"));
        // The device the copy was measured on goes with the print job.
        m_copy->documentLayout()->setPaintDevice(nullptr);
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, &CopyDisposal::step);
        m_timer.start();
    }

private:
    void step()
    {
        constexpr qint64 SliceNanoseconds = 5'000'000;
        QElapsedTimer clock;
        clock.start();
        for (int n = 0; m_next.isValid(); m_next = m_next.next())
            if (++n % 64 == 0 && clock.nsecsElapsed() >= SliceNanoseconds)
                return;
            else
                m_next.layout()->setText(QString());
        const bool frames = !m_copy->rootFrame()->childFrames().isEmpty();
        if (frames && !m_layoutDropped) {
            m_copy->setDocumentLayout(new NoLayout(m_copy.get()));
            m_layoutDropped = true;
            return;
        }
        bool done = frames;
        QTextCursor cursor(m_copy.get());
        while (!done && clock.nsecsElapsed() < SliceNanoseconds) {
            const int blocks = m_copy->blockCount();
            const qint64 before = clock.nsecsElapsed();
            cursor.setPosition(m_copy->findBlockByNumber(std::max(0, blocks - m_removal)).position());
            cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            // As many blocks a removal as take a millisecond or two.
            const qint64 took = clock.nsecsElapsed() - before;
            if (took < 1'000'000)
                m_removal = std::min(m_removal * 2, 1 << 16);
            else if (took > 2'000'000)
                m_removal = std::max(m_removal / 2, 8);
            // Down to one block, or a removal that took none (the rest goes at once).
            done = m_copy->blockCount() <= 1 || m_copy->blockCount() >= blocks;
        }
        if (done) {
            m_timer.stop();
            m_copy.reset();
            deleteLater();
        }
    }

    std::unique_ptr<QTextDocument> m_copy;
    QTextBlock m_next; // the next block whose lines go
    bool m_layoutDropped = false;
    int m_removal = 64; // blocks taken away at a time
    QTimer m_timer;
};

void disposeLater(std::unique_ptr<QTextDocument> copy)
{
    if (copy)
        new CopyDisposal(std::move(copy));
}

} // namespace

namespace printcopy {
namespace {

// A picture's image is a resource of the source document: the copy needs it too.
void copyImage(const QTextDocument *source, QTextDocument *copy, const QTextCharFormat &format)
{
    if (!format.isImageFormat())
        return;
    const QUrl name(format.toImageFormat().name());
    if (!copy->resource(QTextDocument::ImageResource, name).isValid())
        copy->addResource(QTextDocument::ImageResource, name, source->resource(QTextDocument::ImageResource, name));
}

// What the copy takes from the document besides its text, as QTextDocument::clone() takes
// it: after the text, before the copy has a layout, so that nothing is laid out on the way.
void copyDocumentSettings(const QTextDocument *source, QTextDocument *copy)
{
    copy->rootFrame()->setFrameFormat(source->rootFrame()->frameFormat());
    copy->setIndentWidth(source->indentWidth());
    copy->setDefaultTextOption(source->defaultTextOption());
    copy->setDefaultFont(source->defaultFont());
    copy->setDefaultStyleSheet(source->defaultStyleSheet());
    copy->setResourceProvider(source->resourceProvider());
}

// The copy of a document with frames (tables), in pieces that each take a few milliseconds,
// reporting between them. Each piece is a run of whole paragraphs and tables of the root
// frame, copied as clone() copies the whole (a QTextDocumentFragment of the piece): it
// starts with the paragraph break before its first paragraph, which carries that
// paragraph's formats. A piece ends only before a paragraph that follows a paragraph, where
// the break lies in the root frame: a selection that ends inside a table's boundary would
// be widened by the cursor to the whole table. Lists that reach across pieces are made one
// list again, so that their numbers run on.
std::unique_ptr<QTextDocument> copyWithFrames(const QTextDocument *source, const Progress &progress)
{
    auto copy = std::make_unique<QTextDocument>();
    copy->setUndoRedoEnabled(false);
    QTextCursor out(copy.get());
    out.beginEditBlock();
    QTextCursor piece(const_cast<QTextDocument *>(source));
    std::unordered_map<const QTextList *, QTextList *> lists;
    const int end = source->characterCount() - 1;
    int from = 0;      // where the piece being gathered starts
    int fromBlock = 0; // its first block's number (the same in the source and the copy)
    // The characters a piece takes, grown or shrunk to what the last one took in time.
    constexpr qint64 PieceNanoseconds = 6'000'000;
    int pieceLength = 20000;
    const auto copyPiece = [&](int to, int toBlock) {
        QElapsedTimer clock;
        clock.start();
        piece.setPosition(from);
        piece.setPosition(to, QTextCursor::KeepAnchor);
        out.movePosition(QTextCursor::End);
        out.insertFragment(QTextDocumentFragment(piece));
        QTextBlock original = source->findBlockByNumber(fromBlock);
        QTextBlock copied = copy->findBlockByNumber(fromBlock);
        for (; original.isValid() && copied.isValid() && original.blockNumber() < toBlock;
             original = original.next(), copied = copied.next()) {
            if (const QTextList *list = original.textList()) {
                const auto [it, first] = lists.try_emplace(list, copied.textList());
                if (!first && copied.textList() && copied.textList() != it->second)
                    it->second->add(copied);
            }
            for (auto f = original.begin(); !f.atEnd(); ++f)
                copyImage(source, copy.get(), f.fragment().charFormat());
        }
        const qint64 took = std::max<qint64>(clock.nsecsElapsed(), 1);
        pieceLength = int(std::clamp<qint64>(qint64(pieceLength) * PieceNanoseconds / took, 2000, 1 << 22));
        from = to;
        fromBlock = toBlock;
    };
    bool afterParagraph = false;
    for (QTextFrame::iterator it = source->rootFrame()->begin(); !it.atEnd(); ++it) {
        if (it.currentFrame()) {
            afterParagraph = false;
            continue;
        }
        const QTextBlock block = it.currentBlock();
        const int at = block.position() - 1; // the break before it
        if (afterParagraph && at - from >= pieceLength) {
            copyPiece(at, block.blockNumber());
            if (progress && !progress(from, end)) {
                out.endEditBlock();
                disposeLater(std::move(copy));
                return nullptr;
            }
        }
        afterParagraph = true;
    }
    if (end > from)
        copyPiece(end, source->blockCount());
    out.endEditBlock();
    copyDocumentSettings(source, copy.get());
    return copy;
}

} // namespace

// Paragraph by paragraph, which takes half the time of QTextDocument::clone(); a document
// with frames (tables) in pieces of paragraphs and whole tables.
std::unique_ptr<QTextDocument> copyDocument(const QTextDocument *source, const Progress &progress)
{
    if (!source->rootFrame()->childFrames().isEmpty())
        return copyWithFrames(source, progress);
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
        if (progress && report.due() && !progress(block.position(), total)) {
            out.endEditBlock();
            disposeLater(std::move(copy));
            return nullptr;
        }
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
            copyImage(source, copy.get(), fragment.charFormat());
            out.insertText(fragment.text(), fragment.charFormat());
        }
    }
    out.endEditBlock();
    return copy;
}

} // namespace printcopy

namespace {

// Keeps Qt's layout of the print copy from laying out on its own timer. Left to it, each
// tick lays out twice as much as the one before (up to 200 000 characters), which would
// hold the window's thread for hundreds of milliseconds once the progress window lets
// events through; the copy is laid out block by block by formatRange instead.
class NoLayoutTimer : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *, QEvent *event) override { return event->type() == QEvent::Timer; }
};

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
        if (m_printLayout)
            disposeLater(std::move(m_printLayout->document));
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
        layout->document = printcopy::copyDocument(document(), copyProgress);
        if (!layout->document)
            return range->cpMin;
        QTextDocument *doc = layout->document.get();
        const qsizetype characters = doc->characterCount();
        // Each of these starts Qt's layout of the copy over (a table is laid out whole in
        // its first step): the events go through between them.
        const auto setUp = [&] { return !m_printLayoutProgress || m_printLayoutProgress(characters / 2, characters); };
        takeListMarks(document(), doc, layout->marks);
        doc->setUseDesignMetrics(true);
        doc->documentLayout()->installEventFilter(new NoLayoutTimer(doc));
        doc->documentLayout()->setPaintDevice(&layout->measure);
        bool going = setUp();
        if (going) {
            doc->setDocumentMargin(0);
            going = setUp();
        }
        if (!going) {
            disposeLater(std::move(layout->document));
            return range->cpMin;
        }
        doc->setTextWidth(width);

        QAbstractTextDocumentLayout *docLayout = doc->documentLayout();
        layout->textLength = TextLength();
        // Asking for each block's place lays the copy out up to it, so a long layout can tell
        // how far it got, and be stopped.
        ReportClock report;
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            if (m_printLayoutProgress && report.due()
                && !m_printLayoutProgress((characters + block.position()) / 2, characters)) {
                disposeLater(std::move(layout->document));
                return range->cpMin;
            }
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
