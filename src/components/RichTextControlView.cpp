// The control's zoom, its wheel, and the data it gives the clipboard and drags.
//
// The zoomed view is drawn scaled from the one layout made at 100 %. QTextEdit's own handlers
// work in the layout's coordinates less the scroll bars' values; under the zoom the scroll
// bars count zoomed pixels, so events are mapped before they reach those handlers, the text
// control's repaint and visibility requests are mapped on their way back, and the view is
// painted here with a scaled painter.
#include "components/RichTextControl.h"

#include "components/LazyDocumentLayout.h"
#include "components/rtf/Rtf.h"
#include "platform/Twips.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimerEvent>
#include <QTransform>
#include <QBuffer>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

const QString RtfMime = QStringLiteral("text/rtf");
const QString RtfApplicationMime = QStringLiteral("application/rtf");
const QString HtmlMime = QStringLiteral("text/html");
const QString PlainMime = QStringLiteral("text/plain");

// Selections up to this many characters are copied with their formats at once (a few
// milliseconds); a longer one is read from the document when a program asks for a rich
// flavour, as long as the document is unchanged since the copy. A cut changes the document
// at once, so it takes the formats at once up to a larger size (some tenths of a second).
constexpr int EagerCharacters = 1 << 18;
constexpr int EagerCutCharacters = 1 << 22;

// A piece of a document as a document of its own, with the source's default font, written by
// the same writer as the files.
QByteArray rtfOf(const QTextDocumentFragment &fragment, const QFont &defaultFont)
{
    QTextDocument doc;
    doc.setDefaultFont(defaultFont);
    QTextCursor(&doc).insertFragment(fragment);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!rtf::writeRtf(&doc, &buffer))
        return QByteArray();
    return buffer.data();
}

// Plain text at once, RTF and HTML made from the selection only when a reader asks.
class RichSelectionData : public QMimeData {
public:
    RichSelectionData(const RichTextControl *control, const QString &text, int eagerLimit)
        : m_control(control), m_document(control->document()), m_revision(control->contentsRevision())
    {
        const QTextCursor c = control->textCursor();
        m_from = c.selectionStart();
        m_to = c.selectionEnd();
        m_eager = m_to - m_from <= eagerLimit;
        if (m_eager)
            m_fragment = QTextDocumentFragment(c);
        setText(text);
    }

    QStringList formats() const override
    {
        QStringList out{PlainMime};
        if (richAvailable())
            out << RtfMime << RtfApplicationMime << HtmlMime;
        return out;
    }

    bool hasFormat(const QString &mime) const override { return formats().contains(mime); }

protected:
    QVariant retrieveData(const QString &mime, QMetaType type) const override
    {
        if (mime == RtfMime || mime == RtfApplicationMime) {
            if (m_rtf.isEmpty() && richAvailable())
                m_rtf = makeRtf();
            return m_rtf;
        }
        if (mime == HtmlMime) {
            if (m_html.isEmpty() && richAvailable())
                m_html = fragment().toHtml();
            return type.id() == QMetaType::QByteArray ? QVariant(m_html.toUtf8()) : QVariant(m_html);
        }
        return QMimeData::retrieveData(mime, type);
    }

private:
    bool eager() const { return m_eager; }

    // The selection's formats can still be had: copied at once, or the document is as it
    // was at the copy.
    bool richAvailable() const
    {
        if (m_to <= m_from)
            return false;
        if (eager() || !m_rtf.isEmpty())
            return true;
        return m_control && m_document && m_control->document() == m_document
            && m_control->contentsRevision() == m_revision;
    }

    QTextDocumentFragment fragment() const
    {
        if (eager() || !m_fragment.isEmpty())
            return m_fragment;
        QTextCursor c(m_document.data());
        c.setPosition(m_from);
        c.setPosition(m_to, QTextCursor::KeepAnchor);
        m_fragment = QTextDocumentFragment(c);
        return m_fragment;
    }

