#include "app/frmMDI.h"

#include "app/DocumentTable.h"
#include "app/DocumentWindows.h"
#include "app/FormatBar.h"
#include "app/FrameToolbars.h"
#include "browser/Browser.h"
#include "browser/BrowserSession.h"
#include "components/HtmlViewer.h"
#include "components/RichTextControl.h"
#include "document/FileCommands.h"
#include "document/frmNotePad.h"
#include "i18n/MenuSet.h"
#include "platform/Accessible.h"
#include "platform/CommonDialog.h"
#include "platform/Icons.h"
#include "platform/IndexedStatusBar.h"
#include "platform/IndexedToolBar.h"
#include "platform/StatusBarPanel.h"
#include "platform/Screen.h"
#include "platform/Twips.h"
#include "search/Search.h"
#include "platform/Modal.h"
#include "settings/Registry.h"
#include "settings/RegistryStore.h"
#include "settings/SettingsArea.h"

#include <QAction>
#include <utility>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QTimer>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QShortcut>
#include <QSizeGrip>
#include <QToolBar>

#include <iterator>

using i18n::Command;
using platform::IndexedToolBar;
using namespace frametoolbars;

namespace {

const QString SettingsApp = QStringLiteral("Vorpane");
const QString DialogSection = QStringLiteral("Dialogs");
const QString LastFolderKey = QStringLiteral("LastFolder");

constexpr int FrameWidthTwips = 11205;
constexpr int FrameHeightTwips = 7380;

QToolBar *makeBar(QMainWindow *frame, const QString &name, const QString &title, int heightTwips)
{
    auto *bar = new QToolBar(frame);
    bar->setObjectName(name);
    // The title a person reads (and a screen reader says, which keeps the first title given).
    bar->setWindowTitle(title);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setFixedHeight(platform::twipsToPixelsY(heightTwips));
    bar->toggleViewAction()->setVisible(false);
    return bar;
}

// The labels and the bar use a small bold face.
QFont barFont()
{
    QFont f = QApplication::font();
    f.setPointSizeF(8.25);
    f.setBold(true);
    return f;
}

// Lays the format bar's controls out at their places in twips; where the desktop's font
// makes a control wider than its place, the ones after it move right by as much.
// Returns the right edge of the last one.
int placeRow(const QList<QPair<QWidget *, QPair<int, int>>> &row, int barHeightPx)
{
    int shift = 0;
    int right = 0;
    for (const auto &[w, where] : row) {
        const int left = platform::twipsToPixelsX(where.first) + shift;
        const int width = platform::twipsToPixelsX(where.second);
        const int needed = qMax(width, w->sizeHint().width());
        const int h = qMin(w->sizeHint().height(), barHeightPx - 2);
        w->setGeometry(left, (barHeightPx - h) / 2, needed, h);
        shift += needed - width;
        right = left + needed;
    }
    return right;
}

} // namespace

frmMDI::frmMDI()
{
    setObjectName(QStringLiteral("frmMDI"));
    setWindowTitle(QStringLiteral("Quillane"));
    platform::installIconTheme();
    platform::installStandardIcons();
    platform::installAccessibleNames();
    setWindowIcon(platform::applicationIcon());

    CMDialog1 = new platform::CommonDialog(this);
    CMDialog1->setObjectName(QStringLiteral("CMDialog1"));
    // The file dialogs open where the user last chose a file, in this run or an earlier one.
    CMDialog1->setLastFolder(GetSetting(SettingsApp, DialogSection, LastFolderKey, QString()));
    connect(CMDialog1, &platform::CommonDialog::folderChosen, this,
        [](const QString &folder) { SaveSetting(SettingsApp, DialogSection, LastFolderKey, folder); });

    mdiArea = new QMdiArea(this);
    mdiArea->setObjectName(QStringLiteral("mdiArea"));
    mdiArea->setBackground(palette().brush(QPalette::Dark));
    // Windows reaching past the workspace's edges stay within reach.
    mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdiArea);
    connect(mdiArea, &QMdiArea::subWindowActivated, this, &frmMDI::onSubWindowActivated);
    m_documents = std::make_unique<DocumentWindows>(*this, mdiArea);
    m_documents->onWindowAdded = [this](frmNotePad *w) { windowAdded(w); };

    // The settings store reports trouble; the frame tells the user.
    RegistryStore::setProblemReporter([this](const QString &text) {
        platform::messageBox(text, platform::MsgStyle::Exclamation, QStringLiteral("Quillane"), this);
    });

    m_menus = new i18n::MenuSet(
        i18n::frameMenus(), this, [this](const i18n::CommandItem &item) { runCommand(item, nullptr); });
    m_menus->showIn(menuBar());

    buildToolbar1();
    buildFormatBar();
    m_formatBar = new FormatBar(this);
    buildBrowserBars();
    m_browser = std::make_unique<BrowserSession>(*this, URLCombo);
    buildStatusBar();
    addWindowKeys();
    nameControls();
}

