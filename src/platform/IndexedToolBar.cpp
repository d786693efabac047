#include "platform/IndexedToolBar.h"

#include "platform/IndexedToolButton.h"

#include <QAction>

namespace platform {

IndexedToolBar::IndexedToolBar(QWidget *parent) : QToolBar(parent)
{
    connect(this, &QObject::objectNameChanged, this, &IndexedToolBar::renameButtons);
}

IndexedToolBar::IndexedToolBar(const QString &title, QWidget *parent) : IndexedToolBar(parent)
{
    setWindowTitle(title);
}

IndexedToolBar::~IndexedToolBar() = default;

const IndexedToolBar::Button *IndexedToolBar::button(int index) const
{
    if (index < 1 || index > m_buttons.size())
        return nullptr;
    return &m_buttons[index - 1];
}

// The pointer leads into m_buttons and must not be kept across addButton(), whose append may move
// the elements.
IndexedToolBar::Button *IndexedToolBar::button(int index)
{
    if (index < 1 || index > m_buttons.size())
        return nullptr;
    return &m_buttons[index - 1];
}

int IndexedToolBar::addButton(Style style, const QString &key, const QString &toolTip, const QIcon &picture)
{
    Button b;
    b.style = style;
    b.key = key;
    const int index = int(m_buttons.size()) + 1;
    if (style == Separator) {
        b.action = addSeparator();
    } else {
        auto *w = new IndexedToolButton(this);
        w->setToggles(style == Check || style == ButtonGroup);
        w->setToolTip(toolTip);
        w->setIcon(picture);
        w->setIconSize(iconSize());
        w->setToolButtonStyle(toolButtonStyle());
        connect(this, &QToolBar::iconSizeChanged, w, &QToolButton::setIconSize);
        connect(this, &QToolBar::toolButtonStyleChanged, w, &QToolButton::setToolButtonStyle);
        connect(w, &QToolButton::clicked, this, [this, index] { handleClick(index); });
        b.widget = w;
        b.action = addWidget(w);
    }
    m_buttons.append(b);
    renameButtons();
    return index;
}

int IndexedToolBar::indexOfKey(const QString &key) const
{
    // Buttons added without a key store an empty one, so an empty search would otherwise find the
    // first of them.
    if (key.isEmpty())
        return 0;
    for (int i = 0; i < m_buttons.size(); ++i) {
        if (m_buttons[i].key == key)
            return i + 1;
    }
    return 0;
}

IndexedToolBar::Style IndexedToolBar::style(int index) const
{
    const Button *b = button(index);
    return b ? b->style : Normal;
}

QString IndexedToolBar::key(int index) const
{
    const Button *b = button(index);
    return b ? b->key : QString();
}

int IndexedToolBar::value(int index) const
{
    const Button *b = button(index);
    return b && b->widget ? b->widget->value() : Up;
}

void IndexedToolBar::setValue(int index, int value)
{
    Button *b = button(index);
    // The widget turns an out-of-range value into 0; stopping here keeps the current value
    // instead.
    if (!b || !b->widget || value < Up || value > Mixed)
        return;
    b->widget->setValue(value);
    // Only Pressed affects the group. Setting the pressed member to Up leaves the group with none
    // pressed.
    if (b->style == ButtonGroup && value == Pressed)
        releaseGroupOthers(index);
}

bool IndexedToolBar::isButtonEnabled(int index) const
{
    const Button *b = button(index);
    return b && b->enabled;
}

void IndexedToolBar::setButtonEnabled(int index, bool enabled)
{
    Button *b = button(index);
    if (!b)
        return;
    b->enabled = enabled;
    if (b->widget)
        b->widget->setEnabled(enabled);
}

bool IndexedToolBar::isButtonVisible(int index) const
{
    const Button *b = button(index);
    return b && b->visible;
}

void IndexedToolBar::setButtonVisible(int index, bool visible)
{
    Button *b = button(index);
    if (!b)
        return;
    b->visible = visible;
    // The toolbar shows or hides an added widget through its action, so the widget is not hidden
    // directly.
    b->action->setVisible(visible);
}

QString IndexedToolBar::toolTip(int index) const
{
    const Button *b = button(index);
    return b && b->widget ? b->widget->toolTip() : QString();
}

void IndexedToolBar::setToolTip(int index, const QString &toolTip)
{
    Button *b = button(index);
    if (b && b->widget)
        b->widget->setToolTip(toolTip);
}

QIcon IndexedToolBar::picture(int index) const
{
    const Button *b = button(index);
    return b && b->widget ? b->widget->icon() : QIcon();
}

void IndexedToolBar::setPicture(int index, const QIcon &picture)
{
    Button *b = button(index);
    if (b && b->widget)
        b->widget->setIcon(picture);
}

QToolButton *IndexedToolBar::buttonWidget(int index) const
{
    const Button *b = button(index);
    return b ? b->widget : nullptr;
}

QAction *IndexedToolBar::buttonAction(int index) const
{
    const Button *b = button(index);
    return b ? b->action : nullptr;
}

void IndexedToolBar::click(int index)
{
    const Button *b = button(index);
    // QAbstractButton::click() would still fire on a hidden button, so visibility is tested here.
    if (!b || !b->widget || !b->visible)
        return;
    // QAbstractButton::click() does nothing for a disabled button, as for a user.
    b->widget->click();
}

void IndexedToolBar::handleClick(int index)
{
    Button *b = button(index);
    if (!b || !b->widget)
        return;
    switch (b->style) {
    case Check: b->widget->setValue(b->widget->value() == Pressed ? Up : Pressed); break;
    case ButtonGroup:
        b->widget->setValue(Pressed);
        releaseGroupOthers(index);
        break;
    case Normal:
    case Separator: break;
    }
    emit ButtonClick(index);
}

void IndexedToolBar::releaseGroupOthers(int index)
{
    // Walks outward from the index until the style changes. With 1 normal, 2 to 4 group, 5
    // separator and 6 group, index 3 releases 2 and 4; 6 keeps its value. Group members have a
    // widget, so no null test is needed.
    for (int i = index - 1; i >= 1 && m_buttons[i - 1].style == ButtonGroup; --i)
        m_buttons[i - 1].widget->setValue(Up);
    for (int i = index + 1; i <= m_buttons.size() && m_buttons[i - 1].style == ButtonGroup; ++i)
        m_buttons[i - 1].widget->setValue(Up);
}

void IndexedToolBar::renameButtons()
{
    const QString base = objectName();
    for (int i = 0; i < m_buttons.size(); ++i) {
        // Separators count in the numbering: with one in second place, the next button's name ends
        // in "Button3".
        if (m_buttons[i].widget)
            m_buttons[i].widget->setObjectName(base + QLatin1String("Button") + QString::number(i + 1));
    }
}

} // namespace platform