    QByteArray makeRtf() const { return rtfOf(fragment(), m_document ? m_document->defaultFont() : QFont()); }

    QPointer<const RichTextControl> m_control;
    QPointer<QTextDocument> m_document;
    quint64 m_revision;
    int m_from = 0;
    int m_to = 0;
    bool m_eager = false;
    mutable QTextDocumentFragment m_fragment;
    mutable QByteArray m_rtf;
    mutable QString m_html;
};

} // namespace

QByteArray RichTextControl::rtfBetween(int from, int to) const
{
    QTextCursor c(document());
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    return rtfOf(QTextDocumentFragment(c), document()->defaultFont());
}

QMimeData *RichTextControl::selectionMimeData(bool forCut) const
{
    return new RichSelectionData(this, selectedText(u"\n"), forCut ? EagerCutCharacters : EagerCharacters);
}

// ---- zoom -----------------------------------------------------------------------------

void RichTextControl::initZoom()
{
    // QTextEdit's text control is a class of Qt's own, without a public header: its signals
    // and QTextEdit's slots for them are reached by name.
    for (QObject *child : children())
        if (child->inherits("QWidgetTextControl"))
            m_textControl = child;
    if (m_textControl)
        connect(m_textControl, SIGNAL(documentSizeChanged(QSizeF)), this, SLOT(applyZoomedScrollRanges()));
    // QTextEdit sets the ranges for an unzoomed view; they are put right at once, before the
    // scroll bars clamp their values to them.
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, &RichTextControl::applyZoomedScrollRanges);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &RichTextControl::applyZoomedScrollRanges);
}

void RichTextControl::setZoom(int percent)
{
    percent = std::clamp(percent, MinZoom, MaxZoom);
    if (percent == m_zoom)
        return;
    // Keep the view's top left corner on the same point of the document.
    const QPointF corner = documentPoint(QPointF(0, 0));
    const bool wasZoomed = m_scale != 1.0;
    m_zoom = percent;
    m_scale = percent / 100.0;
    if (wasZoomed != (m_scale != 1.0))
        wireZoom(m_scale != 1.0);
    applyLineWidth();
    if (m_scale != 1.0)
        applyZoomedScrollRanges();
    else
        QMetaObject::invokeMethod(this, "_q_adjustScrollbars", Qt::DirectConnection);
    QScrollBar *h = horizontalScrollBar();
    const int x = qRound(corner.x() * m_scale);
    h->setValue(isRightToLeft() ? h->maximum() - x : x);
    verticalScrollBar()->setValue(qRound(corner.y() * m_scale));
    restartCaretBlink();
    scheduleSpelling();
    viewport()->update();
    updateMicroFocus();
}

void RichTextControl::wireZoom(bool zoomed)
{
    if (!m_textControl)
        return;
    // Only the repaint requests change hands; the requests to show the caret all go through
    // revealRequested, which knows the zoom.
    if (zoomed) {
        disconnect(m_textControl, SIGNAL(updateRequest(QRectF)), this, SLOT(_q_repaintContents(QRectF)));
        connect(m_textControl, SIGNAL(updateRequest(QRectF)), this, SLOT(zoomedUpdateRequest(QRectF)));
    } else {
        disconnect(m_textControl, SIGNAL(updateRequest(QRectF)), this, SLOT(zoomedUpdateRequest(QRectF)));
        connect(m_textControl, SIGNAL(updateRequest(QRectF)), this, SLOT(_q_repaintContents(QRectF)));
    }
}

QPointF RichTextControl::scrollOffset() const
{
    const QScrollBar *h = horizontalScrollBar();
    return QPointF(isRightToLeft() ? h->maximum() - h->value() : h->value(), verticalScrollBar()->value());
}

QTransform RichTextControl::documentToViewport() const
{
    const QPointF offset = scrollOffset();
    QTransform t = QTransform::fromTranslate(-offset.x(), -offset.y());
    t.scale(m_scale, m_scale);
    return t;
}

