#pragma once

#include "i18n/MenuTable.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

class QWidget;
class RichTextControl;
class frmNotePad;

// The editing commands of a document window's Edit menu and the Font and Colours commands of
// its Options menu. A copy puts the selection's text on the clipboard with its line breaks as
// LF (other programs of this desktop show no stray CR), and beside it the selection as RTF
// and HTML, made when a program asks for them, so that formatting survives a paste elsewhere;
// a paste inserts the clipboard's text, LF or CR LF, in the formatting at the insertion point.
//
// Targets: a window's commands work on its Text1 and do nothing in a browser window, which
// has no text to act on.

// The rich-text control these commands act on in the window: its Text1 while it is an
// editor, nullptr for a browser window or no window.
RichTextControl *EditTarget(frmNotePad *window);

void CopySelection(frmNotePad *window);
void CutSelection(frmNotePad *window);
void PasteClipboard(frmNotePad *window);
// The selection, or else the character after the caret (a CR LF line break as a whole), of
// the control that has the keyboard: the window's Text1, or a text box such as the frame's
// font boxes. Any other control is left alone.
void DeleteSelectionOrNext(frmNotePad *window);
void DeleteSelectionOrNext(QWidget *activeControl);
void SelectAllText(frmNotePad *window);
// Replaces the selection of the window's Text1 with the clock's date and time.
void InsertDateTime(frmNotePad *window);
// The font and colour dialogs of the window's CommonDialog1; a confirmed choice is applied
// to the selection, a cancelled dialog changes nothing.
void ChooseSelectionFont(frmNotePad *window);
void ChooseSelectionColor(frmNotePad *window);

// The editing toolbar's formatting buttons (Bold, Italic, Underline, Bullet, the three
// alignments, Colors); `buttonValue` is the button's value after the click: Bold, Italic,
// Underline and Bullet are set on when it is 1 and off otherwise.
void ApplyToolbarFormat(frmNotePad *window, i18n::Command command, int buttonValue);

// The same on a control, for callers that hold one.
void CopySelection(RichTextControl *target);
void CutSelection(RichTextControl *target);
void PasteClipboard(RichTextControl *target);
void SelectAllText(RichTextControl *target);

// The clock and the locale that Time/Date reads; tests put in their own.
class DateTimeSource {
public:
    virtual ~DateTimeSource() = default;
    virtual QDateTime now() const { return QDateTime::currentDateTime(); }
    virtual QLocale locale() const { return QLocale::system(); }
};
// Installs a source (nullptr: the system's) and returns the one it replaces. Not owned.
DateTimeSource *setDateTimeSource(DateTimeSource *source);

// The locale's general date-time text: the short date, a space and the time of day with
// seconds in the locale's own time format; the date alone at exactly midnight.
QString GeneralDateText(const QDateTime &value, const QLocale &locale);
// The locale's time format with seconds and without a time-zone name.
QString TimeFormatWithSeconds(const QLocale &locale);

// Makes Text1 of the window behave as the menus expect for keys no menu item takes: Alt with
// a letter that opens no menu types nothing, and the control's own cut, copy and paste keys
// (Ctrl+X/C/V, Shift+Del, Ctrl+Ins, Shift+Ins) do what the menu commands do.
void InstallEditingKeys(frmNotePad *window);
