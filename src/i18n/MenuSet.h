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
    QMenu *menu(const QString &name) const;             // a top-level menu
    QAction *topAction(const QString &name) const;      // its menu action (visible/enabled)
    QAction *action(const QString &objectName) const;   // an item, arrays with their index
    QMenu *submenu(const QString &name) const;
    QList<QAction *> items() const { return m_actions.values(); }

    // Sets the check mark of an item, by object name.
    void setChecked(const QString &objectName, bool checked) const;

    // Puts the shown top-level menus into the bar in table order. Hidden ones are left out
    // altogether: a menu bar keeps the access key of every menu it holds, shown or not, so a
    // hidden "&File" would otherwise compete with the shown set's Alt+F.
    void showIn(QMenuBar *bar) const;

    // A top-level menu of this role and language, or nullptr.
    QMenu *menuFor(Role role, qint16 language) const;

signals:
    // The English Window menu is about to show its list of windows.
    void windowListRequested(QMenu *menu);
    // A top-level menu was shown or hidden; a bar showing this set needs showIn() again.
    void topVisibilityChanged();

private:
    QList<Top> m_tops;
    QHash<QString, QAction *> m_actions;
    QHash<QString, QMenu *> m_submenus;
};

} // namespace i18n
