// The frame's one dispatcher: every menu item of the frame and of the document windows, and
// every button of the two toolbars, runs its command here.

#include "app/frmAbout.h"
#include "app/frmMDI.h"
#include "browser/Browser.h"
#include "document/EditCommands.h"
#include "document/FileCommands.h"
#include "document/Mail.h"
#include "document/Printing.h"
#include "document/frmNotePad.h"
#include "i18n/MenuSet.h"
#include "platform/IndexedStatusBar.h"
#include "platform/IndexedToolBar.h"
#include "search/Search.h"

#include "components/RichTextControl.h"

#include <QPointer>
#include <QTimer>
#include <QToolBar>

#include <optional>

using i18n::Command;

namespace {

// Commands that change a document, save it or close it: on a window whose save is still
// being written they wait for its end (reading, finding, printing and the rest go on).
bool waitsForSave(Command command)
{
    switch (command) {
    case Command::Close:
    case Command::Save:
    case Command::SaveAs:
    case Command::ToolbarSave:
    case Command::Cut:
    case Command::Paste:
    case Command::Delete:
    case Command::TimeDate:
    case Command::Font:
    case Command::Colors:
    case Command::Bold:
    case Command::Italic:
    case Command::Underline:
    case Command::Bullet:
    case Command::AlignLeft:
    case Command::AlignCenter:
    case Command::AlignRight:
    case Command::ToolbarColors: return true;
    default: return false;
    }
}

} // namespace

void frmMDI::runAfterSave(const i18n::CommandItem &item, frmNotePad *window)
{
    // Queued, so that the command runs once the save's own steps (caption, Modified) are
    // done; commands given meanwhile run in the order given.
    QPointer<frmNotePad> target(window);
    connect(
        window->Text1, &RichTextControl::saveFinished, this,
        [this, item, target] {
            if (!target)
                return;
            // The save's question (a failure) may still be up: a close waits for it too.
            if (item.command == Command::Close && target->isBusy() && !target->Text1->isSaving()) {
                QTimer::singleShot(50, this, [this, item, target] {
                    if (target)
                        runCommand(item, target);
                });
                return;
            }
            runCommand(item, target);
        },
        Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
}

void frmMDI::runCommand(const i18n::CommandItem &item, frmNotePad *window)
{
    if (commandObserver)
        commandObserver(item);
    // The frame's own menus and bars act on the active window.
    i18n::MenuSet &source = window ? window->menus() : *m_menus;
    if (!window)
        window = activeDocument();
    // The one guard for "no window": a command that acts on one does nothing without it, so
    // the cases below may take `window` as given.
    if (i18n::needsDocument(item.command) && !window)
        return;
    if (window && window->Text1 && window->Text1->isSaving() && waitsForSave(item.command)) {
        runAfterSave(item, window);
        return;
    }
    const bool english = item.language == i18n::English;
    // The window a command works on stays while the command runs: a close typed ahead into
    // one of its questions (a file dialog, "Cannot find") is refused. Close and Exit are
    // the closes themselves.
    std::optional<frmNotePad::Busy> busy;
    if (window && item.command != Command::Close && item.command != Command::Exit)
        busy.emplace(window);

    switch (item.command) {
    case Command::None: break;
    case Command::NewDocument: NewDocumentWindow(*this); break;
    case Command::NewBrowser: NewBrowserWindow(*this); break;
    case Command::Open: ChooseAndOpenFile(*this); break;
    case Command::RecentFile: OpenRecentFile(*this, item.data.toString()); break;
    case Command::Exit: close(); break;
    case Command::Close: window->close(); break;
    case Command::Save:
        // English Save writes RTF; the other sets' Save writes plain text.
        english ? SaveDocumentRtf(window) : SaveDocumentText(window);
        break;
    case Command::SaveAs: english ? SaveDocumentAsRtf(window) : SaveDocumentAsText(window); break;
    case Command::ToolbarSave: SaveDocumentRtf(window); break;
    case Command::PrinterSetup: ShowPrinterSetup(*this); break;
    case Command::Print: PrintDocument(*this, window); break;
    case Command::SendMail: SendDocumentMail(window, item.language); break;

    case Command::Cut: CutSelection(window); break;
    case Command::Copy: CopySelection(window); break;
    case Command::Paste: PasteClipboard(window); break;
    case Command::Delete: DeleteSelectionOrNext(window); break;
    case Command::SelectAll: SelectAllText(window); break;
    case Command::TimeDate: InsertDateTime(window); break;
    case Command::Font: ChooseSelectionFont(window); break;
    case Command::Colors: ChooseSelectionColor(window); break;
    case Command::Bold:
    case Command::Italic:
    case Command::Underline:
    case Command::Bullet:
    case Command::AlignLeft:
    case Command::AlignCenter:
    case Command::AlignRight:
    case Command::ToolbarColors:
        // A key stands for its button: it is clicked, so that its pressed state follows.
        if (item.index < 0)
            Toolbar1->click(toolbarButtonFor(item.command));
        else
            ApplyToolbarFormat(window, item.command, Toolbar1->value(item.index));
        break;

    case Command::ViewToolbar:
        // In a browser window the item toggles the browser toolbar.
        source.setChecked(item.name, toggleBar(window && window->isBrowser() ? Toolbar2 : Toolbar1));
        break;
    case Command::OptionsToolbar:
        // The Toolbar items of the other four sets toggle the editing toolbar; no mark.
        toggleBar(Toolbar1);
        break;
    case Command::ViewFormatBar: source.setChecked(item.name, toggleBar(picToolbar)); break;
    case Command::ViewStatusBar: source.setChecked(item.name, toggleBar(StatusBar1)); break;

    case Command::Stop: BrowserStop(window); break;
    case Command::Refresh: BrowserRefresh(*this, window); break;
    case Command::StartPage: BrowserStartPage(window); break;
    case Command::SearchPage: BrowserSearchPage(window); break;
    case Command::Source: BrowserSource(window, item.name); break;
    case Command::Back: BrowserBack(*this); break;
    case Command::Forward: BrowserForward(*this); break;
    case Command::BrowserOpen: OpenLocalHtmlFile(*this); break;
    case Command::AddBookmark: AddBookmark(*this, window); break;
    case Command::Bookmark: OpenBookmark(window, item.data.toString()); break;
    case Command::VisitedUrl: OpenVisitedUrl(window, item.data.toString()); break;
    case Command::Preferences: ShowPreferences(*this); break;

    case Command::Find: OpenFindDialog(*this, item.language); break;
    case Command::ToolbarFind: ShowFindDialogFromToolbar(*this); break;
    case Command::FindNext: FindNextCommand(*this); break;

    case Command::SwitchLanguage: window->switchLanguage(qint16(item.index)); break;

    case Command::Cascade: Arrange(0); break;
    case Command::Tile: Arrange(1); break;
    case Command::ArrangeIcons: Arrange(3); break;

    case Command::About: ShowAboutBox(this, item.language); break;
    }
}
