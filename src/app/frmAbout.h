#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

// The About box: the program's name as a two-part logo, two pictures, the text that
// ShowAboutBox builds, and OK, which is both the default and the cancel button. Each About
// command makes a fresh one, so it always starts from the design state.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget *parent = nullptr);

    QFrame *fraAbout = nullptr;
    QLabel *Picture1 = nullptr;
    QLabel *Picture2 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *lblAbout = nullptr;
    QPushButton *cmdAbout = nullptr;
};

// The About command of a window's Help menu (`language` 0 to 4) or of the frame's (0):
// titles the box in languages 1 to 4, fills in the text of the language and shows the box
// modal over `parent`; returns when it is closed.
void ShowAboutBox(QWidget *parent, qint16 language);