QPointF RichTextControl::documentPoint(const QPointF &viewportPos) const
{
    return (viewportPos + scrollOffset()) / m_scale;
}

QRectF RichTextControl::viewportRect(const QRectF &documentRect) const
{
    const QPointF offset = scrollOffset();
    return QRectF(documentRect.x() * m_scale - offset.x(), documentRect.y() * m_scale - offset.y(),
        documentRect.width() * m_scale, documentRect.height() * m_scale);
}

QRectF RichTextControl::documentRect(const QRectF &viewportRect) const
{
    return QRectF(documentPoint(viewportRect.topLeft()), viewportRect.size() / m_scale);
}

QPointF RichTextControl::controlPoint(const QPointF &viewportPos) const
{
    return documentPoint(viewportPos) - scrollOffset();
}

QTextCursor RichTextControl::cursorForPosition(const QPoint &pos) const
{
    if (m_scale == 1.0)
        return QTextEdit::cursorForPosition(pos);
    const int at = document()->documentLayout()->hitTest(documentPoint(pos), Qt::FuzzyHit);
    QTextCursor c(document());
    c.setPosition(std::max(at, 0));
    return c;
}

QRectF RichTextControl::documentCaretRect(int position) const
{
    // As QTextEdit places its caret: at the line's x for the position, the line's height.
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid())
        return QRectF();
    const QPointF at = document()->documentLayout()->blockBoundingRect(block).topLeft();
    const QTextLayout *tl = block.layout();
    const int width = cursorWidth();
    const int inBlock = position - block.position();
    const QTextLine line = tl ? tl->lineForTextPosition(inBlock) : QTextLine();
    if (!line.isValid())
        return QRectF(at.x(), at.y(), width, 10);
    return QRectF(at.x() + line.cursorToX(inBlock), at.y() + line.y(), width, line.height());
}

QRect RichTextControl::cursorRect(const QTextCursor &cursor) const
{
    if (m_scale == 1.0)
        return QTextEdit::cursorRect(cursor);
    if (cursor.isNull())
        return QRect();
    return viewportRect(documentCaretRect(cursor.position())).toRect();
}

QRect RichTextControl::cursorRect() const
{
    return m_scale == 1.0 ? QTextEdit::cursorRect() : cursorRect(textCursor());
}

QString RichTextControl::anchorAt(const QPoint &pos) const
{
    if (m_scale == 1.0)
        return QTextEdit::anchorAt(pos);
    return document()->documentLayout()->anchorAt(documentPoint(pos));
}

QVariant RichTextControl::inputMethodQuery(Qt::InputMethodQuery query) const
{
    const bool caretRect = query == Qt::ImCursorRectangle || query == Qt::ImAnchorRectangle;
    // In a paragraph laid out in pieces the text edit cannot tell the caret's place: the
    // layout does, in its own coordinates.
    if (caretRect && caretInPieces()) {
        const QTextCursor c = textCursor();
        const int position = query == Qt::ImCursorRectangle ? c.position() : c.anchor();
        const auto *lazy = qobject_cast<const LazyDocumentLayout *>(document()->documentLayout());
        return viewportRect(lazy->caretRect(position)).toRect();
    }
    const QVariant v = QTextEdit::inputMethodQuery(query);
    if (m_scale == 1.0 || !caretRect)
        return v;
    // QTextEdit gives them in the layout's coordinates less its scroll offset.
    return viewportRect(v.toRectF().translated(scrollOffset()));
}

