#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QToolBar>

class QAction;
class QToolButton;

namespace platform {

class IndexedToolButton;

// A toolbar whose buttons are addressed by index, from 1, in the order they were added.
// Each button has a style, a key, a value (0 up, 1 pressed, 2 mixed), an enabled flag, a
// tooltip and a picture. A user's click on a check button toggles it (mixed becomes
// pressed); a click on a group member presses it and releases the other members of its
// group; then ButtonClick(index) is emitted. Values set from code emit nothing.
// A group is a run of adjacent group-style buttons; any other button or a separator ends it.
class IndexedToolBar : public QToolBar {
    Q_OBJECT
public:
    enum Style { Normal = 0, Check = 1, ButtonGroup = 2, Separator = 3 };
    enum Value { Up = 0, Pressed = 1, Mixed = 2 };

    explicit IndexedToolBar(QWidget *parent = nullptr);
    explicit IndexedToolBar(const QString &title, QWidget *parent = nullptr);
    ~IndexedToolBar() override;

    // Appends a button and returns its index. The button is enabled and up.
    int addButton(Style style, const QString &key = {}, const QString &toolTip = {}, const QIcon &picture = {});
    int count() const { return int(m_buttons.size()); }
    // Index of the button with the key, or 0 when none has it.
    int indexOfKey(const QString &key) const;

    Style style(int index) const;
    QString key(int index) const;

    int value(int index) const;
    // 0, 1 or 2. On a group member 1 releases the other members; 2 leaves them as they are.
    // Ignored for separators and for values out of range.
    void setValue(int index, int value);

    bool isButtonEnabled(int index) const;
    void setButtonEnabled(int index, bool enabled);

    bool isButtonVisible(int index) const;
    void setButtonVisible(int index, bool visible);

    QString toolTip(int index) const;
    void setToolTip(int index, const QString &toolTip);

    QIcon picture(int index) const;
    void setPicture(int index, const QIcon &picture);

    // The button's widget (null for separators and out-of-range indexes); its objectName is
    // the toolbar's objectName followed by "Button" and the index.
    QToolButton *buttonWidget(int index) const;
    // The toolbar's action for the button, to place other things around it.
    QAction *buttonAction(int index) const;

    // Behaves as a user's click: nothing for separators or disabled or hidden buttons.
    void click(int index);

    using QToolBar::setToolTip;
    using QToolBar::toolTip;

signals:
    void ButtonClick(int index);

private:
    struct Button {
        Style style = Normal;
        QString key;
        QAction *action = nullptr;           // the widget action, or the separator
        IndexedToolButton *widget = nullptr; // null for separators
        bool enabled = true;
        bool visible = true;
    };

    const Button *button(int index) const;
    Button *button(int index);
    void handleClick(int index);
    void releaseGroupOthers(int index);
    void renameButtons();

    QList<Button> m_buttons;
};

} // namespace platform
