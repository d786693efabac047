#include "search/Search.h"

qint16 SearchDirection = 1;

void OpenFindDialog(DocumentHost &, qint16) {}

void ShowFindDialogFromToolbar(DocumentHost &) {}

void FindNextCommand(DocumentHost &) {}

void FindNextMatch(DocumentHost &) {}

void LocaliseFindDialog(qint16) {}

void RaiseFindDialogIfVisible() {}
