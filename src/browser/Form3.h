#pragma once

#include <QDialog>

class DocumentHost;
class QLabel;
class QLineEdit;
class QPushButton;

// The Preferences dialog: the start page and search page addresses as stored, edited and
// stored again by OK. Modeless and one at a time; closing it (OK, Cancel, its close box)
// destroys it, so the next opening reads the stored values again. Neither Enter nor Esc
// presses a button.
class Form3 : public QDialog {
    Q_OBJECT
public:
    // The open dialog, or nullptr.
    static Form3 *instance();

    QLabel *Label3 = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *Text1 = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *Text2 = nullptr;
    QLabel *Picture1 = nullptr;
    QLabel *Picture2 = nullptr;
    QPushButton *PrefButtonOk = nullptr;
    QPushButton *PrefCancel = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    friend void ShowPreferences(DocumentHost &host);
    explicit Form3(QWidget *parent);
    ~Form3() override;
    void load();
    void onOk();
};

// ShowPreferences (declared in browser/Browser.h) shows it.
