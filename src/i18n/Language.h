#pragma once

#include <QtGlobal>

class frmNotePad;

// The language last chosen from any language submenu: 0 English, 1 French, 2 Spanish,
// 3 German, 4 Italian. Starts at 0 and is not saved.
extern qint16 CurrentLanguage;

// Switches the menus of one window from language `source` to `target`, with the
// frame's language indicator panels.
void SwitchMenuLanguage(frmNotePad *window, qint16 source, qint16 target);
