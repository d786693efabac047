#include "document/frmNotePad.h"

#include "app/frmMDI.h"
#include "components/HtmlViewer.h"
#include "components/RichTextControl.h"
#include "document/FileCommands.h"
#include "document/Mail.h"
#include "document/Printing.h"
#include "i18n/Language.h"
#include "i18n/MenuSet.h"
#include "platform/CommonDialog.h"
#include "platform/Icons.h"
#include "platform/IndexedStatusBar.h"
#include "platform/IndexedToolBar.h"
#include "search/Search.h"
#include "platform/Modal.h"
#include "platform/Printer.h"
#include "platform/Twips.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMenu>
#include <QPrinter>
#include <QScrollBar>
#include <QToolBar>

using i18n::Command;

namespace {

// Both controls sit at the top left corner of the client area and fill it.
class NotePadClient : public QWidget {
public:
    using QWidget::QWidget;
};

constexpr int PrinterMargin = 1440;   // one inch left and right
constexpr int ExtraWindowWidth = 200; // the window is this much wider than the line

} // namespace

frmNotePad::frmNotePad(frmMDI *frame)
    : QMdiSubWindow(nullptr), m_frame(frame)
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

    m_menus = new i18n::MenuSet(i18n::documentMenus(), this,
                                [this](Command c, qint16 lang, int index, QAction *a) { runCommand(c, lang, index, a); });
    connect(m_menus, &i18n::MenuSet::windowListRequested, m_frame, &frmMDI::fillWindowList);

    connect(Text1, &RichTextControl::MouseUp, this, [this] { markModified(); });
    connect(Text1, &RichTextControl::userChangedContents, this, [this] { markModified(); });
    connect(Text1, &RichTextControl::GotFocus, this, [] {
        // The find dialog, when open, stays in front of the window being searched.
        RaiseFindDialogIfVisible();
    });
    connect(HTML1, &HtmlViewer::GotFocus, this, [this] {
        if (!HTML1->isHidden())
            m_frame->showBarsFor(true);
    });

    frame->addDocumentWindow(this);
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

qint16 frmNotePad::language() const
{
    for (qint16 l = 0; l < i18n::LanguageCount; ++l)
        if (QMenu *help = m_menus->menuFor(i18n::Role::Help, l); help && help->menuAction()->isVisible())
            return l;
    return i18n::English;
}

QSize frmNotePad::sizeHint() const
{
    return m_designSize.isValid() ? m_designSize : QMdiSubWindow::sizeHint();
}

bool frmNotePad::isBrowser() const { return !HTML1->isHidden(); }

DocumentState *frmNotePad::state() const { return DocumentStateForTag(m_tag); }

void frmNotePad::load()
{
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
        const QSize area = m_frame->mdiArea->viewport()->size();
        resize(width(), qMax(200, area.height() * 3 / 4));
    }
    m_designSize = size();
    m_frame->setDocumentControlsEnabled(true);
    RefreshRecentFileMenus();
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

void frmNotePad::activated()
{
    m_frame->showBarsFor(isBrowser());
}

bool frmNotePad::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_client && event->type() == QEvent::Resize)
        layoutClient();
    return QMdiSubWindow::eventFilter(watched, event);
}

