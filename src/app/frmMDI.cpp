#include "app/frmMDI.h"

#include "app/DocumentTable.h"
#include "app/FormatBar.h"
#include "components/HtmlViewer.h"
#include "document/EditCommands.h"
#include "document/FileCommands.h"
#include "document/frmNotePad.h"
#include "i18n/Language.h"
#include "i18n/MenuSet.h"
#include "platform/CommonDialog.h"
#include "platform/Icons.h"
#include "platform/IndexedStatusBar.h"
#include "platform/IndexedToolBar.h"
#include "platform/Screen.h"
#include "platform/Twips.h"
#include "search/Search.h"
#include "settings/Registry.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QToolBar>

using i18n::Command;
using platform::IndexedToolBar;

namespace {

frmMDI *g_frame = nullptr;

constexpr int FrameWidthTwips = 11205;
constexpr int FrameHeightTwips = 7380;

struct ButtonDef {
    IndexedToolBar::Style style;
    const char *toolTip;
    const char *icon;
};

// The editing toolbar, buttons 1 to 25.
const ButtonDef Toolbar1Buttons[] = {
    {IndexedToolBar::Separator, nullptr, nullptr},
    {IndexedToolBar::Normal, "Open Browser", "internet-web-browser"},
    {IndexedToolBar::Normal, "New Document", "document-new"},
    {IndexedToolBar::Normal, "Open", "document-open"},
    {IndexedToolBar::Normal, "Save", "document-save"},
    {IndexedToolBar::Separator, nullptr, nullptr},
    {IndexedToolBar::Normal, "Find", "edit-find"},
    {IndexedToolBar::Separator, nullptr, nullptr},
    {IndexedToolBar::Normal, "Print", "document-print"},
    {IndexedToolBar::Separator, nullptr, nullptr},
    {IndexedToolBar::Normal, "Cut", "edit-cut"},
    {IndexedToolBar::Normal, "Copy", "edit-copy"},
    {IndexedToolBar::Normal, "Paste", "edit-paste"},
    {IndexedToolBar::Separator, nullptr, nullptr},
    {IndexedToolBar::Check, "Bold", "format-text-bold"},
    {IndexedToolBar::Check, "Italic", "format-text-italic"},
    {IndexedToolBar::Check, "Underline", "format-text-underline"},
    {IndexedToolBar::Separator, nullptr, nullptr},
    {IndexedToolBar::Check, "Bullet", "format-list-unordered"},
    {IndexedToolBar::Separator, nullptr, nullptr},
    {IndexedToolBar::ButtonGroup, "Left", "format-justify-left"},
    {IndexedToolBar::ButtonGroup, "Center", "format-justify-center"},
    {IndexedToolBar::ButtonGroup, "Right", "format-justify-right"},
    {IndexedToolBar::Separator, nullptr, nullptr},
    {IndexedToolBar::Normal, "Colors", "format-text-color"},
};

// Buttons of the editing toolbar that act on a document.
constexpr int DocumentButtons[] = {5, 7, 9, 11, 12, 13, 15, 16, 17, 19, 21, 22, 23, 25};

QToolBar *makeBar(QMainWindow *frame, const QString &name, int heightTwips)
{
    auto *bar = new QToolBar(frame);
    bar->setObjectName(name);
    bar->setWindowTitle(name);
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
    g_frame = this;
    setObjectName(QStringLiteral("frmMDI"));
    setWindowTitle(QStringLiteral("Quillane"));
    platform::installIconTheme();
    setWindowIcon(platform::applicationIcon());

    CMDialog1 = new platform::CommonDialog(this);
    CMDialog1->setObjectName(QStringLiteral("CMDialog1"));

    mdiArea = new QMdiArea(this);
    mdiArea->setObjectName(QStringLiteral("mdiArea"));
    mdiArea->setBackground(palette().brush(QPalette::Dark));
    setCentralWidget(mdiArea);
    connect(mdiArea, &QMdiArea::subWindowActivated, this, &frmMDI::onSubWindowActivated);

    m_menus = new i18n::MenuSet(i18n::frameMenus(), this, [this](Command c, qint16, int index, QAction *a) {
        runCommand(c, index, a);
    });
    m_menus->showIn(menuBar());

    buildToolbar1();
    buildFormatBar();
    m_formatBar = new FormatBar(this);
    buildBrowserBars();
    buildStatusBar();
}

frmMDI::~frmMDI()
{
    if (g_frame == this)
        g_frame = nullptr;
}

frmMDI *frmMDI::instance() { return g_frame; }

void frmMDI::buildToolbar1()
{
    Toolbar1 = new IndexedToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setWindowTitle(QStringLiteral("Toolbar1"));
    Toolbar1->setMovable(false);
    Toolbar1->setFloatable(false);
    Toolbar1->setFixedHeight(platform::twipsToPixelsY(390));
    Toolbar1->toggleViewAction()->setVisible(false);
    Toolbar1->setIconSize(QSize(16, 16));
    for (const ButtonDef &b : Toolbar1Buttons)
        Toolbar1->addButton(b.style, QString(), b.toolTip ? QString::fromLatin1(b.toolTip) : QString(),
                            b.icon ? platform::themeIcon(QString::fromLatin1(b.icon)) : QIcon());
    Toolbar1->setValue(21, 1);
    addToolBar(Qt::TopToolBarArea, Toolbar1);
    addToolBarBreak();
    connect(Toolbar1, &IndexedToolBar::ButtonClick, this, &frmMDI::onToolbar1Click);
}

void frmMDI::buildFormatBar()
{
    picToolbar = makeBar(this, QStringLiteral("picToolbar"), 525);
    const int h = picToolbar->height();
    auto *panel = new QWidget(picToolbar);
    panel->setFont(barFont());
    panel->setFixedSize(platform::twipsToPixelsX(7200), h);

    auto *label1 = new QLabel(QStringLiteral("Font Name :"), panel);
    label1->setObjectName(QStringLiteral("Label1"));
    Combo1 = new QComboBox(panel);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setEditable(true);
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    auto *label2 = new QLabel(QStringLiteral("Font Size :"), panel);
    label2->setObjectName(QStringLiteral("Label2"));
    Combo2 = new QComboBox(panel);
    Combo2->setObjectName(QStringLiteral("Combo2"));
    Combo2->setEditable(true);
    Combo2->setInsertPolicy(QComboBox::NoInsert);
    Combo2->setEditText(QStringLiteral("10"));
    Command2 = new QPushButton(QStringLiteral("Browser"), panel);
    Command2->setObjectName(QStringLiteral("Command2"));

    const int right = placeRow({{label1, {600, 975}}, {Combo1, {1560, 1935}}, {label2, {3720, 855}},
              {Combo2, {4560, 975}}, {Command2, {6120, 855}}}, h);
    panel->setFixedSize(right + platform::twipsToPixelsX(120), h);
    picToolbar->addWidget(panel);
    addToolBar(Qt::TopToolBarArea, picToolbar);
    addToolBarBreak();
}

void frmMDI::buildBrowserBars()
{
    Toolbar2 = new IndexedToolBar(this);
    Toolbar2->setObjectName(QStringLiteral("Toolbar2"));
    Toolbar2->setWindowTitle(QStringLiteral("Toolbar2"));
    Toolbar2->setMovable(false);
    Toolbar2->setFloatable(false);
    Toolbar2->setFixedHeight(platform::twipsToPixelsY(630));
    Toolbar2->toggleViewAction()->setVisible(false);
    addToolBar(Qt::TopToolBarArea, Toolbar2);
    addToolBarBreak();
    Toolbar2->hide();

    Pictoolbar2 = makeBar(this, QStringLiteral("Pictoolbar2"), 375);
    auto *label = new QLabel(QStringLiteral("Address :"), Pictoolbar2);
    label->setObjectName(QStringLiteral("Label3"));
    label->setFont(barFont());
    Pictoolbar2->addWidget(label);
    URLCombo = new QComboBox(Pictoolbar2);
    URLCombo->setObjectName(QStringLiteral("URLCombo"));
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
    // 1-2: centred on the screen, then shown.
    resize(platform::twipsToPixelsX(FrameWidthTwips), platform::twipsToPixelsY(FrameHeightTwips));
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        move(s.x() + s.width() / 2 - width() / 2, s.y() + s.height() / 2 - height() / 2);
    }
    show();
    // A desktop's window manager activates a new window; without one, ask for it.
    activateWindow();
    // 3: relative names (the browser's icon file) resolve against the program's folder.
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    // 4-5: the document table with one slot, and the first window in it.
    CreateDocumentTable();
    auto *first = new frmNotePad(this);
    Documents[1] = first;
    first->setTag(QStringLiteral("1"));
    first->show();
    mdiArea->setActiveSubWindow(first);
    DocumentStates[1].Modified = VbFalse;
    // 6-9: status panels, font boxes, the status text panel.
    SetUpStatusPanels();
    m_formatBar->fillBoxes();
    StatusPanel = 6;
    // The application's registry keys exist from the first run on.
    EnsureApplicationKeys();
    // 11: the recent-file items show the stored list.
    RefreshRecentFileMenus();
    // 12: searches go down until the user says otherwise.
    SearchDirection = 1;
}