void frmMDI::nameControls()
{
    // Names a person understands, for screen readers and for the bars' own titles. The
    // buttons are named by their tooltips (IndexedToolBar); labels name their boxes.
    const QPair<QWidget *, const char *> names[] = {
        {Toolbar1, "Editing toolbar"},
        {picToolbar, "Format bar"},
        {Toolbar2, "Browser toolbar"},
        {Pictoolbar2, "Address bar"},
        {Combo1, "Font name"},
        {Combo2, "Font size"},
        {URLCombo, "Address"},
        {StatusBar1, "Status bar"},
        {mdiArea, "Document windows"},
        {menuBar(), "Menu bar"},
    };
    for (const auto &[widget, name] : names)
        widget->setAccessibleName(QString::fromLatin1(name));
    for (QComboBox *box : {Combo1, Combo2, URLCombo})
        box->lineEdit()->setAccessibleName(box->accessibleName());
    if (auto *grip = StatusBar1->findChild<QSizeGrip *>())
        grip->setAccessibleName(QStringLiteral("Resize the window"));
    const QPair<const char *, QComboBox *> labels[] = {{"Label1", Combo1}, {"Label2", Combo2}, {"Label3", URLCombo}};
    for (const auto &[label, box] : labels)
        if (auto *l = findChild<QLabel *>(QString::fromLatin1(label)))
            l->setBuddy(box);
}

void frmMDI::addWindowKeys()
{
    // The keys of every multiple-document program, which no menu set binds. Ctrl+F4 closes
    // the active window through that window's own system menu (see windowAdded).
    auto key = [this](const QKeySequence &sequence, const QString &name, auto handler) {
        auto *shortcut = new QShortcut(sequence, this);
        shortcut->setObjectName(name);
        connect(shortcut, &QShortcut::activated, this, handler);
    };
    key(QKeySequence(Qt::CTRL | Qt::Key_F6), QStringLiteral("keyNextWindow"),
        [this] { mdiArea->activateNextSubWindow(); });
    key(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F6), QStringLiteral("keyPreviousWindow"),
        [this] { mdiArea->activatePreviousSubWindow(); });
    key(QKeySequence(Qt::Key_F10), QStringLiteral("keyMenuBar"), [this] {
        for (QAction *a : menuBar()->actions())
            if (a->isVisible() && a->isEnabled()) {
                menuBar()->setActiveAction(a);
                break;
            }
    });
    // The boxes of the format bar and the address box, reached from the keyboard.
    key(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), QStringLiteral("keyFontName"), [this] { focusBox(Combo1); });
    key(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), QStringLiteral("keyFontSize"), [this] { focusBox(Combo2); });
    m_addressKey = new QShortcut(this);
    m_addressKey->setObjectName(QStringLiteral("keyAddress"));
    m_addressKey->setKeys({QKeySequence(Qt::ALT | Qt::Key_D), QKeySequence(Qt::Key_F6)});
    // Only while the address bar shows: Alt+D is the access key of a menu in some sets.
    m_addressKey->setEnabled(false);
    connect(m_addressKey, &QShortcut::activated, this, [this] { focusBox(URLCombo); });
    for (QComboBox *box : {Combo1, Combo2, URLCombo})
        returnFocusOnEscape(box);
}