void RichTextControl::applyLineWidth()
{
    const QTextFrameFormat root = document()->rootFrame()->frameFormat();
    const double margin = root.leftMargin() + root.rightMargin();
    if (m_targetWidthTwips > 0) {
        // Design metrics make the line breaks independent of the screen's resolution, so they
        // fall where they fall on the device. The document margin lies inside the wrap width.
        document()->setUseDesignMetrics(true);
        setLineWrapMode(QTextEdit::FixedPixelWidth);
        setLineWrapColumnOrWidth(qRound(platform::twipsToPixelsX(m_targetWidthTwips) + margin));
    } else if (m_scale == 1.0) {
        setLineWrapMode(QTextEdit::WidgetWidth);
    } else {
        // Wrapped at the window: as much of the layout as the zoomed window shows.
        setLineWrapMode(QTextEdit::FixedPixelWidth);
        setLineWrapColumnOrWidth(std::max(1, int(viewport()->width() / m_scale)));
    }
}

double RichTextControl::unzoomedLineWidth(double wrapWidth) const
{
    const QTextFrameFormat root = document()->rootFrame()->frameFormat();
    return wrapWidth - (root.leftMargin() + root.rightMargin());
}

void RichTextControl::applyZoomedScrollRanges()
{
    if (m_scale == 1.0 || m_settingRanges)
        return;
    m_settingRanges = true;
    const QSizeF doc = document()->documentLayout()->documentSize();
    const QSize view = viewport()->size();
    QScrollBar *h = horizontalScrollBar();
    QScrollBar *v = verticalScrollBar();
    const auto pixels = [this](qreal length) { return int(std::min<qreal>(std::ceil(length * m_scale), INT_MAX / 2)); };
    h->setRange(0, std::max(0, pixels(doc.width()) - view.width()));
    h->setPageStep(view.width());
    v->setRange(0, std::max(0, pixels(doc.height()) - view.height()));
    v->setPageStep(view.height());
    m_settingRanges = false;
}

void RichTextControl::zoomedUpdateRequest(const QRectF &documentRect)
{
    if (!documentRect.isValid()) {
        viewport()->update();
        return;
    }
    // A pixel more on each side for the rounding of the scaled glyphs and the caret. Cut to
    // the view before rounding: the layout asks for "everything" with a huge rectangle.
    const QRectF r = viewportRect(documentRect).adjusted(-2, -2, 2, 2) & QRectF(viewport()->rect());
    if (!r.isEmpty())
        viewport()->update(r.toAlignedRect());
}

void RichTextControl::zoomedVisibilityRequest(const QRectF &documentRect)
{
    // QTextEdit's own rule, in zoomed pixels.
    const QRect rect = QRectF(documentRect.topLeft() * m_scale, documentRect.size() * m_scale).toAlignedRect();
    QScrollBar *h = horizontalScrollBar();
    QScrollBar *v = verticalScrollBar();
    if (v->maximum() < rect.bottom() || h->maximum() < rect.right())
        applyZoomedScrollRanges();
    const int width = viewport()->width();
    const int height = viewport()->height();
    const QPointF offset = scrollOffset();
    const bool rtl = isRightToLeft();
    if (rect.x() < offset.x())
        h->setValue(rtl ? h->maximum() - rect.x() : rect.x());
    else if (rect.x() + rect.width() > offset.x() + width)
        h->setValue(rtl ? h->maximum() - (rect.x() + rect.width() - width) : rect.x() + rect.width() - width);
    if (rect.y() < offset.y())
        v->setValue(rect.y());
    else if (rect.y() + rect.height() > offset.y() + height)
        v->setValue(rect.y() + rect.height() - height);
}

QRect RichTextControl::caretViewRect() const
{
    const int position = m_dropCaret >= 0 ? m_dropCaret : textCursor().position();
    const QRectF r = viewportRect(documentCaretRect(position));
    return QRect(qRound(r.left()), int(std::floor(r.top())), cursorWidth(),
        std::max(1, int(std::ceil(r.bottom()) - std::floor(r.top()))));
}

