#include "document/FileCommands.h"

bool SaveBeforeClose(frmNotePad *)
{
    // Saving arrives with the file commands; until then the text is kept by refusing the close.
    return false;
}

void RefreshRecentFileMenus() {}
