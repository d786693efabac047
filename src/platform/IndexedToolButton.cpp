#include "platform/IndexedToolButton.h"

#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace platform {

IndexedToolButton::IndexedToolButton(QWidget *parent)
    : QToolButton(parent)
{
    setCheckable(true);
    setAutoRaise(true);
    // Like the toolbar's own buttons: a click leaves the focus in the document.
    setFocusPolicy(Qt::NoFocus);
}

void IndexedToolButton::setValue(int value)
{
    if (value < 0 || value > 2)
        value = 0;
    if (m_value == value)
        return;
    m_value = value;
    setChecked(value != 0);
    update();
}

void IndexedToolButton::nextCheckState()
{
    // The toolbar owns the value; the button only reports the click.
}

void IndexedToolButton::paintEvent(QPaintEvent *event)
{
    if (m_value != 2) {
        QToolButton::paintEvent(event);
        return;
    }

    QStylePainter p(this);
    QStyleOptionToolButton opt;
    initStyleOption(&opt);

    // The frame of a pressed button, without its picture.
    QStyleOptionToolButton frame = opt;
    frame.state |= QStyle::State_On | QStyle::State_Sunken | QStyle::State_Raised;
    frame.icon = QIcon();
    frame.text.clear();
    p.drawComplexControl(QStyle::CC_ToolButton, frame);

    // Half-tone hatch inside the frame.
    const int inset = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, this) + 1;
    const QRect inner = rect().adjusted(inset, inset, -inset, -inset);
    QColor hatch = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                   QPalette::Highlight);
    p.fillRect(inner, QBrush(hatch, Qt::Dense5Pattern));

    // The picture on top; the style shifts it as on a pressed button.
    QStyleOptionToolButton label = opt;
    label.state |= QStyle::State_On | QStyle::State_Sunken;
    label.rect = style()->subControlRect(QStyle::CC_ToolButton, &opt,
                                         QStyle::SC_ToolButton, this);
    p.drawControl(QStyle::CE_ToolButtonLabel, label);
}

} // namespace platform