frmNotePad *frmMDI::activeDocument() const
{
    return qobject_cast<frmNotePad *>(mdiArea->activeSubWindow());
}

QList<frmNotePad *> frmMDI::documentWindows() const
{
    QList<frmNotePad *> out;
    for (QMdiSubWindow *w : mdiArea->subWindowList())
        if (auto *d = qobject_cast<frmNotePad *>(w))
            out << d;
    return out;
}

void frmMDI::addDocumentWindow(frmNotePad *window)
{
    mdiArea->addSubWindow(window);
    m_formatBar->watch(window);
    // A language switch (or the browser arrangement) shows and hides top-level menus; the
    // bar follows when it shows this window's menus.
    connect(&window->menus(), &i18n::MenuSet::topVisibilityChanged, this, [this, window] {
        if (m_menusShownFor == window)
            window->menus().showIn(menuBar());
    });
}

void frmMDI::setDocumentControlsEnabled(bool enabled)
{
    for (int index : DocumentButtons)
        Toolbar1->setButtonEnabled(index, enabled);
    Combo1->setEnabled(enabled);
    Combo2->setEnabled(enabled);
}

void frmMDI::toggleBar(QWidget *bar, QAction *item)
{
    const bool visible = !bar->isHidden();
    bar->setVisible(!visible);
    if (item)
        item->setChecked(!visible);
}

