#pragma once

#include "i18n/MenuTable.h"

class frmNotePad;

// The editing commands of the Edit and Options menus, on a window's Text1. Each does nothing
// in a browser window, which has no text to act on.
void CutSelection(frmNotePad *window);
void CopySelection(frmNotePad *window);
void PasteClipboard(frmNotePad *window);
// The selection, or else the character after the caret (a line break as a whole).
void DeleteSelectionOrNext(frmNotePad *window);
void SelectAllText(frmNotePad *window);
void InsertDateTime(frmNotePad *window);
void ChooseSelectionFont(frmNotePad *window);
void ChooseSelectionColor(frmNotePad *window);

// The editing toolbar's formatting buttons (Bold, Italic, Underline, Bullet, the three
// alignments, Colors); `buttonValue` is the button's value after the click.
void ApplyToolbarFormat(frmNotePad *window, i18n::Command command, int buttonValue);