void frmMDI::focusBox(QComboBox *box)
{
    if (!box->isEnabled() || !box->isVisibleTo(this))
        return;
    box->setFocus(Qt::ShortcutFocusReason);
    if (box->lineEdit())
        box->lineEdit()->selectAll();
}

namespace {

// Escape in a box of the bars: the box shows what it showed before the typing, and the
// focus goes back to the document.
class EscapeToDocument : public QObject {
public:
    EscapeToDocument(QComboBox *box, std::function<void()> back) : QObject(box), m_back(std::move(back)) { }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *e = static_cast<QKeyEvent *>(event);
        if (e->key() != Qt::Key_Escape || (e->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        m_back();
        return true;
    }

private:
    std::function<void()> m_back;
};

} // namespace

void frmMDI::returnFocusOnEscape(QComboBox *box)
{
    auto *filter = new EscapeToDocument(box, [this, box] {
        frmNotePad *window = activeDocument();
        if (!window)
            return;
        if (box == URLCombo)
            URLCombo->setEditText(window->HTML1->URL());
        else if (!window->isBrowser())
            m_formatBar->syncFrom(window->Text1);
        window->setFocus();
    });
    box->installEventFilter(filter);
    if (box->lineEdit())
        box->lineEdit()->installEventFilter(filter);
}

int frmMDI::toolbarButtonFor(Command command)
{
    for (const ButtonDef &b : EditingButtons)
        if (b.id != 0 && b.command == command)
            return b.id;
    return 0;
}

frmMDI::~frmMDI()
{
    RegistryStore::setProblemReporter(nullptr);
    // The workspace outlives this destructor's body: it must not call back into a frame
    // that is being taken apart.
    disconnect(mdiArea, nullptr, this, nullptr);
    for (QMdiSubWindow *w : mdiArea->subWindowList())
        if (auto *doc = qobject_cast<frmNotePad *>(w))
            disconnect(&doc->menus(), nullptr, this, nullptr);
}

void frmMDI::buildToolbar1()
{
    Toolbar1 = new IndexedToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setWindowTitle(QStringLiteral("Editing toolbar"));
    Toolbar1->setMovable(false);
    Toolbar1->setFloatable(false);
    Toolbar1->setFixedHeight(platform::twipsToPixelsY(390));
    Toolbar1->toggleViewAction()->setVisible(false);
    Toolbar1->setIconSize(QSize(16, 16));
    for (const ButtonDef &b : EditingButtons)
        Toolbar1->addButton(b.style, QString(), b.toolTip ? QString::fromLatin1(b.toolTip) : QString(),
            b.icon ? platform::themeIcon(QString::fromLatin1(b.icon)) : QIcon());
    Toolbar1->setValue(EditingButton::AlignLeft, 1);
    addToolBar(Qt::TopToolBarArea, Toolbar1);
    addToolBarBreak();
    connect(Toolbar1, &IndexedToolBar::ButtonClick, this, [this](int index) { onToolbarClick(1, index); });
}

void frmMDI::buildFormatBar()
{
    picToolbar = makeBar(this, QStringLiteral("picToolbar"), QStringLiteral("Format bar"), 525);
    const int h = picToolbar->height();
    auto *panel = new QWidget(picToolbar);
    panel->setFont(barFont());
    panel->setFixedSize(platform::twipsToPixelsX(7200), h);

    auto *label1 = new QLabel(QStringLiteral("Font Name :"), panel);
    label1->setObjectName(QStringLiteral("Label1"));
    Combo1 = new QComboBox(panel);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setAccessibleName(QStringLiteral("Font name")); // first: screen readers keep what they first see
    Combo1->setEditable(true);
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    auto *label2 = new QLabel(QStringLiteral("Font Size :"), panel);
    label2->setObjectName(QStringLiteral("Label2"));
    Combo2 = new QComboBox(panel);
    Combo2->setObjectName(QStringLiteral("Combo2"));
    Combo2->setAccessibleName(QStringLiteral("Font size")); // first: screen readers keep what they first see
    Combo2->setEditable(true);
    Combo2->setInsertPolicy(QComboBox::NoInsert);
    Combo2->setEditText(QStringLiteral("10"));
    Command2 = new QPushButton(QStringLiteral("Browser"), panel);
    Command2->setObjectName(QStringLiteral("Command2"));
    connect(Command2, &QPushButton::clicked, this, [this] {
        i18n::CommandItem item;
        item.command = Command::NewBrowser;
        item.name = Command2->objectName();
        runCommand(item, nullptr);
    });

    const int right = placeRow({{label1, {600, 975}}, {Combo1, {1560, 1935}}, {label2, {3720, 855}},
                                   {Combo2, {4560, 975}}, {Command2, {6120, 855}}},
        h);
    panel->setFixedSize(right + platform::twipsToPixelsX(120), h);
    picToolbar->addWidget(panel);
    addToolBar(Qt::TopToolBarArea, picToolbar);
    addToolBarBreak();
}

void frmMDI::buildBrowserBars()
{
    Toolbar2 = new IndexedToolBar(this);
    Toolbar2->setObjectName(QStringLiteral("Toolbar2"));
    Toolbar2->setWindowTitle(QStringLiteral("Browser toolbar"));
    Toolbar2->setMovable(false);
    Toolbar2->setFloatable(false);
    Toolbar2->setFixedHeight(platform::twipsToPixelsY(630));
    Toolbar2->toggleViewAction()->setVisible(false);
    Toolbar2->setIconSize(QSize(24, 24));
    for (const ButtonDef &b : BrowserButtons)
        Toolbar2->addButton(b.style, QString(), b.toolTip ? QString::fromLatin1(b.toolTip) : QString(),
            b.icon ? platform::themeIcon(QString::fromLatin1(b.icon)) : QIcon());
    // Stop is enabled while a request is under way.
    Toolbar2->setButtonEnabled(BrowserButton::Stop, false);
    connect(Toolbar2, &IndexedToolBar::ButtonClick, this, [this](int index) { onToolbarClick(2, index); });
    addToolBar(Qt::TopToolBarArea, Toolbar2);
    addToolBarBreak();
    Toolbar2->hide();

    Pictoolbar2 = makeBar(this, QStringLiteral("Pictoolbar2"), QStringLiteral("Address bar"), 375);
    auto *label = new QLabel(QStringLiteral("Address :"), Pictoolbar2);
    label->setObjectName(QStringLiteral("Label3"));
    label->setFont(barFont());
    Pictoolbar2->addWidget(label);
    URLCombo = new QComboBox(Pictoolbar2);
    URLCombo->setObjectName(QStringLiteral("URLCombo"));
    URLCombo->setAccessibleName(QStringLiteral("Address")); // first: screen readers keep what they first see
    URLCombo->setEditable(true);
    URLCombo->setInsertPolicy(QComboBox::NoInsert);
    URLCombo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    Pictoolbar2->addWidget(URLCombo);
    addToolBar(Qt::TopToolBarArea, Pictoolbar2);
    Pictoolbar2->hide();
}

void frmMDI::buildStatusBar()
{
    StatusBar1 = new platform::IndexedStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(qMax(platform::twipsToPixelsY(240), StatusBar1->fontMetrics().height() + 6));
    setStatusBar(StatusBar1);
    // Panels 1 to 5 are the language indicators, 6 the status text; all of fixed width.
    const int languageWidth = platform::twipsToPixelsX(450);
    auto fixedWidth = [this](int panel, int pixels) {
        StatusBar1->panel(panel)->setPanelMinimumWidth(pixels);
        StatusBar1->panel(panel)->setPanelWidth(pixels);
    };
    for (int language = 0; language < 5; ++language) {
        const int panel = StatusBar1->addPanel();
        StatusBar1->setPanelPicture(panel, platform::languagePicture(language));
        fixedWidth(panel, languageWidth);
        StatusBar1->setPanelVisible(panel, language == 0);
    }
    const int text = StatusBar1->addPanel();
    fixedWidth(text, int(languageWidth * 2.4));
    StatusBar1->setPanelVisible(text, false);
}

void frmMDI::SetUpStatusPanels()
{
    for (int i = 0; i < 5; ++i)
        StatusBar1->addPanel();
    // The language indicators show a flag only: their language is said in words.
    const char *const languages[] = {"English", "French", "Spanish", "German", "Italian"};
    for (int language = 0; language < 5; ++language) {
        StatusBar1->panel(language + 1)->setAccessibleName(QStringLiteral("Language"));
        StatusBar1->panel(language + 1)->setAccessibleDescription(QString::fromLatin1(languages[language]));
    }
    StatusBar1->panel(6)->setAccessibleName(QStringLiteral("Status"));
    using S = platform::StatusBarPanel;
    for (int panel = 1; panel <= 6; ++panel)
        StatusBar1->setPanelStyle(panel, S::Text);
    StatusBar1->setPanelStyle(7, S::Num);
    StatusBar1->setPanelStyle(8, S::Caps);
    StatusBar1->setPanelStyle(9, S::Insert);
    StatusBar1->setPanelStyle(10, S::Time);
    StatusBar1->setPanelStyle(11, S::Date);
}

void frmMDI::load()
{
    // The frame takes its design size, centred on the screen, and shows.
    resize(platform::twipsToPixelsX(FrameWidthTwips), platform::twipsToPixelsY(FrameHeightTwips));
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        move(s.x() + s.width() / 2 - width() / 2, s.y() + s.height() / 2 - height() / 2);
    }
    show();
    // A desktop's window manager activates a new window; without one, ask for it.
    activateWindow();
    // Relative names (the browser's icon file) resolve against the program's folder.
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    // The document table starts with one slot, and the first window takes it.
    m_documents->createTableAndFirstWindow();
    // The status bar gets its panels and the format bar its font names and sizes; panel 6
    // is the one that shows status texts.
    SetUpStatusPanels();
    m_formatBar->fillBoxes();
    StatusPanel = 6;
    // The application's registry keys exist from the first run on.
    EnsureApplicationKeys();
    // The browser's start and search pages are read once, for the whole run.
    LoadBrowserPreferences();
    // The recent-file items show the stored list.
    RefreshRecentFileMenus(*this);
    // Searches go down the text until the user says otherwise.
    SearchDirection = 1;
    // Saves an earlier run could not finish left a copy of the old contents: offered once
    // the frame is on the screen.
    QTimer::singleShot(0, this, [this] { OfferUnfinishedSaves(*this); });
}

