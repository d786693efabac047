#pragma once

#include <QtGlobal>

class DocumentHost;

// Direction of the next search: 0 up, 1 down.
extern qint16 SearchDirection;

// The Find items of the menus: the find dialog, filled from the selection, for a fresh search,
// in the language of the menu set used.
void OpenFindDialog(DocumentHost &host, qint16 language);
// The editing toolbar's Find: the dialog as it was, in the language last chosen.
void ShowFindDialogFromToolbar(DocumentHost &host);
// Find Next: the search again from the caret, or the dialog when there is nothing to find.
void FindNextCommand(DocumentHost &host);
// Looks for the next match in the active document and selects it, or says it is not there.
void FindNextMatch(DocumentHost &host);

// Sets the find dialog's captions to a language's texts.
void LocaliseFindDialog(qint16 language);

// Brings the find dialog to the front when it is open.
void RaiseFindDialogIfVisible();
