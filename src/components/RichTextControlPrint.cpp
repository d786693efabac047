#include "components/RichTextControl.h"

#include "platform/Twips.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPalette>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

// The copy of the document laid out for one print job, and its lines in document order
// with their places on one endless page of the rectangle's width.
struct RichTextControl::PrintLayout {
    struct Line {
        qsizetype textPosition;   // first character, counted as in Text()
        double top;
        double bottom;
    };

    std::unique_ptr<QTextDocument> document;
    QPaintDevice *device = nullptr;
    int width = 0;                // device pixels
    std::vector<Line> lines;
    qsizetype textLength = 0;
    double height = 0;
};

namespace {

constexpr QChar LineSeparator(0x2028);

} // namespace

qsizetype RichTextControl::formatRange(const FormatRange *range, bool render)
{
    if (!range) {
        m_printLayout.reset();
        return 0;
    }
    QPaintDevice *device = range->hdcTarget;
    if (!device && range->hdc)
        device = range->hdc->device();
    if (!device)
        return range->cpMin;

    const QRect rect(platform::twipsToPixelsX(range->rc.left(), device),
                     platform::twipsToPixelsY(range->rc.top(), device),
                     platform::twipsToPixelsX(range->rc.width(), device),
                     platform::twipsToPixelsY(range->rc.height(), device));
    const int width = std::max(rect.width(), 1);
    const int height = std::max(rect.height(), 1);

    if (!m_printLayout || m_printLayout->device != device || m_printLayout->width != width) {
        // One layout of a copy: the document on screen keeps its own layout, and edits made
        // while a job runs do not move the pages under it.
        auto layout = std::make_shared<PrintLayout>();
        layout->device = device;
        layout->width = width;
        layout->document.reset(document()->clone());
        QTextDocument *doc = layout->document.get();
        doc->setUseDesignMetrics(true);
        doc->documentLayout()->setPaintDevice(device);
        doc->setDocumentMargin(0);
        doc->setTextWidth(width);
        layout->height = doc->documentLayout()->documentSize().height();

        QAbstractTextDocumentLayout *docLayout = doc->documentLayout();
        layout->textLength = TextLength();
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            const QTextLayout *textLayout = block.layout();
            if (!textLayout || textLayout->lineCount() == 0)
                continue;
            // Block rectangles are in document coordinates (frames and table cells included);
            // the text layout's own lines are relative to its bounding rectangle.
            const double origin = docLayout->blockBoundingRect(block).top() - textLayout->boundingRect().top();
            const QString text = block.text();
            qsizetype separators = 0;
            int scanned = 0;
            for (int i = 0; i < textLayout->lineCount(); ++i) {
                const QTextLine line = textLayout->lineAt(i);
                const int start = line.textStart();
                for (; scanned < start && scanned < text.size(); ++scanned)
                    if (text.at(scanned) == LineSeparator)
                        ++separators;
                const double top = origin + line.y();
                layout->lines.push_back({qsizetype(block.position()) + start + block.blockNumber() + separators,
                                         top, top + line.height()});
            }
        }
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
    const double bottom = end == lines.end() ? std::max(layout.height, (end - 1)->bottom)
                                             : std::max(end->top, top);

    if (render && range->hdc) {
        QPainter *painter = range->hdc;
        const double band = std::min(bottom - top, double(height));
        painter->save();
        painter->translate(rect.topLeft());
        painter->setClipRect(QRectF(0, 0, width, band), Qt::IntersectClip);
        painter->translate(0, -top);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(0, top, width, band);
        // Paper is white: text without a colour of its own is black, whatever the screen's
        // colour scheme says.
        context.palette.setColor(QPalette::Text, Qt::black);
        context.palette.setColor(QPalette::WindowText, Qt::black);
        context.palette.setColor(QPalette::Base, Qt::white);
        context.palette.setColor(QPalette::Window, Qt::white);
        context.palette.setColor(QPalette::Link, Qt::blue);
        layout.document->documentLayout()->draw(painter, context);
        painter->restore();
    }
    return next;
}
