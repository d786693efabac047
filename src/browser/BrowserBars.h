#pragma once

#include <QObject>
#include <QString>

class frmMDI;
class frmNotePad;
class QComboBox;

// The frame's browser toolbar Toolbar2 and its address box URLCombo, shared by every
// browser window. Everything they request goes to the viewer of the frame's active window;
// with no browser window active they do nothing (New Browser excepted).
//
// The address box keeps its own "selected entry": set when the user picks an entry from the
// list and by Back and Forward, cleared when the user types. Qt's current index is not used
// for it, since typing leaves that where it was.
class BrowserBars : public QObject {
    Q_OBJECT
public:
    // Toolbar2's buttons.
    enum Button { NewBrowser = 2, Open = 3, Back = 5, Forward = 6, Home = 8, Refresh = 9, Stop = 11, Search = 13 };

    // The bars of the frame, set up on first use: Toolbar2 gets its buttons (when it has
    // none yet) and the address box its handling.
    static BrowserBars *of(frmMDI *frame);

    // The entry of the address box's list last selected, or -1.
    int selectedEntry() const { return m_selected; }

    // Runs a button of Toolbar2 by its index.
    void buttonClick(int index);
    void goBack();
    void goForward();

    // A document arrived: the box shows its address, and the list gains it at the end.
    void documentReceived(const QString &address);

    static const QString NoFurtherMessage;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit BrowserBars(frmMDI *frame);
    void fillToolbar();
    // The active window when it is a browser window.
    frmNotePad *target() const;
    // Makes the entry the selected one, shows it and runs the click handling.
    void selectEntry(int index);
    // Requests the box's text in the active window, with the busy pointer.
    void requestBoxText();

    frmMDI *m_frame;
    QComboBox *m_box;
    int m_selected = -1;
    bool m_pickFromList = false;
};
