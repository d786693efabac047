#include "document/Printing.h"

void PrintDocument(DocumentHost &, frmNotePad *) {}

void ShowPrinterSetup(DocumentHost &) {}
