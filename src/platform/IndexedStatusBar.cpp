#include "platform/IndexedStatusBar.h"

#include "platform/KeyboardState.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>
#include <QTimer>

namespace platform {

QString IndexedStatusBar::timePanelFormat(const QLocale &locale)
{
    // Some locales' short format carries seconds ("HH:mm:ss"); the panel shows the minute.
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // The separator goes with the seconds: "HH:mm:ss" becomes "HH:mm" and "h:mm:ss AP" becomes
    // "h:mm AP". Trimming drops a space left at either end.
    static const QRegularExpression seconds(QStringLiteral("[.:]?s+"));
    format.remove(seconds);
    return format.trimmed();
}

QString IndexedStatusBar::datePanelFormat(const QLocale &locale) { return locale.dateFormat(QLocale::ShortFormat); }

IndexedStatusBar::IndexedStatusBar(QWidget *parent) : QStatusBar(parent)
{
    m_area = new QWidget(this);
    m_area->setObjectName(QStringLiteral("panelArea"));
    m_layout = new QHBoxLayout(m_area);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(2);
    m_layout->addStretch(); // takes the room no spring panel takes
    addPermanentWidget(m_area, 1);

    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, [this] {
        KeyboardState::instance()->refresh();
        refresh();
    });
    m_timer->start();
    connect(KeyboardState::instance(), &KeyboardState::changed, this, &IndexedStatusBar::refresh);
    connect(this, &QObject::objectNameChanged, this, &IndexedStatusBar::renamePanels);
}

void IndexedStatusBar::renamePanels()
{
    for (int i = 0; i < m_panels.size(); ++i)
        m_panels[i]->setObjectName(objectName() + QLatin1String("Panel") + QString::number(i + 1));
}

IndexedStatusBar::~IndexedStatusBar() = default;

int IndexedStatusBar::addPanel()
{
    auto *p = new StatusBarPanel(m_area);
    const int index = int(m_panels.size()) + 1;
    m_layout->insertWidget(m_layout->count() - 1, p);
    // A new panel is visible, also on a bar already on screen (the layout would show it
    // only later).
    p->setVisible(true);
    m_panels.append(p);
    renamePanels();
    connect(p, &StatusBarPanel::geometryPropertiesChanged, this,
        [this, p] { m_layout->setStretchFactor(p, p->autoSize() == StatusBarPanel::Spring ? 1 : 0); });
    connect(p, &StatusBarPanel::panelStyleChanged, this, [this, p] { refreshPanel(p); });
    return index;
}

StatusBarPanel *IndexedStatusBar::panel(int index) const
{
    // The range check for all index-based methods; the getters turn null into empty text or false.
    return index >= 1 && index <= m_panels.size() ? m_panels[index - 1] : nullptr;
}

void IndexedStatusBar::setPanelStyle(int index, StatusBarPanel::Style style)
{
    if (StatusBarPanel *p = panel(index))
        p->setPanelStyle(style);
}

void IndexedStatusBar::setPanelText(int index, const QString &text)
{
    if (StatusBarPanel *p = panel(index))
        p->setText(text);
}

void IndexedStatusBar::setPanelVisible(int index, bool visible)
{
    if (StatusBarPanel *p = panel(index))
        p->setPanelVisible(visible);
}

void IndexedStatusBar::setPanelPicture(int index, const QIcon &picture)
{
    if (StatusBarPanel *p = panel(index))
        p->setPicture(picture);
}

QString IndexedStatusBar::panelText(int index) const
{
    const StatusBarPanel *p = panel(index);
    return p ? p->text() : QString();
}

bool IndexedStatusBar::isPanelVisible(int index) const
{
    const StatusBarPanel *p = panel(index);
    return p && p->isPanelVisible();
}

void IndexedStatusBar::refresh()
{
    for (StatusBarPanel *p : std::as_const(m_panels))
        refreshPanel(p);
}

void IndexedStatusBar::refreshPanel(StatusBarPanel *p)
{
    const KeyboardState *keys = KeyboardState::instance();
    switch (p->panelStyle()) {
    case StatusBarPanel::Text: break;
    case StatusBarPanel::Caps: p->display(QStringLiteral("CAPS"), keys->capsLock()); break;
    case StatusBarPanel::Num: p->display(QStringLiteral("NUM"), keys->numLock()); break;
    case StatusBarPanel::Scroll: p->display(QStringLiteral("SCRL"), keys->scrollLock()); break;
    case StatusBarPanel::Insert:
        p->display(keys->overwrite() ? QStringLiteral("OVR") : QStringLiteral("INS"), true);
        break;
    case StatusBarPanel::Time: p->display(QLocale().toString(QTime::currentTime(), timePanelFormat()), true); break;
    case StatusBarPanel::Date: p->display(QLocale().toString(QDate::currentDate(), datePanelFormat()), true); break;
    }
}

} // namespace platform