frmNotePad *frmMDI::activeDocument() const { return m_documents->active(); }

QList<frmNotePad *> frmMDI::documentWindows() const { return m_documents->windows(); }

frmNotePad *frmMDI::createDocumentWindow(const NewWindowRequest &request) { return m_documents->create(request); }

DocumentState *frmMDI::documentState(const QString &tag) { return m_documents->state(tag); }

bool frmMDI::anyDocumentOpen() const { return m_documents->anyOpen(); }

void frmMDI::windowAdded(frmNotePad *window)
{
    m_formatBar->watch(window);
    window->menus().addToolbarKeys();
    // The text and the page are named for what they are; the caption says which one.
    window->Text1->setAccessibleName(QStringLiteral("Document"));
    window->HTML1->setAccessibleName(QStringLiteral("Web page"));
    const auto describe = [window] {
        window->Text1->setAccessibleDescription(window->caption());
        window->HTML1->setAccessibleDescription(window->caption());
    };
    describe();
    connect(window, &QWidget::windowTitleChanged, window, describe);
    // The Close item of the window's system menu takes Ctrl+F4 on every desktop (the
    // platform gives it only Ctrl+W on some), and closes as the menus' Close does.
    if (QMenu *system = window->systemMenu())
        for (QAction *a : system->actions())
            if (a->shortcuts().contains(QKeySequence(QKeySequence::Close))
                && !a->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_F4))) {
                a->setShortcuts(a->shortcuts() << QKeySequence(Qt::CTRL | Qt::Key_F4));
            }
    // A language switch (or the browser arrangement) shows and hides top-level menus; the
    // bar follows when it shows this window's menus.
    connect(&window->menus(), &i18n::MenuSet::topVisibilityChanged, this, [this, window] {
        if (m_menusShownFor == window)
            window->menus().showIn(menuBar());
    });
    connect(&window->menus(), &i18n::MenuSet::windowListRequested, this, &frmMDI::fillWindowList);
    // The find dialog, when open, stays in front of the window being searched.
    connect(window, &frmNotePad::textFocused, this, [] { RaiseFindDialogIfVisible(); });
}

