#include "search/Search.h"

qint16 SearchDirection = 1;

void RaiseFindDialogIfVisible() {}
