#pragma once

#include "i18n/MenuTable.h"

#include <QMainWindow>
#include <QPointer>

class QAction;
class QComboBox;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QPushButton;
class QToolBar;
class FormatBar;
class frmNotePad;
namespace i18n { class MenuSet; }
namespace platform { class CommonDialog; class IndexedToolBar; class IndexedStatusBar; }

// The frame: the one top-level window, holding the document windows and the bars they share.
class frmMDI : public QMainWindow {
    Q_OBJECT
public:
    frmMDI();
    ~frmMDI() override;

    // The frame of this run (nullptr before one exists).
    static frmMDI *instance();

    // The frame's load step: centres and shows itself, creates the first document window,
    // sets up the status bar and fills the font boxes.
    void load();

    QMdiArea *mdiArea = nullptr;
    platform::IndexedToolBar *Toolbar1 = nullptr;  // editing toolbar
    QToolBar *picToolbar = nullptr;                // format bar
    QComboBox *Combo1 = nullptr;                   // font name
    QComboBox *Combo2 = nullptr;                   // font size
    QPushButton *Command2 = nullptr;               // "Browser"
    platform::IndexedToolBar *Toolbar2 = nullptr;  // browser toolbar
    QToolBar *Pictoolbar2 = nullptr;               // address bar
    QComboBox *URLCombo = nullptr;
    platform::IndexedStatusBar *StatusBar1 = nullptr;
    int StatusPanel = 0;                           // index of the status text panel
    platform::CommonDialog *CMDialog1 = nullptr;   // the Open and Save dialogs

    i18n::MenuSet &menus() const { return *m_menus; }
    // The formatting buttons, the font boxes and the selection sync.
    FormatBar &formatBar() const { return *m_formatBar; }

    // The active document window, or nullptr.
    frmNotePad *activeDocument() const;
    QList<frmNotePad *> documentWindows() const;
    void addDocumentWindow(frmNotePad *window);

    void SetUpStatusPanels();

    // Enables or disables the toolbar buttons and font boxes that need a document.
    void setDocumentControlsEnabled(bool enabled);

    // Arranges the children: 0 cascade, 1 tile horizontally, 3 arrange icons.
    void Arrange(int code);

    // Flips a bar's visibility and sets the item's check mark to the new state.
    static void toggleBar(QWidget *bar, QAction *item);

    // Shows the editing bars (editor) or the browser bars (browser).
    void showBarsFor(bool browser);

    // Puts the menus of the active child, or the frame's own, into the menu bar.
    void refreshMenuBar();

    // Runs a command of the frame's own menus; windows hand it the commands that do the
    // same from their menus.
    void runCommand(i18n::Command command, int index, QAction *action);

    // Lists the open child windows under the given menu (English Window menu).
    void fillWindowList(QMenu *menu);

signals:
    // The program has ended (the frame's unload step ran with no document open).
    void programEnded();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildToolbar1();
    void buildFormatBar();
    void buildBrowserBars();
    void buildStatusBar();
    void onToolbar1Click(int index);
    void onSubWindowActivated(QMdiSubWindow *window);
    void unload();

    i18n::MenuSet *m_menus = nullptr;
    FormatBar *m_formatBar = nullptr;
    QList<QAction *> m_windowListActions;
    QPointer<QMdiSubWindow> m_menusShownFor;
};