void RichTextControl::paintZoomed(QPaintEvent *e)
{
    QPainter painter(viewport());
    const QRectF clip = documentRect(e->rect());
    painter.setTransform(documentToViewport());
    painter.setClipRect(clip);
    // What QTextEdit's own painting gives the layout: its selections, its palette.
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    context.clip = clip;
    const QList<ExtraSelection> extra = extraSelections();
    for (const ExtraSelection &x : extra)
        context.selections.append({x.cursor, x.format});
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection()) {
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = cursor;
        const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
        selection.format.setBackground(context.palette.brush(group, QPalette::Highlight));
        selection.format.setForeground(context.palette.brush(group, QPalette::HighlightedText));
        QStyleOption option;
        option.initFrom(this);
        if (style()->styleHint(QStyle::SH_RichText_FullWidthSelection, &option, this))
            selection.format.setProperty(QTextFormat::FullWidthSelection, true);
        context.selections.append(selection);
    }
    // A composition's caret stands in its text; the layout draws it.
    context.cursorPosition = m_preeditCursor >= 0 && hasFocus() ? -(m_preeditCursor + 2) : -1;
    document()->documentLayout()->draw(&painter, context);

    // The caret is drawn unscaled, so that it stays a thin line at every zoom.
    painter.resetTransform();
    painter.setClipRect(e->rect());
    m_caretShown = QRect();
    const bool keyboard = textInteractionFlags() & (Qt::TextEditable | Qt::TextSelectableByKeyboard);
    if (cursorWidth() > 0
        && (m_dropCaret >= 0 || (m_preeditCursor == -1 && keyboard && hasFocus() && m_caretOn && isEnabled()))) {
        m_caretShown = caretViewRect();
        if (painter.paintEngine()->hasFeature(QPaintEngine::RasterOpModes))
            painter.setCompositionMode(QPainter::RasterOp_NotDestination);
        painter.fillRect(m_caretShown, palette().color(QPalette::Text));
    }
}

void RichTextControl::restartCaretBlink()
{
    m_caretOn = true;
    const int flash = QApplication::cursorFlashTime();
    if (m_scale != 1.0 && hasFocus() && flash > 0)
        m_caretTimer.start(flash / 2, this);
    else
        m_caretTimer.stop();
    updateCaret();
}

void RichTextControl::updateCaret()
{
    if (m_scale == 1.0)
        return;
    if (!m_caretShown.isEmpty())
        viewport()->update(m_caretShown.adjusted(-1, -1, 1, 1));
    viewport()->update(caretViewRect().adjusted(-1, -1, 1, 1));
}

void RichTextControl::pageUpDownZoomed(bool down, bool select)
{
    // QTextEdit's paging, with the screen's height measured in the layout.
    QTextCursor cursor = textCursor();
    const QTextCursor::MoveMode mode = select ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
    const QTextCursor::MoveOperation op = down ? QTextCursor::Down : QTextCursor::Up;
    const qreal page = viewport()->height() / m_scale;
    qreal lastY = documentCaretRect(cursor.position()).top();
    qreal distance = 0;
    bool moved = false;
    do {
        const qreal y = documentCaretRect(cursor.position()).top();
        distance += qAbs(y - lastY);
        lastY = y;
        moved = cursor.movePosition(op, mode);
    } while (moved && distance < page);
    if (moved) {
        cursor.movePosition(down ? QTextCursor::Up : QTextCursor::Down, mode);
        verticalScrollBar()->triggerAction(
            down ? QAbstractSlider::SliderPageStepAdd : QAbstractSlider::SliderPageStepSub);
    }
    setTextCursor(cursor);
}

// ---- events under the zoom ------------------------------------------------------------
//
// Each handler hands QTextEdit a copy of the event at the point where it finds the document
// position under the real one (at 100 % the event itself).

void RichTextControl::mousePressEvent(QMouseEvent *e)
{
    if (m_scale == 1.0) {
        QTextEdit::mousePressEvent(e);
        return;
    }
    QMouseEvent m(e->type(), controlPoint(e->position()), e->scenePosition(), e->globalPosition(), e->button(),
        e->buttons(), e->modifiers(), e->pointingDevice());
    QTextEdit::mousePressEvent(&m);
    e->setAccepted(m.isAccepted());
    m_mouseSelecting = e->button() == Qt::LeftButton;
}

