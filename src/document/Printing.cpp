#include "document/Printing.h"

#include "components/RichTextControl.h"
#include "document/DocumentHost.h"
#include "document/frmNotePad.h"
#include "platform/Modal.h"
#include "platform/Printer.h"
#include "platform/ProgressDialog.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QElapsedTimer>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPrinter>

namespace {

const QString AppTitle = QStringLiteral("Quillane");

int g_progressDelay = 500;
printing::PageObserver g_pageObserver;

// Documents longer than this take a while to lay out: their progress shows at once.
constexpr qsizetype LongDocument = 200000;

// The caption of the window that holds the control: the job's name.
QString captionOf(const QWidget *control)
{
    for (const QWidget *w = control; w; w = w->parentWidget())
        if (qobject_cast<const QMdiSubWindow *>(w))
            return w->windowTitle();
    return control->window()->windowTitle();
}

// The progress of a job: a dialog with the page number and Cancel, once the job has taken
// longer than the delay. While it shows, it keeps the rest of the program from input and
// lets the events through that paint it and press its button. Before it shows, the events
// but input go through (paints, timers): the windows keep painting, and what the person
// types meanwhile waits for the end of the job, or is refused once the dialog shows.
class PrintProgress {
public:
    PrintProgress(QWidget *parent, const QString &caption) : m_window(parent), m_caption(caption) { m_clock.start(); }

    void showNow() { show(); }
    // The job is over: the dialog goes before any message about it.
    void finish() { m_window.close(); }

    // Returns false once the person has cancelled.
    bool page(int number)
    {
        m_page = number;
        update();
        if (g_pageObserver)
            g_pageObserver(number, m_window.dialog());
        if (m_window.isShown())
            QCoreApplication::processEvents();
        return !cancelled();
    }

    bool cancelled() const { return m_window.wasCanceled(); }

    // While the pages are laid out (done of total characters). Returns false once cancelled.
    bool preparing(qsizetype done, qsizetype total)
    {
        m_preparing = total > 0 ? int(done * 100 / total) : 0;
        update();
        m_preparing = -1;
        if (g_pageObserver)
            g_pageObserver(0, m_window.dialog());
        return !cancelled();
    }

private:
    QString label() const
    {
        if (m_preparing >= 0 || m_page == 0)
            return QStringLiteral("Printing %1\nPreparing the pages (%2%)").arg(m_caption).arg(qMax(m_preparing, 0));
        return QStringLiteral("Printing %1\nPage %2").arg(m_caption).arg(m_page);
    }

    void show() { m_window.show(AppTitle, label(), QStringLiteral("Cancel"), QStringLiteral("PrintProgress")); }