void frmMDI::showBarsFor(bool browser)
{
    if (browser) {
        picToolbar->hide();
        Toolbar2->show();
        Toolbar1->hide();
        Pictoolbar2->show();
    } else {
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
    }
    refreshMenuBar();
}

void frmMDI::refreshMenuBar()
{
    // The frame's own menus are shown only when no child is open; a momentary loss of
    // the active child (the frame itself losing focus) keeps the child's menus.
    QMdiSubWindow *target = activeDocument();
    if (!target && AnyDocumentOpen() && m_menusShownFor)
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
    for (QAction *a : std::as_const(m_windowListActions)) {
        menu->removeAction(a);
        a->deleteLater();
    }
    m_windowListActions.clear();
    const QList<frmNotePad *> windows = documentWindows();
    if (windows.isEmpty())
        return;
    QAction *separator = menu->addSeparator();
    m_windowListActions << separator;
    int n = 0;
    for (frmNotePad *w : windows) {
        QAction *a = menu->addAction(QStringLiteral("&%1 %2").arg(++n).arg(w->caption()));
        a->setCheckable(true);
        a->setChecked(w == mdiArea->activeSubWindow());
        connect(a, &QAction::triggered, w, [this, w] { mdiArea->setActiveSubWindow(w); });
        m_windowListActions << a;
    }
}

void frmMDI::Arrange(int code)
{
    switch (code) {
    case 0:
        mdiArea->cascadeSubWindows();
        break;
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
    default:
        break;
    }
}

void frmMDI::onToolbar1Click(int index)
{
    switch (index) {
    case 3:
        NewDocumentWindow();
        break;
    case 4:
        ChooseAndOpenFile();
        break;
    case 5:
        if (frmNotePad *doc = activeDocument())
            SaveDocumentRtf(doc);
        break;
    case 11:
        CutSelection(activeDocument());
        break;
    case 12:
        CopySelection(activeDocument());
        break;
    case 13:
        PasteClipboard(activeDocument());
        break;
    default:
        // The formatting buttons; the others get their actions with their features.
        m_formatBar->runButton(index);
        break;
    }
    if (QMdiSubWindow *active = mdiArea->activeSubWindow())
        active->setFocus();
}

void frmMDI::runCommand(Command command, int index, QAction *action)
{
    switch (command) {
    case Command::NewDocument:
        NewDocumentWindow();
        break;
    case Command::Open:
        ChooseAndOpenFile();
        break;
    case Command::RecentFile:
        OpenRecentFile(action->data().toString());
        break;
    case Command::Exit:
        close();
        break;
    case Command::ViewToolbar:
        toggleBar(Toolbar1, action);
        break;
    case Command::ViewFormatBar:
        toggleBar(picToolbar, action);
        break;
    case Command::ViewStatusBar:
        toggleBar(StatusBar1, action);
        break;
    case Command::SwitchLanguage:
        // The frame's menus show only while no child is open; with one active, it switches.
        if (frmNotePad *doc = activeDocument())
            SwitchMenuLanguage(doc, doc->language(), qint16(index));
        break;
    default:
        break;
    }
}

void frmMDI::closeEvent(QCloseEvent *event)
{
    // Every child is asked first; one Cancel stops the shutdown before any window closes.
    const QList<frmNotePad *> windows = documentWindows();
    for (frmNotePad *w : windows) {
        if (!w->queryClose()) {
            event->ignore();
            return;
        }
    }
    for (frmNotePad *w : windows)
        w->closeAgreed();
    event->accept();
    unload();
}

void frmMDI::unload()
{
    if (AnyDocumentOpen())
        return;
    // The program ends here, with every other window it still has.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible())
            w->close();
    emit programEnded();
    QCoreApplication::quit();
}
