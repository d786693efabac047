#include "platform/IndexedToolButton.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace platform {

namespace {

// What a screen reader is told of a button: a push button named by its tooltip, which
// toggles (with its pressed or mixed state) when it is a check or group button.
class ToolButtonAccessible : public QAccessibleWidget {
public:
    explicit ToolButtonAccessible(IndexedToolButton *button) : QAccessibleWidget(button, QAccessible::Button) { }

    IndexedToolButton *button() const { return static_cast<IndexedToolButton *>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            const QString name = button()->accessibleName();
            return name.isEmpty() ? button()->toolTip() : name;
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = button()->toggles();
        s.checked = button()->toggles() && button()->value() == 1;
        s.checkStateMixed = button()->toggles() && button()->value() == 2;
        s.pressed = button()->isDown();
        return s;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (button()->isEnabled())
            names << (button()->toggles() ? toggleAction() : pressAction());
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override
    {
        if (action == pressAction() || action == toggleAction())
            button()->click();
        else
            QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface *toolButtonFactory(const QString &, QObject *object)
{
    if (auto *button = qobject_cast<IndexedToolButton *>(object))
        return new ToolButtonAccessible(button);
    return nullptr;
}

} // namespace

IndexedToolButton::IndexedToolButton(QWidget *parent) : QToolButton(parent)
{
    static const bool installed = (QAccessible::installFactory(toolButtonFactory), true);
    Q_UNUSED(installed);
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
    if (m_toggles && QAccessible::isActive()) {
        QAccessible::State changed;
        changed.checked = true;
        changed.checkStateMixed = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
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
    QColor hatch = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Highlight);
    p.fillRect(inner, QBrush(hatch, Qt::Dense5Pattern));

    // The picture on top; the style shifts it as on a pressed button.
    QStyleOptionToolButton label = opt;
    label.state |= QStyle::State_On | QStyle::State_Sunken;
    label.rect = style()->subControlRect(QStyle::CC_ToolButton, &opt, QStyle::SC_ToolButton, this);
    p.drawControl(QStyle::CE_ToolButtonLabel, label);
}

} // namespace platform
