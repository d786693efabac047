#pragma once

#include "platform/ProgressDialog.h"

#include <QString>

class DocumentHost;
class RichTextControl;
class frmNotePad;

// Prints the whole document of the control on the current printer, page after page, each
// page drawn into the rectangle the margins (twips, from each edge of the paper) leave.
// The job carries the caption of the control's window as its name. A job that runs longer
// than about a second shows its progress, with a Cancel button that stops it. With no
// printer, or when the printer fails, one message says so and nothing is printed.
void PrintDocument(RichTextControl *control, int leftMargin, int topMargin, int rightMargin, int bottomMargin);
// The Print commands: the window's text with margins of one inch.
void PrintDocument(DocumentHost &host, frmNotePad *window);

// Shows the printer dialog: any printer, or a PDF file. The choice is the printer
// PrintDocument uses from then on; when it changes the paper's width, the lines of every
// editor window follow (MatchPrinterLayout), so that they still break as on paper.
void ShowPrinterSetup(DocumentHost &host);

// The file Printer setup proposes for printing to a file: the window's file with ".pdf" in
// place of its extension, or "Untitled.pdf" in the documents folder.
QString printFileProposal(const frmNotePad *window);

namespace printing {

// The margins the Print commands use: one inch on every side.
constexpr int PageMargin = 1440;

// How long a job runs (ms) before its progress dialog appears.
void setProgressDelay(int milliseconds);
int progressDelay();

// Called as each page begins (from 1), and with 0 now and then while a long document's
// pages are laid out, with the progress dialog once it is shown.
using PageObserver = platform::ProgressObserver;
void setPageObserver(PageObserver observer);

} // namespace printing
