#pragma once

#include <QToolButton>

namespace platform {

// A button of IndexedToolBar. It shows the three values of such a button: up, pressed, and
// mixed, which is drawn as a pressed button under a half-tone hatch so that it reads as
// neither up nor pressed. A click does not toggle the button itself: the toolbar decides
// the new value (check buttons, groups) and sets it.
class IndexedToolButton : public QToolButton
{
    Q_OBJECT
public:
    explicit IndexedToolButton(QWidget *parent = nullptr);

    // 0 up, 1 pressed, 2 mixed.
    int value() const { return m_value; }
    void setValue(int value);

protected:
    void nextCheckState() override;
    void paintEvent(QPaintEvent *event) override;

private:
    int m_value = 0;
};

} // namespace platform