void RichTextControl::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (m_scale == 1.0) {
        QTextEdit::mouseDoubleClickEvent(e);
        return;
    }
    QMouseEvent m(e->type(), controlPoint(e->position()), e->scenePosition(), e->globalPosition(), e->button(),
        e->buttons(), e->modifiers(), e->pointingDevice());
    QTextEdit::mouseDoubleClickEvent(&m);
    e->setAccepted(m.isAccepted());
    m_mouseSelecting = e->button() == Qt::LeftButton;
}

void RichTextControl::mouseMoveEvent(QMouseEvent *e)
{
    if (m_scale == 1.0) {
        QTextEdit::mouseMoveEvent(e);
        return;
    }
    // Marked as made by the program, so that QTextEdit's scrolling at the edges, which would
    // read the mapped point, stays out of it; the one here reads the real point.
    QMouseEvent m(e->type(), controlPoint(e->position()), e->scenePosition(), e->globalPosition(), e->button(),
        e->buttons(), e->modifiers(), Qt::MouseEventSynthesizedByApplication, e->pointingDevice());
    QTextEdit::mouseMoveEvent(&m);
    e->setAccepted(m.isAccepted());
    if (m_mouseSelecting && (e->buttons() & Qt::LeftButton)) {
        if (viewport()->rect().contains(e->position().toPoint()))
            m_autoScroll.stop();
        else if (!m_autoScroll.isActive())
            m_autoScroll.start(100, this);
    }
}

void RichTextControl::mouseReleaseEvent(QMouseEvent *e)
{
    if (m_scale == 1.0) {
        QTextEdit::mouseReleaseEvent(e);
    } else {
        QMouseEvent m(e->type(), controlPoint(e->position()), e->scenePosition(), e->globalPosition(), e->button(),
            e->buttons(), e->modifiers(), e->pointingDevice());
        QTextEdit::mouseReleaseEvent(&m);
        e->setAccepted(m.isAccepted());
        if (m_autoScroll.isActive()) {
            m_autoScroll.stop();
            ensureCursorVisible();
        }
    }
    m_mouseSelecting = false;
    emit MouseUp(e->button());
}

void RichTextControl::dragEnterEvent(QDragEnterEvent *e)
{
    if (m_scale == 1.0) {
        QTextEdit::dragEnterEvent(e);
        return;
    }
    QDragEnterEvent m(
        controlPoint(e->position()).toPoint(), e->possibleActions(), e->mimeData(), e->buttons(), e->modifiers());
    QTextEdit::dragEnterEvent(&m);
    e->setDropAction(m.dropAction());
    e->setAccepted(m.isAccepted());
    m_dragInside = true;
    m_dragPos = e->position().toPoint();
}

void RichTextControl::dragMoveEvent(QDragMoveEvent *e)
{
    if (m_scale == 1.0) {
        QTextEdit::dragMoveEvent(e);
        return;
    }
    QDragMoveEvent m(
        controlPoint(e->position()).toPoint(), e->possibleActions(), e->mimeData(), e->buttons(), e->modifiers());
    QTextEdit::dragMoveEvent(&m);
    e->setDropAction(m.dropAction());
    e->setAccepted(m.isAccepted());
    m_dragInside = true;
    m_dragPos = e->position().toPoint();
    // The caret shows where the text would drop.
    const int at = m.isAccepted() ? cursorForPosition(m_dragPos).position() : -1;
    if (at != m_dropCaret) {
        updateCaret();
        m_dropCaret = at;
        updateCaret();
    }
    if (!m_autoScroll.isActive())
        m_autoScroll.start(100, this);
}

void RichTextControl::dragLeaveEvent(QDragLeaveEvent *e)
{
    QTextEdit::dragLeaveEvent(e);
    m_dragInside = false;
    m_autoScroll.stop();
    if (m_dropCaret >= 0) {
        updateCaret();
        m_dropCaret = -1;
        updateCaret();
    }
}

