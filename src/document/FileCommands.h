#pragma once

class frmNotePad;

// Saves a window whose close prompt was answered Yes. False when nothing was saved (the
// Save dialog was cancelled or the write failed): the window then stays open.
bool SaveBeforeClose(frmNotePad *window);

// Brings the recent-file items of the menus in line with the stored list.
void RefreshRecentFileMenus();
