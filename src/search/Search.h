#pragma once

#include <QString>
#include <QtGlobal>

class DocumentHost;

// The search state, one for the whole run and shared by every window. It is never saved.
extern QString FindText;          // text last stored from the find dialog (Find, Cancel)
extern qint16 MatchCase;          // 0: any letter case; non-zero: case must match
extern qint16 SearchDirection;    // 0 up, 1 down (the frame's start-up sets 1)
extern qsizetype LastSearchStart; // SelStart at the end of the last search, found or not
extern bool FreshSearch;          // set by Find commands: the next search starts at the caret itself

// The Find items of the menus, `language` being the menu set's (0 to 4): relabels the dialog
// for languages 1 to 4, fills its text box from the active window's selection (else from
// FindText), marks the next search fresh, ticks Match Case when MatchCase is set, and shows
// the dialog modeless.
void OpenFindDialog(DocumentHost &host, qint16 language);

// The editing toolbar's Find: relabels the dialog for CurrentLanguage 1 to 4 and shows it,
// without filling it, without a fresh search and without restoring Match Case.
void ShowFindDialogFromToolbar(DocumentHost &host);

// Find Next: searches again for FindText, or opens the dialog through the English Find
// command when nothing has been stored yet.
void FindNextCommand(DocumentHost &host);

// Finds the next occurrence of FindText in the frame's active document window and selects
// it, or says "Cannot find". In a browser window the page is searched. Without any document
// window nothing happens.
void FindNextMatch(DocumentHost &host);

// Relabels the find dialog in French, Spanish, German or Italian (1 to 4), loading it first
// if needed. Does not show it.
void LocaliseFindDialog(qint16 language);

// Brings the find dialog to the front when it is shown, without giving it the keyboard.
void RaiseFindDialogIfVisible();
