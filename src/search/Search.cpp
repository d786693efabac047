#include "search/Search.h"

#include "components/HtmlViewer.h"
#include "components/RichTextControl.h"
#include "document/DocumentHost.h"
#include "document/frmNotePad.h"
#include "i18n/DialogTexts.h"
#include "i18n/Language.h"
#include "platform/Modal.h"
#include "search/TextSearch.h"
#include "search/frmFind.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

QString FindText;
qint16 MatchCase = 0;
qint16 SearchDirection = 1;
qsizetype LastSearchStart = 0;
bool FreshSearch = false;

namespace {

search::ControlTextCache &textCache()
{
    static search::ControlTextCache cache;
    return cache;
}

void reportNotFound(const QString &text)
{
    platform::messageBox(QStringLiteral("Cannot find \"") + text + QLatin1Char('"'), platform::MsgStyle::OkOnly,
        QStringLiteral("Quillane"));
}

// The frame's active child. While the find dialog has the keyboard the MDI area names no
// active child; the current one is still the window the search is meant for.
frmNotePad *currentDocument(DocumentHost &host)
{
    if (frmNotePad *active = host.activeDocument())
        return active;
    // The first window only serves to reach its MDI area; the result is null when that area has no
    // current document window.
    const QList<frmNotePad *> windows = host.documentWindows();
    if (windows.isEmpty() || !windows.first()->mdiArea())
        return nullptr;
    return qobject_cast<frmNotePad *>(windows.first()->mdiArea()->currentSubWindow());
}

// A browser window's page is searched by the web engine, case and direction as the dialog
// says. The answer comes later, so the message does too.
void findInPage(HtmlViewer *viewer)
{
    // Before its first document has come the page has nothing to search, and the engine
    // must not be asked: it would search a page that does not exist yet.
    if (viewer->ReceivedUrl().isEmpty()) {
        reportNotFound(FindText);
        return;
    }
    viewer->findText(FindText, MatchCase != 0, SearchDirection != 1, [text = FindText](bool found) {
        if (found)
            return;
        // The engine gives a search's answer from inside its own call when a new search
        // ends the one before: the message waits until that call has returned, so that a
        // window closed in the message's loop does not take the page from under the engine.
        QTimer::singleShot(0, qApp, [text] { reportNotFound(text); });
    });
}

// While the dialog is open and the word typed, the room for a big text to be searched is
// made ready, so that the first press does not wait for fresh memory, and a text that is
// slow to read is read ahead from the caret on, a little at a time.
void prepareSearch(frmNotePad *window)
{
    if (window && !window->isBrowser() && window->Text1)
        textCache().prepare(window->Text1, window->Text1->SelStart(), SearchDirection == 1);
}

} // namespace

void OpenFindDialog(DocumentHost &host, qint16 language)
{
    frmFind::setHost(host);
    if (language >= 1 && language <= 4)
        LocaliseFindDialog(language);
    frmFind *dialog = frmFind::load();
    frmNotePad *window = currentDocument(host);
    const QString selected = window && window->Text1 ? window->Text1->SelText() : QString();
    dialog->Text1->setText(!selected.isEmpty() ? selected : FindText);
    FreshSearch = true;
    if (MatchCase != 0)
        dialog->chkCase->setChecked(true);
    dialog->showModeless();
    prepareSearch(window);
}

void FindNextCommand(DocumentHost &host)
{
    if (FindText.size() > 0)
        FindNextMatch(host);
    else
        OpenFindDialog(host, 0);
}

void ShowFindDialogFromToolbar(DocumentHost &host)
{
    frmFind::setHost(host);
    if (CurrentLanguage >= 1 && CurrentLanguage <= 4)
        LocaliseFindDialog(CurrentLanguage);
    frmFind::load()->showModeless();
    prepareSearch(currentDocument(host));
}

void FindNextMatch(DocumentHost &host)
{
    frmNotePad *window = currentDocument(host);
    if (!window || FindText.isEmpty())
        return;
    if (window->isBrowser()) {
        findInPage(window->HTML1);
        return;
    }
    // "Cannot find" is asked with the window still there to take the search's end.
    frmNotePad::Busy busy(window);
    RichTextControl *control = window->Text1;
    control->finishLoading(); // the search runs over the whole text
    const qsizetype selStart = control->SelStart();
    const qsizetype offset = (FreshSearch || selStart != LastSearchStart) ? 0 : 1;
    const qsizetype base = selStart + offset;
    const bool matchCase = MatchCase != 0;
    const QString pattern = matchCase ? FindText : search::upperCaseKeepingPositions(FindText);
    const bool down = SearchDirection == 1;
    // The match is selected, or "Cannot find" said, when the search has ended: at once, or
    // for a big text of many short paragraphs maybe from the event loop, while the window
    // answers meanwhile. An edit, a closed window or another press before then ends it
    // without a word.
    auto finish = [window = QPointer<frmNotePad>(window), control = QPointer<RichTextControl>(control), text = FindText,
                      length = pattern.size()](qsizetype found) {
        if (!window || !control)
            return;
        frmNotePad::Busy busy(window);
        if (found != 0) {
            control->setSelStart(found - 1);
            control->setSelLength(length);
        } else {
            reportNotFound(text);
            if (!control)
                return;
        }
        LastSearchStart = control->SelStart();
        FreshSearch = false;
    };
    // The text is read from the document only where a search looks, nearest first, and kept
    // until the document changes; no upper-cased copy is made.
    const qsizetype found = textCache().find(control, pattern, matchCase, base, down, finish);
    if (found >= 0)
        finish(found);
}

void LocaliseFindDialog(qint16 language)
{
    if (language < 1 || language > 4)
        return;
    const i18n::FindDialogTexts t = i18n::findDialogTexts(language);
    frmFind *dialog = frmFind::load();
    dialog->setWindowTitle(t.caption);
    dialog->Label1->setText(t.label1);
    dialog->chkCase->setText(t.matchCase);
    // A null direction leaves the frame title as it was.
    if (!t.direction.isNull())
        dialog->Frame1->setTitle(t.direction);
    dialog->optDirection[0]->setText(t.up);
    dialog->optDirection[1]->setText(t.down);
    dialog->cmdFind->setText(t.find);
    dialog->cmdcancel->setText(t.cancel);
    // The layout is measured from the captions, so it has to follow them.
    dialog->relayout();
}

void RaiseFindDialogIfVisible()
{
    // instance() gives null when no dialog is loaded, where load() would create one.
    if (frmFind *dialog = frmFind::instance(); dialog && dialog->isVisible())
        dialog->raise();
}
