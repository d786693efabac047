#pragma once

#include <QToolButton>

namespace platform {

// A button of IndexedToolBar. It shows the three values of such a button: up, pressed, and
// mixed, which is drawn as a pressed button under a half-tone hatch so that it reads as
// neither up nor pressed. A click does not toggle the button itself: the toolbar decides
// the new value (check buttons, groups) and sets it.
class IndexedToolButton : public QToolButton {
    Q_OBJECT
public:
    explicit IndexedToolButton(QWidget *parent = nullptr);

    // 0 up, 1 pressed, 2 mixed.
    int value() const { return m_value; }
    void setValue(int value);

    // A check or group button toggles; a normal one is a plain push button. Screen readers
    // are told which it is (every button draws its value through the checked state).
    bool toggles() const { return m_toggles; }
    void setToggles(bool toggles) { m_toggles = toggles; }

protected:
    void nextCheckState() override;
    void paintEvent(QPaintEvent *event) override;

private:
    int m_value = 0;
    bool m_toggles = false;
};

} // namespace platform
