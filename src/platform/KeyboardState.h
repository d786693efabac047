#pragma once

#include <QObject>

namespace platform {

// The application-wide state of the lock keys and of the Insert key's overwrite toggle.
// On X11 the lock states are read from the server's keyboard indicators (libX11, loaded at
// run time so the program does not link to it); elsewhere, and with no display at all, they
// start off and follow the CapsLock / NumLock / ScrollLock presses the application sees.
// The Insert key toggles the overwrite state on each press, on every platform.
class KeyboardState : public QObject {
    Q_OBJECT
public:
    // The one instance, created on first use; it watches the application's key events.
    static KeyboardState *instance();

    bool capsLock() const { return m_caps; }
    bool numLock() const { return m_num; }
    bool scrollLock() const { return m_scroll; }
    // False in insert mode (the start), true after an odd number of Insert presses.
    bool overwrite() const { return m_overwrite; }

    // True when the lock states come from the X server rather than from key presses.
    bool readsIndicators() const;

    // Reads the indicators again (on X11; nothing elsewhere).
    void refresh();

signals:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit KeyboardState(QObject *parent);
    void setStates(bool caps, bool num, bool scroll, bool overwrite);

    bool m_caps = false;
    bool m_num = false;
    bool m_scroll = false;
    bool m_overwrite = false;
    // Keys held down: a key press travels up the widget chain and reaches the filter once
    // per receiver, and auto-repeat sends more presses; only the first press counts.
    bool m_capsDown = false;
    bool m_numDown = false;
    bool m_scrollDown = false;
    bool m_insertDown = false;
};

} // namespace platform
