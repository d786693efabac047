#include "platform/KeyboardState.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>

#include <dlfcn.h>

namespace platform {

namespace {

#if QT_CONFIG(xcb)
// The few Xlib calls used, resolved from libX11 at run time.
struct XIndicators {
    using Atom = unsigned long;
    using InternAtomFn = Atom (*)(Display *, const char *, int);
    using GetNamedIndicatorFn = int (*)(Display *, Atom, int *, int *, void *, int *);
    using GetIndicatorStateFn = int (*)(Display *, unsigned int, unsigned int *);
    static constexpr unsigned int UseCoreKbd = 0x0100;

    Display *display = nullptr;
    // Either pointer may be null, but open() hands out no object with both missing.
    GetIndicatorStateFn getState = nullptr;
    GetNamedIndicatorFn getNamed = nullptr;
    // Zero means no atom was obtained; named() then gives up without asking the server.
    Atom capsAtom = 0, numAtom = 0, scrollAtom = 0;

    static XIndicators *open()
    {
        auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        Display *dpy = x11 ? x11->display() : nullptr;
        if (!dpy)
            return nullptr;
        void *lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (!lib)
            return nullptr;
        auto *x = new XIndicators;
        x->display = dpy;
        x->getState = reinterpret_cast<GetIndicatorStateFn>(dlsym(lib, "XkbGetIndicatorState"));
        x->getNamed = reinterpret_cast<GetNamedIndicatorFn>(dlsym(lib, "XkbGetNamedIndicator"));
        auto intern = reinterpret_cast<InternAtomFn>(dlsym(lib, "XInternAtom"));
        if (intern && x->getNamed) {
            x->capsAtom = intern(dpy, "Caps Lock", 0);
            x->numAtom = intern(dpy, "Num Lock", 0);
            x->scrollAtom = intern(dpy, "Scroll Lock", 0);
        }
        if (!x->getState && !x->getNamed) {
            delete x;
            return nullptr;
        }
        return x; // lives as long as the program, like the library
    }

    // Leaves *on untouched when it returns false, so that read() can fall back on the bits.
    bool named(Atom atom, bool *on) const
    {
        if (!getNamed || !atom)
            return false;
        int index = 0, state = 0, real = 0;
        if (!getNamed(display, atom, &index, &state, nullptr, &real))
            return false;
        *on = state != 0;
        return true;
    }

    // Fails only when Caps Lock can be had neither way. A Num or Scroll Lock that cannot be found
    // reads as off. Without names, bits of 0x3 give caps on, num on, scroll off.
    bool read(bool *caps, bool *num, bool *scroll) const
    {
        // By name where the keymap names its indicators, else the usual first three bits.
        unsigned int bits = 0;
        // Zero is success for this call, whereas the named lookup reports success with a non-zero
        // result.
        const bool haveBits = getState && getState(display, UseCoreKbd, &bits) == 0;
        if (!named(capsAtom, caps)) {
            if (!haveBits)
                return false;
            *caps = bits & 0x1;
        }
        if (!named(numAtom, num))
            *num = haveBits && (bits & 0x2);
        if (!named(scrollAtom, scroll))
            *scroll = haveBits && (bits & 0x4);
        return true;
    }
};
#else
struct XIndicators {
    static XIndicators *open() { return nullptr; }
    bool read(bool *, bool *, bool *) const { return false; }
};
#endif

XIndicators *indicators()
{
    // Tried once for the whole run, and a null result is kept too: a first call made before the
    // application exists settles on key presses for good.
    static XIndicators *x = XIndicators::open();
    return x;
}

} // namespace

KeyboardState *KeyboardState::instance()
{
    // Owned by the application object; made anew should that be replaced.
    static QPointer<KeyboardState> state;
    if (!state)
        state = new KeyboardState(QCoreApplication::instance());
    return state;
}

KeyboardState::KeyboardState(QObject *parent) : QObject(parent)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
    refresh();
}

bool KeyboardState::readsIndicators() const { return indicators() != nullptr; }

void KeyboardState::refresh()
{
    const XIndicators *x = indicators();
    bool caps = m_caps, num = m_num, scroll = m_scroll;
    if (x && x->read(&caps, &num, &scroll))
        setStates(caps, num, scroll, m_overwrite);
}

// All four fields are stored before the signal goes out, so a slot reads a consistent set. Equal
// values emit nothing, which makes repeated refreshes cheap for listeners.
void KeyboardState::setStates(bool caps, bool num, bool scroll, bool overwrite)
{
    if (caps == m_caps && num == m_num && scroll == m_scroll && overwrite == m_overwrite)
        return;
    m_caps = caps;
    m_num = num;
    m_scroll = scroll;
    m_overwrite = overwrite;
    emit changed();
}

// Every path ends in the base class, which returns false: keys are watched here, not swallowed.
bool KeyboardState::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::ApplicationDeactivate) {
        // Releases that happen while another program has the keyboard never reach us.
        m_capsDown = m_numDown = m_scrollDown = m_insertDown = false;
        return QObject::eventFilter(watched, event);
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return QObject::eventFilter(watched, event);

    const auto *key = static_cast<QKeyEvent *>(event);
    const bool press = type == QEvent::KeyPress;
    // Points at the held flag of the key, and later also tells which key it was.
    bool *down = nullptr;
    switch (key->key()) {
    case Qt::Key_CapsLock: down = &m_capsDown; break;
    case Qt::Key_NumLock: down = &m_numDown; break;
    case Qt::Key_ScrollLock: down = &m_scrollDown; break;
    case Qt::Key_Insert: down = &m_insertDown; break;
    default: return QObject::eventFilter(watched, event);
    }
    if (!press) {
        *down = false;
        // The server updates its indicators after the key; read them once it has.
        if (readsIndicators() && down != &m_insertDown)
            QTimer::singleShot(0, this, &KeyboardState::refresh);
        return QObject::eventFilter(watched, event);
    }
    // Without this stop, one Insert press seen by a child and then by its parent would toggle
    // twice and end where it began.
    if (*down)
        return QObject::eventFilter(watched, event);
    *down = true;

    bool caps = m_caps, num = m_num, scroll = m_scroll, overwrite = m_overwrite;
    if (down == &m_insertDown) {
        overwrite = !overwrite;
    } else if (!readsIndicators()) {
        if (down == &m_capsDown)
            caps = !caps;
        else if (down == &m_numDown)
            num = !num;
        else
            scroll = !scroll;
    }
    setStates(caps, num, scroll, overwrite);
    // Runs once control is back in the event loop; with this object as context, the call is
    // dropped if the object is gone by then.
    if (readsIndicators())
        QTimer::singleShot(0, this, &KeyboardState::refresh);
    return QObject::eventFilter(watched, event);
}

} // namespace platform