void frmMDI::setDocumentControlsEnabled(bool enabled)
{
    for (const ButtonDef &b : EditingButtons)
        if (b.id != 0 && i18n::needsDocument(b.command))
            Toolbar1->setButtonEnabled(b.id, enabled);
    Combo1->setEnabled(enabled);
    Combo2->setEnabled(enabled);
    // With no document there is no text whose formats a button could show.
    if (!enabled)
        m_formatBar->clearButtons();
}

void frmMDI::setStopEnabled(bool enabled) { Toolbar2->setButtonEnabled(BrowserButton::Stop, enabled); }

bool frmMDI::toggleBar(QWidget *bar)
{
    const bool visible = !bar->isHidden();
    bar->setVisible(!visible);
    return !visible;
}

void frmMDI::showBarsFor(WindowRole role)
{
    const bool browser = role == WindowRole::Browser;
    if (browser) {
        picToolbar->hide();
        Toolbar2->show();
        Toolbar1->hide();
        Pictoolbar2->show();
        m_addressKey->setEnabled(true);
    } else {
        m_addressKey->setEnabled(false);
        Toolbar2->hide();
        Pictoolbar2->hide();
        picToolbar->show();
        Toolbar1->show();
    }
}

void frmMDI::onSubWindowActivated(QMdiSubWindow *window)
{
    if (auto *doc = qobject_cast<frmNotePad *>(window)) {
        doc->activated();
        URLCombo->setEditText(doc->HTML1->URL());
        // The bars show the formats of this window's text, not those of the one before.
        if (!doc->isBrowser())
            m_formatBar->syncFrom(doc->Text1);
    }
    refreshMenuBar();
}