void RichTextControl::dropEvent(QDropEvent *e)
{
    m_dragInside = false;
    m_autoScroll.stop();
    if (m_dropCaret >= 0) {
        updateCaret();
        m_dropCaret = -1;
    }
    if (m_scale == 1.0) {
        QTextEdit::dropEvent(e);
        return;
    }
    QDropEvent m(controlPoint(e->position()), e->possibleActions(), e->mimeData(), e->buttons(), e->modifiers());
    QTextEdit::dropEvent(&m);
    e->setDropAction(m.dropAction());
    e->setAccepted(m.isAccepted());
}

void RichTextControl::focusOutEvent(QFocusEvent *e)
{
    QTextEdit::focusOutEvent(e);
    m_caretTimer.stop();
    updateCaret();
}

void RichTextControl::inputMethodEvent(QInputMethodEvent *e)
{
    m_preeditCursor = -1;
    if (!e->preeditString().isEmpty()) {
        m_preeditCursor = e->preeditString().size();
        for (const QInputMethodEvent::Attribute &a : e->attributes())
            if (a.type == QInputMethodEvent::Cursor)
                m_preeditCursor = a.length > 0 ? a.start : -2;
    }
    QTextEdit::inputMethodEvent(e);
    updateCaret();
}

void RichTextControl::timerEvent(QTimerEvent *e)
{
    if (e->timerId() == m_caretTimer.timerId()) {
        m_caretOn = !m_caretOn;
        updateCaret();
        return;
    }
    if (e->timerId() == m_autoScroll.timerId()) {
        autoScrollStep();
        return;
    }
    // QTextEdit's own scrolling at the edges would read the mapped points; the step above
    // takes its place while the view is zoomed.
    if (m_scale != 1.0 && (m_mouseSelecting || m_dragInside))
        return;
    QTextEdit::timerEvent(e);
}

void RichTextControl::autoScrollStep()
{
    // QTextEdit's rule: the further outside the view the pointer is, the faster it scrolls.
    QRect visible = viewport()->rect();
    QPoint pos;
    if (m_dragInside) {
        pos = m_dragPos;
        const int dx = std::min(visible.width() / 3, 20);
        const int dy = std::min(visible.height() / 3, 20);
        visible.adjust(dx, dy, -dx, -dy);
    } else {
        const QPoint global = QCursor::pos();
        pos = viewport()->mapFromGlobal(global);
        QMouseEvent move(QEvent::MouseMove, pos, viewport()->mapTo(window(), pos), global, Qt::LeftButton,
            Qt::LeftButton, QGuiApplication::keyboardModifiers());
        mouseMoveEvent(&move);
    }
    const int deltaY = std::max(pos.y() - visible.top(), visible.bottom() - pos.y()) - visible.height();
    const int deltaX = std::max(pos.x() - visible.left(), visible.right() - pos.x()) - visible.width();
    int delta = std::max(deltaX, deltaY);
    if (delta < 0)
        return;
    delta = std::max(delta, 7);
    m_autoScroll.start(4900 / (delta * delta), this);
    if (deltaY > 0)
        verticalScrollBar()->triggerAction(pos.y() < visible.center().y() ? QAbstractSlider::SliderSingleStepSub
                                                                          : QAbstractSlider::SliderSingleStepAdd);
    if (deltaX > 0)
        horizontalScrollBar()->triggerAction(pos.x() < visible.center().x() ? QAbstractSlider::SliderSingleStepSub
                                                                            : QAbstractSlider::SliderSingleStepAdd);
}
void RichTextControl::wheelEvent(QWheelEvent *e)
{
    if (e->modifiers() & Qt::ControlModifier) {
        // Ctrl and the wheel zoom the view, never the document's fonts.
        const int delta = e->angleDelta().y();
        if (delta != 0)
            emit zoomRequested(delta > 0 ? 1 : -1);
        e->accept();
        return;
    }
    QTextEdit::wheelEvent(e);
}