    // Shows the dialog once the job has taken long enough, with the label as it is now, and
    // lets the events through.
    void update()
    {
        if (!m_window.isShown() && m_clock.elapsed() >= g_progressDelay)
            show();
        if (m_window.isShown()) {
            m_window.setLabel(label());
            QCoreApplication::processEvents();
        } else {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    }

    platform::ProgressDialog m_window;
    QString m_caption;
    QElapsedTimer m_clock;
    int m_page = 0;
    int m_preparing = -1;
};

void reportFailure(QWidget *parent, const QString &caption, const QString &error)
{
    platform::messageBox(QStringLiteral("%1 could not be printed.\n%2").arg(caption, error),
        platform::MsgStyle::Critical, AppTitle, parent);
}

} // namespace

void PrintDocument(RichTextControl *control, int leftMargin, int topMargin, int rightMargin, int bottomMargin)
{
    if (!control)
        return;
    QWidget *parent = control->window();
    platform::Printer &printer = platform::Printer::instance();
    if (!printer.canPrint()) {
        platform::messageBox(
            QStringLiteral("No printer is available. Choose a printer or a PDF file with Printer setup."),
            platform::MsgStyle::Exclamation, AppTitle, parent);
        return;
    }

    const QString caption = captionOf(control);
    const qsizetype textLength = control->TextLength();
    PrintProgress progress(parent, caption);
    if (textLength > LongDocument)
        progress.showNow();

    QPainter painter;
    if (!printer.beginJob(painter, caption)) {
        progress.finish();
        reportFailure(parent, caption, printer.errorText());
        return;
    }
    QPrinter *device = printer.jobDevice();

    // The drawing rectangle is measured from the paper's edges; the painter's origin is the
    // printable area's top left corner.
    const QRectF paper = device->pageLayout().fullRect(QPageLayout::Point);
    const int paperWidth = qRound(paper.width() * 20.0);
    const int paperHeight = qRound(paper.height() * 20.0);
    const QRectF printable = device->pageLayout().paintRect(QPageLayout::Point);
    const int leftOffset = device->fullPage() ? 0 : qRound(printable.left() * 20.0);
    const int topOffset = device->fullPage() ? 0 : qRound(printable.top() * 20.0);
    const int left = leftMargin - leftOffset;
    const int top = topMargin - topOffset;
    const int right = (paperWidth - rightMargin) - leftOffset;
    const int bottom = (paperHeight - bottomMargin) - topOffset;

    RichTextControl::FormatRange range;
    range.hdc = &painter;
    range.hdcTarget = device;
    range.rc = QRect(left, top, right - left, bottom - top);
    range.rcPage = QRect(0, 0, qRound(printable.width() * 20.0), qRound(printable.height() * 20.0));
    range.cpMin = 0;
    range.cpMax = -1;

    // A long layout shows its progress too, and Cancel stops it.
    control->setFormatRangeProgress(
        [&progress](qsizetype done, qsizetype total) { return progress.preparing(done, total); });
    bool failed = false;
    bool cancelled = false;
    for (int page = 1;; ++page) {
        if (!progress.page(page)) {
            cancelled = true;
            break;
        }
        const qsizetype next = control->formatRange(&range, true);
        // The control always moves on by a line; a next that does not is the end, too.
        if (next >= textLength || next <= range.cpMin)
            break;
        range.cpMin = next;
        if (!printer.newPage()) {
            failed = true;
            break;
        }
    }
    cancelled = cancelled || progress.cancelled();
    control->setFormatRangeProgress({});
    control->formatRange(nullptr, false);

    if (cancelled || failed) {
        const QString error = printer.errorText();
        printer.abortJob(painter);
        progress.finish();
        if (failed)
            reportFailure(parent, caption, error);
        return;
    }
    const bool handedOver = printer.endJob(painter);
    progress.finish();
    if (!handedOver)
        reportFailure(parent, caption, printer.errorText());
}

void PrintDocument(DocumentHost &, frmNotePad *window)
{
    if (!window || !window->Text1)
        return;
    // The print's progress lets events through; a close typed ahead into it must not take
    // the text away while it is laid out on the pages.
    frmNotePad::Busy busy(window);
    PrintDocument(
        window->Text1, printing::PageMargin, printing::PageMargin, printing::PageMargin, printing::PageMargin);
}

QString printFileProposal(const frmNotePad *window)
{
    // The document's own folder and name, in its true case, or Untitled in the documents
    // folder; never the caption, which is upper case.
    if (window && !window->filePath.isEmpty()) {
        const QFileInfo file(window->filePath);
        return file.absoluteDir().filePath(file.completeBaseName() + QStringLiteral(".pdf"));
    }
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    return QDir(folder).filePath(QStringLiteral("Untitled.pdf"));
}

void ShowPrinterSetup(DocumentHost &host)
{
    platform::Printer &printer = platform::Printer::instance();
    const int width = printer.pageWidthTwips();

    platform::ModalQuestion question;
    question.kind = platform::ModalQuestion::PrintSetup;
    question.title = QStringLiteral("Printer setup");
    question.printer.printer = printer.device();
    question.printer.proposedFile = printFileProposal(host.activeDocument());
    QWidget *parent = host.activeDocument() ? static_cast<QWidget *>(host.activeDocument()) : host.hostWidget();
    const platform::ModalAnswer answer = platform::ask(question, parent);
    if (!answer.accepted || printer.pageWidthTwips() == width)
        return;
    // The line width is the paper's width less the two margins, wherever the printable
    // area begins: only a new paper width moves the screen's line breaks.
    for (frmNotePad *w : host.documentWindows())
        if (w && w->Text1 && !w->isBrowser())
            MatchPrinterLayout(w->Text1, printing::PageMargin, printing::PageMargin);
}

namespace printing {

void setProgressDelay(int milliseconds) { g_progressDelay = milliseconds; }
int progressDelay() { return g_progressDelay; }
void setPageObserver(PageObserver observer) { g_pageObserver = std::move(observer); }

} // namespace printing
