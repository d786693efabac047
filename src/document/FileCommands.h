#pragma once

#include "platform/SafeFile.h"

#include <QString>
#include <QtGlobal>

class DocumentHost;
class frmNotePad;

// A failed write: the error number and the system's description of it.
struct FileError {
    int number = 0;
    QString text;
    bool failed() const { return number != 0; }
};

struct SaveChoice {
    QString name;              // empty: the dialog was cancelled
    FileError error;           // the RTF write the dialog was followed by
    platform::FileStamp stamp; // of the file written, when it was
};

// True when the first eight characters of the caption are "Untitled".
bool IsUntitled(const QString &caption);

// The name a save of this window writes to: the file in its true letter case when the
// caption is that file's upper-cased name, else the name itself.
QString FileNameForWriting(const frmNotePad *window, const QString &name);

// Files larger than this many bytes are refused by the Open commands; 0 (the default) sets
// the limit after the machine's memory.
void SetLargestOpenableFile(qint64 bytes);

// True when a save of the window under the name writes plain text: a name ending in .txt,
// or a file that was read as plain text, unless the name ends in .rtf.
bool SavesAsPlainText(const frmNotePad *window, const QString &name);

void ChooseAndOpenFile(DocumentHost &host);
// Start-up: offers the old contents of files whose save in place was cut short by the end
// of an earlier run, and says where they are kept.
void OfferUnfinishedSaves(DocumentHost &host);
// Opens a file in a new window. A file that cannot be opened is refused with a message
// and no window; a file over a mebibyte shows its start at once while the rest is read and
// put in from the event loop (read-only meanwhile, Esc stops it): a read that fails then
// closes the window and says why.
void OpenDocumentFile(DocumentHost &host, const QString &name);
SaveChoice ChooseSaveFile(frmNotePad *window, const QString &initialName);
// Writes the window's text (RTF for a name ending in ".rtf"); false when it failed.
bool SaveTextFile(frmNotePad *window, const QString &name);
void SaveDocumentRtf(frmNotePad *window);
void SaveDocumentText(frmNotePad *window);
void SaveDocumentAsRtf(frmNotePad *window);
void SaveDocumentAsText(frmNotePad *window);

// Saves a window whose close prompt was answered Yes. False when nothing was saved (the
// Save dialog was cancelled or the write failed): the window then stays open.
bool SaveBeforeClose(frmNotePad *window);

// Recent files, kept in the settings area of application "Vorpane".
void RememberRecentFile(DocumentHost &host, const QString &name);
bool IsRecentFile(DocumentHost &host, const QString &name);
void ShiftRecentFiles(const QString &name);
void RefreshRecentFileMenus(DocumentHost &host);
void OpenRecentFile(DocumentHost &host, const QString &name);
