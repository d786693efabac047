#pragma once

// Files and addresses given to the program when it starts.

#include <QString>
#include <QStringList>

#include <optional>

class DocumentHost;
class QCoreApplication;
class frmMDI;

// Answers --help and --version before any window system is needed (so that they work
// without a display) and returns the exit code; nothing when neither was asked for.
std::optional<int> AnswerInfoOptions(int argc, char **argv);

// Reads the command line of the running application: unknown options end the program with
// a message, and the files and addresses come back in the form StartItems gives them.
QStringList ReadStartArguments(const QCoreApplication &app);

// Files and addresses as the program passes them on: a file name made absolute against
// `workingDir` (the program changes its current folder as it starts, and a running program
// handed the names has another one); an http, https or file address as it stands.
QStringList StartItems(const QStringList &arguments, const QString &workingDir);

// True for an http, https or file address.
bool IsStartAddress(const QString &item);

// Opens each item in order: an HTML file, or an http or https address, in a new browser
// window; any other file as the Open command does, which names a missing one in its
// "Can't open file: " message. At start-up (`startUp`) the window of the first item that
// opens takes the place of the frame's first window while that is still untouched (an
// empty editor never modified, with no file), so that no empty window stays behind.
void OpenStartItems(DocumentHost &host, const QStringList &items, bool startUp = false);
// Whether OpenStartItems will show a web page for any of the items (an address, or an HTML
// file), so that the web engine may be readied while the frame is built.
bool StartItemsShowPage(const QStringList &items);

// A browser window on the address; false when no browser window could be made.
bool OpenAddressInBrowser(DocumentHost &host, const QString &address);

// A start's items in the running program: the frame comes to the front and opens them.
void OpenItemsInFrame(frmMDI &frame, const QStringList &items, bool startUp = false);
