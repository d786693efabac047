#pragma once

#include <QObject>
#include <QString>

class DocumentHost;
class frmNotePad;
class QComboBox;

// The frame's address box URLCombo, shared by every browser window, with the Back and
// Forward buttons of Toolbar2 that walk its list. Everything they request goes to the viewer
// of the frame's active window; with no browser window active they do nothing.
//
// The box keeps its own "selected entry": set when the user picks an entry from the list and
// by Back and Forward, cleared when the user types. Qt's current index is not used for it,
// since typing leaves that where it was.
class BrowserBars : public QObject {
    Q_OBJECT
public:
    // The address box of the frame, given its handling on first use.
    static BrowserBars *of(DocumentHost &host);

    // The entry of the address box's list last selected, or -1.
    int selectedEntry() const { return m_selected; }

    void goBack();
    void goForward();

    // A document arrived: the box shows its address, and the list gains it at the end.
    void documentReceived(const QString &address);

    static const QString NoFurtherMessage;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit BrowserBars(DocumentHost &host);
    // The active window when it is a browser window.
    frmNotePad *target() const;
    // Makes the entry the selected one, shows it and runs the click handling.
    void selectEntry(int index);
    // Requests the box's text in the active window, with the busy pointer.
    void requestBoxText();
    void sayNoFurther();

    DocumentHost &m_host;
    QComboBox *m_box;
    int m_selected = -1;
    bool m_pickFromList = false;
};
