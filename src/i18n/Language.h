#pragma once

#include <QtGlobal>

namespace i18n {
class MenuSet;
}
namespace platform {
class IndexedStatusBar;
}

// The language last chosen from any language submenu: 0 English, 1 French, 2 Spanish,
// 3 German, 4 Italian. Starts at 0 and is not saved.
extern qint16 CurrentLanguage;

// Switches one window's menu set from language `source` to `target`, with the language
// indicator panels of the status bar (panel n + 1 stands for language n). Returns the
// language the menus show afterwards: `target`, or none (-1) when target is not a language
// or is the source, in which case the source's menus are hidden and no set shows.
qint16 SwitchMenuLanguage(i18n::MenuSet &menus, platform::IndexedStatusBar *indicators, qint16 source, qint16 target);
