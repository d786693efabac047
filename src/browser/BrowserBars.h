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
    // The entry of the address box's list last selected, or -1.
    int selectedEntry() const { return m_selected; }

    void goBack();
    void goForward();

    // A document arrived: the box shows its address, and the list gains it at the end.
    void documentReceived(const QString &address);

    // Opens what was typed into (or pasted into, or picked from) the box in the window's
    // viewer: an address is requested; words that are no address go to the search page
    // (when its address holds %s, which they replace) or get a message; a javascript: or
    // data: address is refused with a status text, since it would run in, or pose as, the
    // page shown. True when something was requested.
    bool openEntry(frmNotePad *window, const QString &text);
    // The same with the box's text, as the box takes it (Refresh: it may be what was just
    // typed).
    bool openBoxText(frmNotePad *window);

    enum class EntryKind { Address, Words, Refused };
    // What an entry of the box is: an address (a scheme, a local path, or a host name with
    // a dot, "localhost", or an IP address), words (spaces, or no dot), or refused.
    static EntryKind entryKind(const QString &text);

    static const QString NoFurtherMessage;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class BrowserSession; // the one owner (BrowserSession::bars)
    BrowserBars(DocumentHost &host, QComboBox *box);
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
