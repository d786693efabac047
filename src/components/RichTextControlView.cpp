// The control's zoom, its wheel, and the data it gives the clipboard and drags.
#include "components/RichTextControl.h"

#include "components/LazyDocumentLayout.h"
#include "components/rtf/Rtf.h"
#include "platform/Twips.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QMimeData>
#include <QPaintDevice>
#include <QPointer>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QWheelEvent>

#include <algorithm>
#include <map>

namespace {

// The zoomed view's layout measures on this: a screen of zoom times the screen's resolution.
// Only its metrics are used; nothing is painted on it.
class ZoomDevice : public QPaintDevice {
public:
    explicit ZoomDevice(double scale)
        : m_dpiX(qRound(platform::screenDpiX() * scale)), m_dpiY(qRound(platform::screenDpiY() * scale))
    { }
    QPaintEngine *paintEngine() const override { return nullptr; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmDpiX:
        case PdmPhysicalDpiX: return qRound(m_dpiX);
        case PdmDpiY:
        case PdmPhysicalDpiY: return qRound(m_dpiY);
        case PdmWidth:
        case PdmHeight: return 100000;
        case PdmWidthMM:
        case PdmHeightMM: return int(100000 * 25.4 / m_dpiX);
        case PdmDepth: return 32;
        case PdmNumColors: return INT_MAX;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    double m_dpiX;
    double m_dpiY;
};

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

void RichTextControl::setZoom(int percent)
{
    percent = std::clamp(percent, MinZoom, MaxZoom);
    if (percent == m_zoom)
        return;
    // Keep the top of the view on the same text.
    const int top = cursorForPosition(QPoint(0, 0)).position();
    m_zoom = percent;
    applyZoomDevice();
    if (m_targetWidthTwips > 0)
        setTargetDevice(nullptr, m_targetWidthTwips);
    QTextCursor at(document());
    at.setPosition(top);
    const QRect r = cursorRect(at);
    verticalScrollBar()->setValue(verticalScrollBar()->value() + r.top());
    scheduleSpelling();
    viewport()->update();
}

void RichTextControl::applyZoomDevice()
{
    // One device per zoom level, kept for the run: a document laid out on one may outlive
    // the control that zoomed it.
    static std::map<int, ZoomDevice *> devices;
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    const QPaintDevice *current = layout->paintDevice();
    if (current && !dynamic_cast<const ZoomDevice *>(current))
        return; // a layout measuring on a device of someone else's
    ZoomDevice *device = nullptr;
    if (m_zoom != 100) {
        ZoomDevice *&d = devices[m_zoom];
        if (!d)
            d = new ZoomDevice(m_zoom / 100.0);
        device = d;
        document()->setUseDesignMetrics(true);
    }
    if (current == device)
        return;
    layout->setPaintDevice(device);
    // Lay out again at the new size (the contents do not change).
    document()->markContentsDirty(0, document()->characterCount());
}

double RichTextControl::zoomScale() const
{
    if (m_zoom == 100)
        return 1.0;
    const double dpi = platform::screenDpiX();
    return qRound(dpi * m_zoom / 100.0) / dpi;
}

// Qt's layout scales the document's margin with the device's resolution (the layout for big
// documents does not); the line itself is scaled by the zoom.
int RichTextControl::zoomedWrapWidth(int lineWidth) const
{
    const QTextFrameFormat root = document()->rootFrame()->frameFormat();
    const double margin = root.leftMargin() + root.rightMargin();
    const bool lazy = qobject_cast<LazyDocumentLayout *>(document()->documentLayout());
    return qRound(lineWidth * zoomScale() + (lazy ? margin : margin * zoomScale()));
}

double RichTextControl::unzoomedLineWidth(double wrapWidth) const
{
    const QTextFrameFormat root = document()->rootFrame()->frameFormat();
    const double margin = root.leftMargin() + root.rightMargin();
    const bool lazy = qobject_cast<LazyDocumentLayout *>(document()->documentLayout());
    return (wrapWidth - (lazy ? margin : margin * zoomScale())) / zoomScale();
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