void frmNotePad::layoutClient()
{
    const QSize inner = m_client->size();
    if (!Text1->isHidden()) {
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

bool frmNotePad::queryClose()
{
    DocumentState *s = state();
    if (!s || s->Modified != VbTrue)
        return true;
    const QString text = QStringLiteral("The text in [") + caption() + QStringLiteral("] has changed.")
                         + QStringLiteral("\n\r") + QStringLiteral("Do you want to save the changes?");
    const int answer = platform::messageBox(text, platform::MsgStyle::YesNoCancel | platform::MsgStyle::Exclamation,
                                            m_frame->windowTitle(), this);
    if (answer == platform::MsgAnswer::Yes)
        return SaveBeforeClose(this);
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
    if (!m_closeAgreed && !queryClose()) {
        event->ignore();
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
    if (AnyDocumentOpen())
        return;
    m_frame->setDocumentControlsEnabled(false);
    RefreshRecentFileMenus();
    m_frame->refreshMenuBar();
}

void frmNotePad::runCommand(Command command, qint16 language, int index, QAction *action)
{
    switch (command) {
    case Command::NewDocument:
    case Command::Open:
    case Command::RecentFile:
    case Command::Exit:
    case Command::ViewFormatBar:
    case Command::ViewStatusBar:
        // These do in a window what they do in the frame's own menus.
        m_frame->runCommand(command, index, action);
        break;
    case Command::Save:
        // English Save writes RTF; the other sets' Save writes plain text.
        if (language == i18n::English)
            SaveDocumentRtf(this);
        else
            SaveDocumentText(this);
        break;
    case Command::SaveAs:
        if (language == i18n::English)
            SaveDocumentAsRtf(this);
        else
            SaveDocumentAsText(this);
        break;
    case Command::Close:
        close();
        break;
    case Command::Cascade:
        m_frame->Arrange(0);
        break;
    case Command::Tile:
        m_frame->Arrange(1);
        break;
    case Command::ArrangeIcons:
        m_frame->Arrange(3);
        break;
    case Command::ViewToolbar:
        frmMDI::toggleBar(isBrowser() ? m_frame->Toolbar2 : m_frame->Toolbar1, action);
        break;
    case Command::Cut:
    case Command::Copy:
    case Command::Paste:
    case Command::Delete:
    case Command::SelectAll:
        runEditCommand(command);
        break;
    case Command::SwitchLanguage:
        SwitchMenuLanguage(this, language, qint16(index));
        break;
    case Command::Print:
        PrintDocument(Text1, printing::PageMargin, printing::PageMargin, printing::PageMargin, printing::PageMargin);
        break;
    case Command::PrinterSetup:
        ShowPrinterSetup(this);
        break;
    case Command::SendMail:
        SendDocumentMail(this, language);
        break;
    case Command::OptionsToolbar:
        // The Toolbar items of the other four sets toggle the editing toolbar.
        frmMDI::toggleBar(m_frame->Toolbar1, nullptr);
        break;
    default:
        // Commands of the other menus come with their own features.
        break;
    }
}

void frmNotePad::runEditCommand(Command command)
{
    // The editing commands act on the text control; a browser window has none to act on.
    if (Text1->isHidden())
        return;
    switch (command) {
    case Command::Copy:
        QGuiApplication::clipboard()->setText(Text1->SelText());
        break;
    case Command::Cut:
        QGuiApplication::clipboard()->setText(Text1->SelText());
        Text1->setSelText(QString());
        break;
    case Command::Paste:
        Text1->setSelText(QGuiApplication::clipboard()->text());
        break;
    case Command::Delete:
        // The selection, or else the character after the caret (a line break as a whole).
        if (Text1->SelLength() == 0) {
            if (Text1->SelStart() >= Text1->TextLength())
                return;
            Text1->setSelLength(1);
            if (Text1->SelText().startsWith(QLatin1Char('\r')))
                Text1->setSelLength(2);
        }
        Text1->setSelText(QString());
        break;
    case Command::SelectAll:
        Text1->setSelStart(0);
        Text1->setSelLength(Text1->TextLength());
        break;
    default:
        break;
    }
}

void NewDocumentWindow()
{
    frmMDI *frame = frmMDI::instance();
    const int slot = AllocateDocumentSlot();
    if (slot == 0)
        return;
    auto *window = new frmNotePad(frame);
    Documents[slot] = window;
    window->setTag(QString::number(slot));
    window->setCaption(QStringLiteral("Untitled:") + QString::number(slot));
    window->show();
    frame->mdiArea->setActiveSubWindow(window);
    frame->StatusBar1->setPanelVisible(1, true);
    for (int panel = 2; panel <= 5; ++panel)
        frame->StatusBar1->setPanelVisible(panel, false);
}
