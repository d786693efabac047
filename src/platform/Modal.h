#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QDialog;
class QWidget;

namespace platform {

// Message-box style codes of the original platform: buttons + icon.
namespace MsgStyle {
constexpr int OkOnly = 0;
constexpr int OkCancel = 1;
constexpr int YesNoCancel = 3;
constexpr int YesNo = 4;
constexpr int Critical = 16;     // stop sign
constexpr int Question = 32;
constexpr int Exclamation = 48;
constexpr int Information = 64;
}

// Answer codes a message box returns.
namespace MsgAnswer {
constexpr int Ok = 1;
constexpr int Cancel = 2;
constexpr int Yes = 6;
constexpr int No = 7;
}

// One thing a person is asked: a message box or a common dialog.
struct ModalQuestion {
    enum Kind { Message, OpenFile, SaveFile, Font, Color, Print, PrintSetup, Mail, About };
    Kind kind = Message;
    QString title;
    QString text;        // message text, or the mail subject
    int style = 0;       // message-box style code
    QVariantMap settings; // the dialog's settings as it is shown (file name, filter, flags, ...)
    QDialog *dialog = nullptr; // About: the program's own box, shown modal (text is its text)
};

// What the person answered.
struct ModalAnswer {
    int button = MsgAnswer::Ok;   // for messages
    bool accepted = false;        // for dialogs: false when cancelled
    QString fileName;
    int filterIndex = 1;
    QFont font;
    QColor color;
    QVariantMap extra;

    static ModalAnswer message(int button) { ModalAnswer a; a.button = button; a.accepted = true; return a; }
    static ModalAnswer file(const QString &name, int filterIndex = 1)
    {
        ModalAnswer a; a.accepted = true; a.fileName = name; a.filterIndex = filterIndex; return a;
    }
    static ModalAnswer cancelled() { ModalAnswer a; a.accepted = false; a.button = MsgAnswer::Cancel; return a; }
};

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

// Asks the question through the installed handler.
ModalAnswer ask(const ModalQuestion &question, QWidget *parent = nullptr);

} // namespace platform
