#pragma once

#include <QFont>
#include <QObject>

class QComboBox;
class RichTextControl;
class frmMDI;
class frmNotePad;
struct SelectionFormats;

// Tells a box's list picks from the rest: picked(index) follows a choice from the open list
// (mouse or Return) or an arrow key or the wheel on the closed box; typed text confirmed with
// Return or by leaving the box, which the box itself reports as activated too, is no pick.
class ListPickWatcher : public QObject {
    Q_OBJECT
public:
    explicit ListPickWatcher(QComboBox *box);

signals:
    void picked(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QComboBox *m_box;
    bool m_picking = false;
    bool m_redelivering = false;
};

// The frame's formatting controls: the character and paragraph buttons and the Colors
// button of Toolbar1, the font boxes Combo1 and Combo2 of the format bar, and the selection
// sync that sets them from the text.
class FormatBar : public QObject {
    Q_OBJECT
public:
    explicit FormatBar(frmMDI *frame);

    // The font new text gets in a new document, which the boxes show at start-up.
    static QFont newTextFont();

    // Start-up: the font list and the size list, the boxes showing the new text's font.
    void fillBoxes();

    // Follows the window's selection and gives its new text the boxes' font.
    void watch(frmNotePad *window);

    // Sets the buttons and the boxes to the selection's formats.
    void sync(const SelectionFormats &formats);
    void syncFrom(const RichTextControl *text);
    // Releases the character and paragraph buttons: no document is open.
    void clearButtons();

    // The size as the size box shows it: "10", "10.5".
    static QString sizeText(double points);

private:
    void pickFontName();
    void pickFontSize();
    void focusActiveWindow();

    frmMDI *m_frame;
};
