#pragma once

#include <QDialog>

class DocumentHost;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The find dialog: modeless, one at a time, a tool window of the frame. It is made on first
// use and destroyed when unloaded (Cancel, Esc or its close box), so that every load starts
// from the design state. Cancel and Esc store the typed text and the case option; the close
// box stores nothing.
class frmFind : public QDialog {
    Q_OBJECT
public:
    // The loaded dialog, or nullptr.
    static frmFind *instance();
    // The dialog, loading it (its load step runs) when it is not loaded.
    static frmFind *load();
    // Unloads the dialog if it is loaded.
    static void unload();
    // The frame whose windows the dialog searches; a dialog loaded later is its tool window.
    static void setHost(DocumentHost &host);
    // That frame while it exists, else nullptr.
    static DocumentHost *host();

    QLabel *Label1 = nullptr;
    QLineEdit *Text1 = nullptr;
    QCheckBox *chkCase = nullptr;
    QGroupBox *Frame1 = nullptr;
    QRadioButton *optDirection[2] = {nullptr, nullptr};
    QPushButton *cmdFind = nullptr;
    QPushButton *cmdcancel = nullptr;

    // Places the controls at their design places, each grown to its caption where the
    // caption needs more room (the ones to its right move along), sizes the dialog to hold
    // them and keeps it on the screen. Run after captions change.
    void relayout();

    // Shows the dialog modeless: a hidden one comes up and takes the keyboard; a shown one
    // comes to the front.
    void showModeless();

    // The check box's value as the search keeps it: 0 off, 1 on.
    qint16 caseValue() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

public slots:
    void reject() override;

private:
    explicit frmFind(QWidget *parent);
    ~frmFind() override;
    void onFind();
    void onCancel();
    void destroyLater();

    bool m_positioned = false;
};
