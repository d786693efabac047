#pragma once

class DocumentHost;
class frmNotePad;

// Prints the whole document of the window on the current printer, one inch from each edge.
void PrintDocument(DocumentHost &host, frmNotePad *window);

// The printer dialog; its choice is the printer of the rest of the run.
void ShowPrinterSetup(DocumentHost &host);
