#include "search/Search.h"

#include "app/frmMDI.h"
#include "components/HtmlViewer.h"
#include "components/RichTextControl.h"
#include "document/frmNotePad.h"
#include "i18n/DialogTexts.h"
#include "i18n/Language.h"
#include "platform/Modal.h"
#include "search/TextSearch.h"
#include "search/frmFind.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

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

void reportNotFound()
{
    platform::messageBox(QStringLiteral("Cannot find \"") + FindText + QLatin1Char('"'),
                         platform::MsgStyle::OkOnly, QStringLiteral("Quillane"));
}

// A browser window's page is searched by the web engine, case and direction as the dialog
// says. The answer comes later, so the message does too.
void findInPage(HtmlViewer *viewer)
{
    viewer->findText(FindText, MatchCase != 0, SearchDirection != 1, [](bool found) {
        if (!found)
            reportNotFound();
    });
}

} // namespace

void OpenFindDialog(frmNotePad *window, qint16 language)
{
    if (language >= 1 && language <= 4)
        LocaliseFindDialog(language);
    frmFind *dialog = frmFind::load();
    const QString selected = window && window->Text1 ? window->Text1->SelText() : QString();
    dialog->Text1->setText(!selected.isEmpty() ? selected : FindText);
    FreshSearch = true;
    if (MatchCase != 0)
        dialog->chkCase->setChecked(true);
    dialog->showModeless();
}

void FindNextCommand(frmNotePad *window)
{
    if (FindText.size() > 0)
        FindNextMatch();
    else
        OpenFindDialog(window, 0);
}

void FindToolbarButton()
{
    if (CurrentLanguage >= 1 && CurrentLanguage <= 4)
        LocaliseFindDialog(CurrentLanguage);
    frmFind::load()->showModeless();
}

void FindNextMatch()
{
    // The frame's active child: the current one even while the find dialog has the keyboard
    // (the MDI area reports no active child then).
    frmMDI *frame = frmMDI::instance();
    frmNotePad *window = frame ? qobject_cast<frmNotePad *>(frame->mdiArea->currentSubWindow()) : nullptr;
    if (!window || FindText.isEmpty())
        return;
    if (window->isBrowser()) {
        findInPage(window->HTML1);
        return;
    }
    RichTextControl *control = window->Text1;
    const qsizetype selStart = control->SelStart();
    const qsizetype offset = (FreshSearch || selStart != LastSearchStart) ? 0 : 1;
    const qsizetype base = selStart + offset;
    const bool matchCase = MatchCase != 0;
    const QString pattern = matchCase ? FindText : search::upperCaseKeepingPositions(FindText);
    const QString &haystack = matchCase ? textCache().text(control) : textCache().upperText(control);
    const qsizetype found = search::findMatch(haystack, pattern, base, SearchDirection == 1);
    if (found != 0) {
        control->setSelStart(found - 1);
        control->setSelLength(pattern.size());
    } else {
        reportNotFound();
    }
    LastSearchStart = control->SelStart();
    FreshSearch = false;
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
    if (!t.direction.isNull())
        dialog->Frame1->setTitle(t.direction);
    dialog->optDirection[0]->setText(t.up);
    dialog->optDirection[1]->setText(t.down);
    dialog->cmdFind->setText(t.find);
    dialog->cmdcancel->setText(t.cancel);
    dialog->relayout();
}

void RaiseFindDialogIfVisible()
{
    if (frmFind *dialog = frmFind::instance(); dialog && dialog->isVisible())
        dialog->raise();
}
