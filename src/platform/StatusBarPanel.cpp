#include "platform/StatusBarPanel.h"

#include "platform/Twips.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QStyle>

namespace platform {

namespace {
constexpr int pictureGap = 3;

// What a screen reader is told of a panel: a text named by what the panel is for, whose
// description is what it shows (a lock key: on or off).
class PanelAccessible : public QAccessibleWidget {
public:
    explicit PanelAccessible(StatusBarPanel *panel) : QAccessibleWidget(panel, QAccessible::StaticText) { }

    StatusBarPanel *panel() const { return static_cast<StatusBarPanel *>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        const StatusBarPanel *p = panel();
        const bool lockKey = p->panelStyle() == StatusBarPanel::Caps || p->panelStyle() == StatusBarPanel::Num
            || p->panelStyle() == StatusBarPanel::Scroll;
        switch (t) {
        case QAccessible::Name:
            return p->accessibleName().isEmpty() ? defaultName(p->panelStyle()) : p->accessibleName();
        case QAccessible::Description:
        case QAccessible::Value:
            if (!p->accessibleDescription().isEmpty())
                return p->accessibleDescription();
            if (lockKey)
                return p->isOn() ? QStringLiteral("On") : QStringLiteral("Off");
            if (p->panelStyle() == StatusBarPanel::Insert)
                return p->text() == QLatin1String("OVR") ? QStringLiteral("Overwrite") : QStringLiteral("Insert");
            return p->text();
        default: return QAccessibleWidget::text(t);
        }
    }

    static QString defaultName(StatusBarPanel::Style style)
    {
        switch (style) {
        case StatusBarPanel::Caps: return QStringLiteral("Caps Lock");
        case StatusBarPanel::Num: return QStringLiteral("Num Lock");
        case StatusBarPanel::Scroll: return QStringLiteral("Scroll Lock");
        case StatusBarPanel::Insert: return QStringLiteral("Insert mode");
        case StatusBarPanel::Time: return QStringLiteral("Time");
        case StatusBarPanel::Date: return QStringLiteral("Date");
        case StatusBarPanel::Text: break;
        }
        return QStringLiteral("Status");
    }
};

QAccessibleInterface *panelFactory(const QString &, QObject *object)
{
    if (auto *panel = qobject_cast<StatusBarPanel *>(object))
        return new PanelAccessible(panel);
    return nullptr;
}

} // namespace

StatusBarPanel::StatusBarPanel(QWidget *parent) : QFrame(parent)
{
    static const bool installed = (QAccessible::installFactory(panelFactory), true);
    Q_UNUSED(installed);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    // A new panel is an inch wide, and so is its minimum.
    m_width = m_minimumWidth = twipsToPixelsX(TwipsPerInch);
    applyGeometry();
}

void StatusBarPanel::setPanelStyle(Style style)
{
    if (style < Text || style > Date)
        style = Text;
    if (m_style == style)
        return;
    // Stored before display runs, because display reads m_style to decide on the tool tip.
    m_style = style;
    if (style == Text)
        display(m_ownText, true);
    // Key-state, time and date panels centre what the bar writes into them.
    setAlignment(style == Text ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    applyGeometry();
    emit panelStyleChanged();
}

void StatusBarPanel::setText(const QString &text)
{
    m_ownText = text;
    if (m_style == Text)
        display(text, true);
}

void StatusBarPanel::display(const QString &text, bool on)
{
    if (m_shownText == text && m_on == on)
        return;
    const bool resize = m_shownText != text && m_autoSize == Contents;
    m_shownText = text;
    m_on = on;
    setToolTip(m_style == Text ? QString() : text);
    if (resize)
        applyGeometry();
    update();
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

void StatusBarPanel::setPicture(const QIcon &picture)
{
    m_picture = picture;
    if (m_autoSize == Contents)
        applyGeometry();
    update();
}

void StatusBarPanel::setPanelWidth(int pixels)
{
    m_width = qMax(0, pixels);
    applyGeometry();
}

void StatusBarPanel::setPanelMinimumWidth(int pixels)
{
    m_minimumWidth = qMax(0, pixels);
    applyGeometry();
}

void StatusBarPanel::setAutoSize(AutoSize autoSize)
{
    m_autoSize = autoSize;
    applyGeometry();
}

void StatusBarPanel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

int StatusBarPanel::contentsWidthHint() const
{
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    // The 6 covers the 2 pixels paintEvent leaves free on each side, plus 2 spare. With a frame of
    // 1, a 16-pixel icon and 40 pixels of text the result is 2 + 6 + 16 + 3 + 40 = 67.
    int w = 2 * frameWidth() + 6;
    if (!m_picture.isNull())
        w += iconSize + (m_shownText.isEmpty() ? 0 : pictureGap);
    w += fontMetrics().horizontalAdvance(m_shownText);
    return w;
}

QSize StatusBarPanel::sizeHint() const
{
    const int h = qMax(fontMetrics().height(), style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this))
        + 2 * frameWidth() + 2;
    int w = m_minimumWidth;
    switch (m_autoSize) {
    case NoAutoSize: w = qMax(m_width, m_minimumWidth); break;
    case Contents: w = qMax(contentsWidthHint(), m_minimumWidth); break;
    case Spring: w = m_minimumWidth; break;
    }
    return {w, h};
}

QSize StatusBarPanel::minimumSizeHint() const
{
    return {
        m_autoSize == NoAutoSize ? qMax(m_width, m_minimumWidth) : m_minimumWidth, QFrame::minimumSizeHint().height()};
}

void StatusBarPanel::applyGeometry()
{
    switch (m_autoSize) {
    case NoAutoSize:
        // setFixedWidth pins minimum and maximum alike, so the other modes have to raise the
        // maximum again, or a panel leaving this mode could not grow.
        setFixedWidth(qMax(m_width, m_minimumWidth));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        break;
    case Contents:
        setMinimumWidth(m_minimumWidth);
        setMaximumWidth(QWIDGETSIZE_MAX);
        // The Fixed policy holds the panel at sizeHint, which follows the contents in this mode.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        break;
    case Spring:
        setMinimumWidth(m_minimumWidth);
        setMaximumWidth(QWIDGETSIZE_MAX);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        break;
    }
    updateGeometry();
    emit geometryPropertiesChanged();
}

void StatusBarPanel::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter p(this);
    QRect r = contentsRect().adjusted(2, 0, -2, 0);
    p.setClipRect(contentsRect());

    const int iconSize = qMin(style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this), r.height());
    const QFontMetrics fm = fontMetrics();
    const int textWidth = fm.horizontalAdvance(m_shownText);
    const int pictureWidth = m_picture.isNull() ? 0 : iconSize + (m_shownText.isEmpty() ? 0 : pictureGap);
    int x = r.left();
    if (m_alignment & Qt::AlignHCenter)
        x = r.left() + qMax(0, (r.width() - pictureWidth - textWidth) / 2);
    else if (m_alignment & Qt::AlignRight)
        x = r.right() + 1 - pictureWidth - textWidth;