void frmMDI::refreshMenuBar()
{
    // The frame's own menus are shown only when no child is open; a momentary loss of
    // the active child (the frame itself losing focus) keeps the child's menus.
    QMdiSubWindow *target = activeDocument();
    if (!target && anyDocumentOpen() && m_menusShownFor)
        return;
    if (target == m_menusShownFor && !menuBar()->actions().isEmpty())
        return;
    m_menusShownFor = target;
    if (auto *doc = qobject_cast<frmNotePad *>(target))
        doc->menus().showIn(menuBar());
    else
        m_menus->showIn(menuBar());
}

void frmMDI::fillWindowList(QMenu *menu)
{
    // The list's items belong to the menu they are shown in and are found there again: a
    // list kept by the frame would outlive the menu of a window that has been closed.
    const char *const listItem = "quillaneWindowListItem";
    for (QAction *a : menu->actions())
        if (a->property(listItem).toBool()) {
            menu->removeAction(a);
            a->deleteLater();
        }
    const QList<frmNotePad *> windows = documentWindows();
    if (windows.isEmpty())
        return;
    QAction *separator = menu->addSeparator();
    separator->setProperty(listItem, true);
    int n = 0;
    for (frmNotePad *w : windows) {
        QAction *a = menu->addAction(QStringLiteral("&%1 %2").arg(++n).arg(w->caption()));
        a->setProperty(listItem, true);
        a->setCheckable(true);
        a->setChecked(w == mdiArea->activeSubWindow());
        connect(a, &QAction::triggered, w, [this, w] { mdiArea->setActiveSubWindow(w); });
    }
}

