#pragma once

#include "document/DocumentState.h"
#include "i18n/MenuTable.h"

#include <QList>
#include <QString>

#include <functional>

class BrowserSession;
class QWidget;
class frmNotePad;
namespace i18n {
class MenuSet;
}
namespace platform {
class CommonDialog;
class IndexedStatusBar;
} // namespace platform

// The two roles of a document window.
enum class WindowRole { Editor, Browser };

// How a new document window is made (see DocumentHost::createDocumentWindow).
struct NewWindowRequest {
    QString caption;
    // Appends the slot number to the caption ("Untitled:" + slot).
    bool numberCaption = false;
    // Runs after tag and caption are set and before the window shows: loads its contents.
    // Returning false discards the window and frees its slot again.
    std::function<bool(frmNotePad &window)> fill;
};

// What the document windows and the commands on them need of the frame that holds them.
// The frame (app/) implements it; code in document/, search/ and browser/ reaches the frame
// only through this interface, so those folders never include app/.
class DocumentHost {
public:
    virtual ~DocumentHost() = default;

    // The frame as a widget: the parent of its dialogs, and the title of its message boxes.
    virtual QWidget *hostWidget() = 0;
    virtual platform::CommonDialog &fileDialog() = 0;    // CMDialog1
    virtual platform::IndexedStatusBar *statusBar() = 0; // StatusBar1
    virtual int statusPanel() const = 0;                 // StatusPanel
    virtual i18n::MenuSet &frameMenus() = 0;
    // The browser's frame-wide part: the address box's handling, the downloads, the
    // bookkeeping of each browser window.
    virtual BrowserSession &browserSession() = 0;

    virtual frmNotePad *activeDocument() const = 0;
    virtual QList<frmNotePad *> documentWindows() const = 0;

    // The one way a document window comes to be: a slot of the document table, the window,
    // its tag and caption, request.fill, then shown and made active. nullptr when no slot
    // was free or fill refused.
    virtual frmNotePad *createDocumentWindow(const NewWindowRequest &request) = 0;
    // The state record named by a window's tag (nullptr for a tag naming no slot).
    virtual DocumentState *documentState(const QString &tag) = 0;
    virtual bool anyDocumentOpen() const = 0;

    // Shows the editing bars (editor) or the browser bars (browser).
    virtual void showBarsFor(WindowRole role) = 0;
    virtual void setDocumentControlsEnabled(bool enabled) = 0;
    // The browser toolbar's Stop button: enabled while a request is under way.
    virtual void setStopEnabled(bool enabled) = 0;
    // Puts the active window's menus, or the frame's own, into the menu bar.
    virtual void refreshMenuBar() = 0;

    // Runs a command of a menu item or toolbar button; `window` is the document window whose
    // menu was used, or nullptr for the frame's own menus and bars (the active one is meant).
    virtual void runCommand(const i18n::CommandItem &item, frmNotePad *window) = 0;
};
