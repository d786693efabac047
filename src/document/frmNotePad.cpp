#include "document/frmNotePad.h"

#include <utility>

#include "components/HtmlViewer.h"
#include "components/RichTextControl.h"
#include "components/SpellChecker.h"
#include "document/EditCommands.h"
#include "document/FileCommands.h"
#include "document/ViewZoom.h"
#include "i18n/Language.h"
#include "i18n/MenuSet.h"
#include "platform/CommonDialog.h"
#include "platform/Icons.h"
#include "platform/IndexedStatusBar.h"
#include "platform/Modal.h"
#include "platform/Printer.h"
#include "platform/Twips.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QPrinter>
#include <QScrollBar>

namespace {

// Both controls sit at the top left corner of the client area and fill it.
class NotePadClient : public QWidget {
public:
    using QWidget::QWidget;
};

constexpr int PrinterMargin = 1440;   // one inch left and right
constexpr int ExtraWindowWidth = 200; // the window is this much wider than the line
constexpr int TextMarginTwips = 120;  // between the text and the window's edges

} // namespace

frmNotePad::frmNotePad(DocumentHost &host) : QMdiSubWindow(nullptr), m_host(host)
{
    setObjectName(QStringLiteral("frmNotePad"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Untitled"));
    setWindowIcon(platform::applicationIcon());

    m_client = new NotePadClient(this);
    m_client->installEventFilter(this);
    Text1 = new RichTextControl(m_client);
    Text1->setObjectName(QStringLiteral("Text1"));
    HTML1 = new HtmlViewer(m_client);
    HTML1->setObjectName(QStringLiteral("HTML1"));
    HTML1->hide();
    CommonDialog1 = new platform::CommonDialog(this);
    CommonDialog1->setObjectName(QStringLiteral("CommonDialog1"));
    setWidget(m_client);
    setFocusProxy(Text1);
    InstallEditingKeys(this);

    m_menus = new i18n::MenuSet(
        i18n::documentMenus(), this, [this](const i18n::CommandItem &item) { m_host.runCommand(item, this); });

    connect(Text1, &RichTextControl::MouseUp, this, [this] { markModified(); });
    connect(Text1, &RichTextControl::userChangedContents, this, [this] { markModified(); });
    connect(Text1, &RichTextControl::GotFocus, this, &frmNotePad::textFocused);
    connect(HTML1, &HtmlViewer::GotFocus, this, [this] {
        if (isBrowser())
            m_host.showBarsFor(WindowRole::Browser);
    });

    // Zoom of the view shown; spelling in the window's language.
    connect(Text1, &RichTextControl::zoomRequested, this, [this](int step) { ZoomView(this, step); });
    connect(HTML1, &HtmlViewer::zoomRequested, this, [this](int step) { ZoomView(this, step); });
    connect(Text1, &RichTextControl::spellingStatus, this,
        [this](const QString &text) { m_host.statusBar()->setPanelText(m_host.statusPanel(), text); });
    Text1->setSpellingDictionary(SpellChecker::dictionaryForLanguage(m_language));
}

frmNotePad::~frmNotePad() = default;

void frmNotePad::setTag(const QString &tag)
{
    m_tag = tag;
    if (!m_loaded) {
        m_loaded = true;
        load();
    }
}

void frmNotePad::switchLanguage(qint16 target)
{
    const qint16 shown = SwitchMenuLanguage(*m_menus, m_host.statusBar(), m_language, target);
    // With no set left showing, the window counts as English, as the menus it falls back to.
    m_language = shown >= 0 ? shown : qint16(i18n::English);
    // The text is checked again in the new language.
    Text1->setSpellingDictionary(SpellChecker::dictionaryForLanguage(m_language));
}

void frmNotePad::setRole(WindowRole role)
{
    m_role = role;
    const bool browser = role == WindowRole::Browser;
    Text1->setVisible(!browser);
    Text1->setSpellingEnabled(!browser);
    HTML1->setVisible(browser);
    layoutClient();
    QWidget *focus = browser ? static_cast<QWidget *>(HTML1) : static_cast<QWidget *>(Text1);
    setFocusProxy(focus);
    if (m_host.activeDocument() == this || !m_host.activeDocument()) {
        m_host.showBarsFor(role);
        focus->setFocus();
    }
}

QSize frmNotePad::sizeHint() const { return m_designSize.isValid() ? m_designSize : QMdiSubWindow::sizeHint(); }

DocumentState *frmNotePad::state() const { return m_host.documentState(m_tag); }

void frmNotePad::load()
{
    // A little room between the text and the window's edge, the same at every line width.
    Text1->document()->setDocumentMargin(platform::twipsToPixelsX(TextMarginTwips));
    const int lineWidth = MatchPrinterLayout(Text1, PrinterMargin, PrinterMargin);
    // The window is a little wider than the line; at least wide enough that the wrapped
    // line, the window's frame and the vertical scroll bar fit without scrolling sideways.
    const int frameExtra = frameGeometry().width() - m_client->width();
    const int needed = Text1->lineWrapColumnOrWidth() + 2 * Text1->frameWidth()
        + Text1->verticalScrollBar()->sizeHint().width() + qMax(0, frameExtra);
    resize(qMax(platform::twipsToPixelsX(lineWidth + ExtraWindowWidth), needed), height() > 100 ? height() : 0);
    if (height() < 100) {
        // The program sets no height; give a new window most of the workspace, as the
        // platform's default placement would.
        const QSize area = mdiArea() ? mdiArea()->viewport()->size() : m_host.hostWidget()->size();
        resize(width(), qMax(200, area.height() * 3 / 4));
    }
    m_designSize = size();
    m_host.setDocumentControlsEnabled(true);
    RefreshRecentFileMenus(m_host);
}

int MatchPrinterLayout(RichTextControl *control, int leftMargin, int rightMargin)
{
    platform::Printer &printer = platform::Printer::instance();
    const int offset = printer.physicalOffsetXTwips();
    const int leftPosition = leftMargin - offset;
    const int rightPosition = (printer.pageWidthTwips() - rightMargin) - offset;
    const int lineWidth = rightPosition - leftPosition;
    control->setTargetDevice(printer.device(), lineWidth);
    return lineWidth;
}

void frmNotePad::markModified()
{
    if (DocumentState *s = state())
        s->Modified = VbTrue;
}

void frmNotePad::activated() { m_host.showBarsFor(m_role); }

bool frmNotePad::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_client && event->type() == QEvent::Resize)
        layoutClient();
    return QMdiSubWindow::eventFilter(watched, event);
}