void frmMDI::Arrange(int code)
{
    switch (code) {
    case 0: m_documents->cascade(); break;
    case 1: {
        // Tile horizontally: the open children stacked one above the other, full width.
        QList<QMdiSubWindow *> open;
        for (QMdiSubWindow *w : mdiArea->subWindowList())
            if (!w->isMinimized() && !w->isHidden())
                open << w;
        if (open.isEmpty())
            break;
        const QRect area = mdiArea->viewport()->rect();
        const int h = area.height() / int(open.size());
        for (int i = 0; i < open.size(); ++i) {
            open[i]->showNormal();
            open[i]->setGeometry(0, i * h, area.width(), i + 1 == open.size() ? area.height() - i * h : h);
        }
        break;
    }
    case 3: {
        // Arrange icons: minimised children in a row along the bottom edge.
        const QRect area = mdiArea->viewport()->rect();
        int x = 0, y = area.bottom();
        for (QMdiSubWindow *w : mdiArea->subWindowList()) {
            if (!w->isMinimized())
                continue;
            const QSize s = w->size();
            if (x > 0 && x + s.width() > area.width()) {
                x = 0;
                y -= s.height();
            }
            w->move(x, y - s.height() + 1);
            x += s.width();
        }
        break;
    }
    default: break;
    }
}

void frmMDI::onToolbarClick(int toolbar, int index)
{
    const ButtonDef *row = toolbar == 1 ? buttonAt(EditingButtons, index) : buttonAt(BrowserButtons, index);
    if (!row)
        return;
    i18n::CommandItem item;
    item.command = row->command;
    item.index = index;
    item.name = (toolbar == 1 ? QStringLiteral("Toolbar1:") : QStringLiteral("Toolbar2:")) + QString::number(index);
    item.checked = (toolbar == 1 ? Toolbar1 : Toolbar2)->value(index) == 1;
    runCommand(item, nullptr);
    // After an editing-toolbar button the active window has the keyboard.
    if (toolbar == 1)
        if (QMdiSubWindow *active = mdiArea->activeSubWindow())
            active->setFocus();
}

void frmMDI::closeEvent(QCloseEvent *event)
{
    // A shutdown asked again while its prompts are up (a typed-ahead Exit) is refused.
    if (m_closing) {
        event->ignore();
        return;
    }
    // A save still being written: the shutdown waits for it, then asks as ever.
    for (frmNotePad *w : documentWindows()) {
        if (w->Text1 && w->Text1->isSaving()) {
            event->ignore();
            if (!std::exchange(m_closeAfterSave, true))
                connect(
                    w->Text1, &RichTextControl::saveFinished, this,
                    [this] {
                        m_closeAfterSave = false;
                        close();
                    },
                    Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
            return;
        }
    }
    m_closing = true;
    const auto done = qScopeGuard([this] { m_closing = false; });
    // Every child is asked first; one Cancel stops the shutdown before any window closes.
    // A window may go while another's prompt is up: the list follows it.
    QList<QPointer<frmNotePad>> windows;
    for (frmNotePad *w : documentWindows())
        windows << w;
    for (const QPointer<frmNotePad> &w : std::as_const(windows)) {
        if (w && !w->queryClose()) {
            event->ignore();
            return;
        }
    }
    for (const QPointer<frmNotePad> &w : std::as_const(windows))
        if (w)
            w->closeAgreed();
    // A window made while the prompts were up (a typed-ahead Ctrl+N) keeps the frame open.
    if (anyDocumentOpen()) {
        event->ignore();
        return;
    }
    event->accept();
    unload();
}

void frmMDI::unload()
{
    if (anyDocumentOpen())
        return;
    // The program ends here, with every other window it still has.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible())
            w->close();
    emit programEnded();
    QCoreApplication::quit();
}
