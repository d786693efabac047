#pragma once

#include "i18n/MenuTable.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace i18n {

// The menus of one window, built from the table. Owns nothing but the QMenus it makes,
// which are children of the owner widget.
class MenuSet : public QObject {
    Q_OBJECT
public:
    struct Top {
        const TopMenuDef *def;
        QMenu *menu;
    };
    // Runs an item's command with what the item carries.
    using Dispatch = std::function<void(const CommandItem &item)>;

    MenuSet(const QList<TopMenuDef> &defs, QWidget *owner, Dispatch dispatch);

    const QList<Top> &tops() const { return m_tops; }
    QMenu *menu(const QString &name) const;           // a top-level menu
    QAction *topAction(const QString &name) const;    // its menu action (visible/enabled)
    QAction *action(const QString &objectName) const; // an item, arrays with their index
    QMenu *submenu(const QString &name) const;
    // The item, top-level menu or submenu of that name (its action), for code to which a
    // missing one is a fault of the program and not of anything run-time: the tables and
    // the code that names their items went apart. Ends the program with a message naming
    // the item, in every build, rather than leaving a null pointer to crash on later.
    QAction *require(const QString &name) const;
    QList<QAction *> items() const { return m_actions.values(); }

    // Sets the check mark of an item, by object name.
    void setChecked(const QString &objectName, bool checked) const;

    // Puts the shown top-level menus into the bar in table order. Hidden ones are left out
    // altogether: a menu bar keeps the access key of every menu it holds, shown or not, so a
    // hidden "&File" would otherwise compete with the shown set's Alt+F.
    void showIn(QMenuBar *bar) const;

    // A top-level menu of this role and language, or nullptr.
    QMenu *menuFor(Role role, qint16 language) const;

    // Gives the owner window the keys of toolbarKeys() of each language of the set. They are
    // no menu items: each runs its command with index -1 while the focus is in the window and
    // its language's Edit menu is shown and enabled (so never in a browser window).
    void addToolbarKeys();
    const QList<QAction *> &keyActions() const { return m_keys; }

    // Menu arrays grown at run time (bookmarks, visited addresses). Item `index` of the array
    // is made after the array's last item, named like the others (arrayName + index), and runs
    // the array's command with its index. Returns the existing item when there is one.
    // Like require(), a name that is no array of this set, or a negative index, ends the
    // program with a message: the callers grow the arrays of their own table.
    QAction *addArrayItem(const QString &arrayName, int index);
    // The items of the array in index order.
    QList<QAction *> arrayItems(const QString &arrayName) const;

    // An item that stands for a text of the user's (an address): the text is kept exactly in
    // the item's data and shown whole, an "&" as "&" rather than as an access key.
    static void setItemText(QAction *item, const QString &text);
    static QString itemText(const QAction *item);

signals:
    // The English Window menu is about to show its list of windows.
    void windowListRequested(QMenu *menu);
    // A top-level menu was shown or hidden; a bar showing this set needs showIn() again.
    void topVisibilityChanged();

private:
    struct ArrayDef {
        Command command;
        qint16 language;
        int last = 0; // the highest index made
        QMenu *menu = nullptr;
        QAction *after = nullptr; // the item that follows the array, or nullptr
        bool placed = false;      // menu and after are known
    };
    void connectItem(QAction *a, Command command, qint16 language, int index);

    Dispatch m_dispatch;
    QHash<QString, ArrayDef> m_arrays;
    QList<Top> m_tops;
    QHash<QString, QAction *> m_actions;
    QHash<QString, QMenu *> m_submenus;
    QList<QAction *> m_keys;
};

} // namespace i18n
