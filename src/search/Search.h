#pragma once

#include <QtGlobal>

// Direction of the next search: 0 up, 1 down.
extern qint16 SearchDirection;

// Brings the find dialog to the front when it is open.
void RaiseFindDialogIfVisible();