void frmNotePad::layoutClient()
{
    const QSize inner = m_client->size();
    if (!isBrowser()) {
        if (!isMinimized() && inner.height() != 0)
            Text1->setGeometry(0, 0, inner.width(), inner.height());
    } else {
        HTML1->setGeometry(0, 0, inner.width(), inner.height());
    }
}

void frmNotePad::changeEvent(QEvent *event)
{
    QMdiSubWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        raise();
}

frmNotePad::Busy::Busy(frmNotePad *window) : m_window(window)
{
    if (m_window)
        ++m_window->m_busy;
}

frmNotePad::Busy::~Busy()
{
    if (m_window)
        --m_window->m_busy;
}

bool frmNotePad::isBusy() const { return m_busy > 0 || platform::questionOpenIn(this); }

bool frmNotePad::queryClose()
{
    // A second close while this window's prompt (or print) is up is refused: the first one
    // has not been answered yet.
    if (isBusy())
        return false;
    DocumentState *s = state();
    if (!s || s->Modified != VbTrue)
        return true;
    QPointer<frmNotePad> self(this);
    Busy busy(this);
    // The user answers about a text they can see: this window comes to the front first.
    if (isMinimized())
        showNormal();
    if (QMdiArea *area = mdiArea())
        area->setActiveSubWindow(this);
    raise();
    const QString text = QStringLiteral("The text in [") + caption() + QStringLiteral("] has changed.")
        + QStringLiteral("\n\r") + QStringLiteral("Do you want to save the changes?");
    const int answer = platform::messageBox(text, platform::MsgStyle::YesNoCancel | platform::MsgStyle::Exclamation,
        m_host.hostWidget()->windowTitle(), this);
    if (!self)
        return false;
    if (answer == platform::MsgAnswer::Yes)
        return SaveBeforeClose(this) && self;
    return answer == platform::MsgAnswer::No;
}

void frmNotePad::closeAgreed()
{
    m_closeAgreed = true;
    close();
}

void frmNotePad::closeEvent(QCloseEvent *event)
{
    if (m_unloaded) {
        QMdiSubWindow::closeEvent(event);
        return;
    }
    // A save still being written: the close waits for it, then asks as ever.
    if (Text1 && Text1->isSaving()) {
        event->ignore();
        m_closeAgreed = false;
        if (!std::exchange(m_closeAfterSave, true))
            connect(
                Text1, &RichTextControl::saveFinished, this,
                [this] {
                    m_closeAfterSave = false;
                    close();
                },
                Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        return;
    }
    if (isBusy() || (!m_closeAgreed && !queryClose())) {
        event->ignore();
        m_closeAgreed = false;
        return;
    }
    QMdiSubWindow::closeEvent(event);
    if (event->isAccepted())
        unload();
    else
        m_closeAgreed = false;
}

void frmNotePad::unload()
{
    m_unloaded = true;
    if (DocumentState *s = state())
        s->Free = VbTrue;
    if (m_host.anyDocumentOpen())
        return;
    m_host.setDocumentControlsEnabled(false);
    RefreshRecentFileMenus(m_host);
    m_host.refreshMenuBar();
}

void NewDocumentWindow(DocumentHost &host)
{
    NewWindowRequest request;
    request.caption = QStringLiteral("Untitled:");
    request.numberCaption = true;
    if (!host.createDocumentWindow(request))
        return;
    // A new window shows the English menus: so does the language indicator.
    host.statusBar()->setPanelVisible(1, true);
    for (int panel = 2; panel <= 5; ++panel)
        host.statusBar()->setPanelVisible(panel, false);
}
