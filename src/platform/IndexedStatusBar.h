#pragma once

#include "platform/StatusBarPanel.h"

#include <QList>
#include <QLocale>
#include <QStatusBar>

class QHBoxLayout;
class QTimer;

namespace platform {

// A status bar whose panels are addressed by index, from 1, in the order they were added,
// laid out from left to right. The bar keeps its key-state panels (caps, num, scroll lock
// and insert), its time panel and its date panel current by itself: lock keys show "CAPS",
// "NUM" and "SCRL", greyed while off; the insert panel shows "INS", and "OVR" after the
// Insert key switched to overwriting; time and date are in the locale's short formats.
// The panels sit in one permanent area, so a temporary status message hides none of them.
class IndexedStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit IndexedStatusBar(QWidget *parent = nullptr);
    ~IndexedStatusBar() override;

    // Appends a text panel with default properties and returns its index. Its objectName is
    // the bar's objectName followed by "Panel" and the index.
    int addPanel();
    int panelCount() const { return int(m_panels.size()); }
    // The panel of the index, or null when there is none.
    StatusBarPanel *panel(int index) const;

    // Convenience forms of the panel's own properties (ignored for unknown indexes).
    void setPanelStyle(int index, StatusBarPanel::Style style);
    void setPanelText(int index, const QString &text);
    void setPanelVisible(int index, bool visible);
    void setPanelPicture(int index, const QIcon &picture);
    QString panelText(int index) const;
    bool isPanelVisible(int index) const;

    // Brings the time, date and key-state panels up to date now (the bar's own timer does
    // it every second).
    void refresh();

    // Formats of the time panel (the locale's short time format, to the minute) and of the
    // date panel (the locale's short date format).
    static QString timePanelFormat(const QLocale &locale = QLocale());
    static QString datePanelFormat(const QLocale &locale = QLocale());

private:
    void refreshPanel(StatusBarPanel *panel);
    void renamePanels();

    QWidget *m_area = nullptr;
    QHBoxLayout *m_layout = nullptr;
    QTimer *m_timer = nullptr;
    QList<StatusBarPanel *> m_panels;
};

} // namespace platform
