#pragma once

// The application frame. Folders depend one way: app/ uses document/, search/ and browser/
// (and the base folders); those reach the frame only through DocumentHost, which the frame
// implements. search/ and browser/ use document/; document/ uses neither.

#include "document/DocumentHost.h"
#include "i18n/MenuTable.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QPushButton;
class QShortcut;
class QToolBar;
class BrowserSession;
class DocumentWindows;
class FormatBar;
class frmNotePad;
namespace i18n {
class MenuSet;
}
namespace platform {
class CommonDialog;
class IndexedToolBar;
class IndexedStatusBar;
} // namespace platform

// The frame: the one top-level window, holding the document windows and the bars they share.
class frmMDI : public QMainWindow, public DocumentHost {
    Q_OBJECT
public:
    frmMDI();
    ~frmMDI() override;

    // The frame's load step: centres and shows itself, creates the first document window,
    // sets up the status bar and fills the font boxes.
    void load();

    QMdiArea *mdiArea = nullptr;
    platform::IndexedToolBar *Toolbar1 = nullptr; // editing toolbar
    QToolBar *picToolbar = nullptr;               // format bar
    QComboBox *Combo1 = nullptr;                  // font name
    QComboBox *Combo2 = nullptr;                  // font size
    QPushButton *Command2 = nullptr;              // "Browser"
    platform::IndexedToolBar *Toolbar2 = nullptr; // browser toolbar
    QToolBar *Pictoolbar2 = nullptr;              // address bar
    QComboBox *URLCombo = nullptr;
    platform::IndexedStatusBar *StatusBar1 = nullptr;
    int StatusPanel = 0;                         // index of the status text panel
    platform::CommonDialog *CMDialog1 = nullptr; // the Open and Save dialogs

    i18n::MenuSet &menus() const { return *m_menus; }
    DocumentWindows &documents() const { return *m_documents; }
    // The font boxes and the selection sync of the format bar and the editing toolbar.
    FormatBar &formatBar() const { return *m_formatBar; }

    // DocumentHost
    QWidget *hostWidget() override { return this; }
    platform::CommonDialog &fileDialog() override { return *CMDialog1; }
    platform::IndexedStatusBar *statusBar() override { return StatusBar1; }
    int statusPanel() const override { return StatusPanel; }
    i18n::MenuSet &frameMenus() override { return *m_menus; }
    BrowserSession &browserSession() override { return *m_browser; }
    frmNotePad *activeDocument() const override;
    QList<frmNotePad *> documentWindows() const override;
    frmNotePad *createDocumentWindow(const NewWindowRequest &request) override;
    DocumentState *documentState(const QString &tag) override;
    bool anyDocumentOpen() const override;
    void showBarsFor(WindowRole role) override;
    void setDocumentControlsEnabled(bool enabled) override;
    void setStopEnabled(bool enabled) override;
    void refreshMenuBar() override;
    // The one dispatcher of menu items and toolbar buttons.
    void runCommand(const i18n::CommandItem &item, frmNotePad *window) override;
    // Runs the command on the window once the save it is writing has ended.
    void runAfterSave(const i18n::CommandItem &item, frmNotePad *window);

    void SetUpStatusPanels();

    // Arranges the children: 0 cascade, 1 tile horizontally, 3 arrange icons.
    void Arrange(int code);

    // Flips a bar's visibility and returns the new state.
    static bool toggleBar(QWidget *bar);

    // The editing-toolbar button that runs the command, or 0.
    static int toolbarButtonFor(i18n::Command command);

    // Lists the open child windows under the given menu (English Window menu).
    void fillWindowList(QMenu *menu);

    // Sees every command before it runs (tests observe the dispatch with it).
    std::function<void(const i18n::CommandItem &)> commandObserver;

signals:
    // The program has ended (the frame's unload step ran with no document open).
    void programEnded();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    bool m_closeAfterSave = false; // the shutdown waits for a save being written
    void buildToolbar1();
    void buildFormatBar();
    void buildBrowserBars();
    void buildStatusBar();
    void addWindowKeys();
    void nameControls();
    void focusBox(QComboBox *box);
    void returnFocusOnEscape(QComboBox *box);
    void onToolbarClick(int toolbar, int index);
    void onSubWindowActivated(QMdiSubWindow *window);
    void windowAdded(frmNotePad *window);
    void unload();

    i18n::MenuSet *m_menus = nullptr;
    std::unique_ptr<DocumentWindows> m_documents;
    std::unique_ptr<BrowserSession> m_browser;
    FormatBar *m_formatBar = nullptr;
    bool m_closing = false;
    QPointer<QMdiSubWindow> m_menusShownFor;
    QShortcut *m_addressKey = nullptr;
};
