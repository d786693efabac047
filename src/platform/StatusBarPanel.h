#pragma once

#include <QFrame>
#include <QIcon>
#include <QPointer>
#include <QString>

namespace platform {

// One panel of IndexedStatusBar: a sunken field with an optional picture and a text.
// The bar sets the text of key-state, time and date panels itself; a text panel shows the
// text given to it. Widths are in pixels.
class StatusBarPanel : public QFrame {
    Q_OBJECT
public:
    enum Style { Text = 0, Caps = 1, Num = 2, Insert = 3, Scroll = 4, Time = 5, Date = 6 };
    enum AutoSize { NoAutoSize = 0, Spring = 1, Contents = 2 };

    explicit StatusBarPanel(QWidget *parent = nullptr);

    Style panelStyle() const { return m_style; }
    void setPanelStyle(Style style);

    // What the panel shows: the given text for a text panel, else the bar's own text.
    QString text() const { return m_shownText; }
    // The text of a text panel (kept, but not shown, while the panel has another style).
    void setText(const QString &text);

    QIcon picture() const { return m_picture; }
    void setPicture(const QIcon &picture);

    // The panel's own visibility flag (independent of whether the bar is shown).
    bool isPanelVisible() const { return !isHidden(); }
    void setPanelVisible(bool visible) { setVisible(visible); }

    // Width used with NoAutoSize (never below the minimum width).
    int panelWidth() const { return m_width; }
    void setPanelWidth(int pixels);
    int panelMinimumWidth() const { return m_minimumWidth; }
    void setPanelMinimumWidth(int pixels);
    AutoSize autoSize() const { return m_autoSize; }
    void setAutoSize(AutoSize autoSize);

    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);

    // False shows the text greyed: a lock key that is off.
    bool isOn() const { return m_on; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The style changed: the bar fills in the panel's text.
    void panelStyleChanged();
    // Width, minimum width or auto-size changed: the bar lays its panels out again.
    void geometryPropertiesChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    friend class IndexedStatusBar;
    void display(const QString &text, bool on);
    int contentsWidthHint() const;
    void applyGeometry();

    Style m_style = Text;
    QString m_ownText;
    QString m_shownText;
    QIcon m_picture;
    int m_width = 0;
    int m_minimumWidth = 0;
    AutoSize m_autoSize = NoAutoSize;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool m_on = true;
};

// A text a panel shows for a while (a progress, a passing note): the panel is shown and
// widened for it as needed, and given back as it was at the end, unless something else has
// written it meanwhile.
class PanelTextLoan {
public:
    explicit PanelTextLoan(StatusBarPanel *panel) : m_panel(panel) { }
    ~PanelTextLoan() { giveBack(); }
    PanelTextLoan(const PanelTextLoan &) = delete;
    PanelTextLoan &operator=(const PanelTextLoan &) = delete;

    // Shows `text`, with the panel at least as wide as `widest` needs; a tooltip given
    // replaces the panel's for the while.
    void show(const QString &text, const QString &widest, const QString &toolTip = QString());
    void giveBack();
    // The loan's text is on the panel now.
    bool isShown() const;

private:
    QPointer<StatusBarPanel> m_panel;
    QString m_shown; // the text last shown, so that only our own is taken away again
    QString m_text, m_toolTip;
    bool m_visible = false;
    int m_width = 0, m_minimumWidth = 0;
};

} // namespace platform
