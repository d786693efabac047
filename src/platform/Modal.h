#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <functional>

class QDialog;
class QPrinter;
class QMessageBox;
class QPrintDialog;
class QWidget;

namespace platform {

// Message-box style codes of the original platform: buttons + icon.
namespace MsgStyle {
constexpr int OkOnly = 0;
constexpr int OkCancel = 1;
constexpr int YesNoCancel = 3;
constexpr int YesNo = 4;
constexpr int Critical = 16; // stop sign
constexpr int Question = 32;
constexpr int Exclamation = 48;
constexpr int Information = 64;
} // namespace MsgStyle

// Answer codes a message box returns.
namespace MsgAnswer {
constexpr int Ok = 1;
constexpr int Cancel = 2;
constexpr int Yes = 6;
constexpr int No = 7;
} // namespace MsgAnswer

// The open and save dialogs as they are shown.
struct FileDialogSettings {
    QString fileName;    // proposed name
    QString filter;      // "description|pattern|description|pattern"
    int filterIndex = 1; // from 1
    unsigned flags = 0;
    QString defaultExt; // added to names typed into the Save dialog
    QString initDir;
    bool overwritePrompt = false;
    bool mustExist = false;
    bool hideReadOnly = false;
};

struct FontDialogSettings {
    QFont font;
    unsigned flags = 0;
};

struct ColorDialogSettings {
    QColor color;
    unsigned flags = 0;
};

// The printer dialogs work on the printer object they are given.
struct PrinterDialogSettings {
    QPrinter *printer = nullptr;
    unsigned flags = 0;
    // The file the dialog proposes for printing to a file, until the person chose one.
    QString proposedFile;
};

// A dialog of the program's own (the About box): the seam shows it modally.
struct OwnDialogSettings {
    // Builds the dialog when the real one is shown; a scripted answer never calls it.
    std::function<QDialog *(QWidget *parent)> make;
};

// A line of text a web page asks for (a script's prompt); the question's text asks it.
struct TextQuestionSettings {
    QString defaultText;
};

// A user name and password a web server asks for.
struct LoginQuestionSettings {
    QString site;  // the server's host
    QString realm; // the server's name for what it protects
};

// One thing a person is asked: a message box or a dialog.
struct ModalQuestion {
    enum Kind { Message, OpenFile, SaveFile, Font, Color, Print, PrintSetup, Mail, OwnDialog, Text, Login };
    Kind kind = Message;
    QString title;
    QString text;  // message text, or the mail subject
    int style = 0; // message-box style code
    // The settings of the kind asked; the others stay at their defaults.
    FileDialogSettings file;
    FontDialogSettings font;
    ColorDialogSettings color;
    PrinterDialogSettings printer;
    OwnDialogSettings dialog;
    TextQuestionSettings textEntry;
    LoginQuestionSettings login;
};

// What the person answered.
struct ModalAnswer {
    // The kinds of question an answer fits (a scripted answerer checks it).
    enum Fits {
        AnyQuestion,
        MessageQuestion,
        FileQuestion,
        FontQuestion,
        ColorQuestion,
        PrinterQuestion,
        DialogQuestion,
        TextQuestion,
        LoginQuestion
    };
    Fits fits = AnyQuestion;
    int button = MsgAnswer::Ok; // for messages
    bool accepted = false;      // for dialogs: false when cancelled
    QString fileName;
    int filterIndex = 1;
    QFont font;
    QColor color;
    QString text; // for a text question
    QString user; // for a login
    QString password;

    static ModalAnswer message(int button)
    {
        ModalAnswer a;
        a.fits = MessageQuestion;
        a.button = button;
        a.accepted = true;
        return a;
    }
    static ModalAnswer file(const QString &name, int filterIndex = 1)
    {
        ModalAnswer a;
        a.fits = FileQuestion;
        a.accepted = true;
        a.fileName = name;
        a.filterIndex = filterIndex;
        return a;
    }
    static ModalAnswer fontChosen(const QFont &font)
    {
        ModalAnswer a;
        a.fits = FontQuestion;
        a.accepted = true;
        a.font = font;
        return a;
    }
    static ModalAnswer colorChosen(const QColor &color)
    {
        ModalAnswer a;
        a.fits = ColorQuestion;
        a.accepted = true;
        a.color = color;
        return a;
    }
    static ModalAnswer printerChosen()
    {
        ModalAnswer a;
        a.fits = PrinterQuestion;
        a.accepted = true;
        return a;
    }
    static ModalAnswer dialogClosed(bool accepted = true)
    {
        ModalAnswer a;
        a.fits = DialogQuestion;
        a.accepted = accepted;
        a.button = accepted ? MsgAnswer::Ok : MsgAnswer::Cancel;
        return a;
    }
    static ModalAnswer textEntered(const QString &text)
    {
        ModalAnswer a;
        a.fits = TextQuestion;
        a.accepted = true;
        a.text = text;
        return a;
    }
    static ModalAnswer loginGiven(const QString &user, const QString &password)
    {
        ModalAnswer a;
        a.fits = LoginQuestion;
        a.accepted = true;
        a.user = user;
        a.password = password;
        return a;
    }
    static ModalAnswer cancelled()
    {
        ModalAnswer a;
        a.accepted = false;
        a.button = MsgAnswer::Cancel;
        return a;
    }
};

// Which answers fit a question.
ModalAnswer::Fits answerKindFor(ModalQuestion::Kind kind);

// The one seam for everything modal. The default handler shows the real Qt dialogs;
// tests install a scripted one.
class ModalHandler {
public:
    virtual ~ModalHandler() = default;
    virtual ModalAnswer ask(const ModalQuestion &question, QWidget *parent) = 0;
};

// Installs a handler (nullptr restores the real dialogs) and returns the one it replaces.
// Not owned.
ModalHandler *setModalHandler(ModalHandler *handler);
ModalHandler &modalHandler();

// Message box with the platform's style codes; returns a MsgAnswer code.
int messageBox(const QString &text, int style, const QString &title, QWidget *parent = nullptr);

// Asks the question through the installed handler. The person never answers under the
// hourglass: the pointer is normal while the question is up and comes back afterwards.
ModalAnswer ask(const ModalQuestion &question, QWidget *parent = nullptr);

// True while a question asked by the widget, or by a widget inside it, is up. A window
// refuses to close meanwhile: the code waiting on the answer still uses it.
bool questionOpenIn(const QWidget *widget);

// Qt's name filters for a "description|pattern|..." filter: a description that already shows
// its patterns is kept as it is, and "*.*" means every file.
QStringList qtNameFilters(const QString &filter);

// The real file dialog for a question, as the default handler shows it.
QDialog *makeFileDialog(const ModalQuestion &question, QWidget *parent);

// The real message box for a question, wide enough that its title shows whole.
QMessageBox *makeMessageBox(const ModalQuestion &question, QWidget *parent);

// Makes the printer dialog propose this file for printing to a file, in place of the one it
// makes of the home folder and the job's name, when no file was chosen on its printer yet.
void proposePrintFile(QPrintDialog *dialog, const QString &file);

} // namespace platform