    if (!m_picture.isNull()) {
        const QRect iconRect(x, r.top() + (r.height() - iconSize) / 2, iconSize, iconSize);
        m_picture.paint(&p, iconRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
        x += pictureWidth;
    }
    if (!m_shownText.isEmpty()) {
        const QPalette::ColorGroup group = (m_on && isEnabled()) ? QPalette::Active : QPalette::Disabled;
        p.setPen(palette().color(group, QPalette::WindowText));
        const QRect textRect(x, r.top(), r.right() + 1 - x, r.height());
        p.drawText(
            textRect, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(m_shownText, Qt::ElideRight, textRect.width()));
    }
}

void PanelTextLoan::show(const QString &text, const QString &widest, const QString &toolTip)
{
    if (!m_panel)
        return;
    if (m_shown.isEmpty()) {
        m_text = m_panel->text();
        m_toolTip = m_panel->toolTip();
        m_visible = m_panel->isPanelVisible();
        m_width = m_panel->panelWidth();
        m_minimumWidth = m_panel->panelMinimumWidth();
    }
    const int needed = m_panel->fontMetrics().horizontalAdvance(widest) + m_panel->fontMetrics().averageCharWidth() * 4;
    if (m_panel->panelWidth() < needed) {
        m_panel->setPanelMinimumWidth(needed);
        m_panel->setPanelWidth(needed);
    }
    m_panel->setPanelVisible(true);
    m_shown = text;
    m_panel->setText(text);
    // After the text, which may set a tooltip of its own.
    if (!toolTip.isEmpty())
        m_panel->setToolTip(toolTip);
}

void PanelTextLoan::giveBack()
{
    if (!m_panel || m_shown.isEmpty())
        return;
    if (m_panel->text() == m_shown) {
        m_panel->setText(m_text);
        m_panel->setToolTip(m_toolTip);
        m_panel->setPanelVisible(m_visible);
        m_panel->setPanelMinimumWidth(m_minimumWidth);
        m_panel->setPanelWidth(m_width);
    }
    m_shown.clear();
}

bool PanelTextLoan::isShown() const { return m_panel && !m_shown.isEmpty() && m_panel->text() == m_shown; }

} // namespace platform
