#include "i18n/MenuSet.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace i18n {

namespace {

// Checkable items start out checked, so code that holds a different state must call setChecked()
// after construction.
void applyFlags(QAction *a, unsigned flags)
{
    a->setVisible(!(flags & Hidden));
    a->setEnabled(!(flags & Disabled));
    if (flags & Checkable) {
        a->setCheckable(true);
        a->setChecked(true);
    }
}

} // namespace

MenuSet::MenuSet(const QList<TopMenuDef> &defs, QWidget *owner, Dispatch dispatch)
    : QObject(owner), m_dispatch(std::move(dispatch))
{
    for (const TopMenuDef &top : defs) {
        auto *menu = new QMenu(QString::fromUtf8(top.caption), owner);
        // Two separators with only hidden items between them show as one.
        menu->setSeparatorsCollapsible(true);
        menu->setObjectName(QString::fromUtf8(top.name));
        menu->menuAction()->setObjectName(QString::fromUtf8(top.name));
        applyFlags(menu->menuAction(), top.flags);
        QObject::connect(menu->menuAction(), &QAction::visibleChanged, this, &MenuSet::topVisibilityChanged);
        // Keeps the address of the table entry, which menuFor() reads later, so the list passed in
        // must outlive this object. The static lists of MenuTable do.
        m_tops.append(Top{&top, menu});

        QMenu *sub = nullptr;
        for (const MenuItemDef &def : top.items) {
            // A depth-1 row goes into the submenu opened last; the first depth-0 row closes it and
            // returns to the menu itself.
            QMenu *target = def.depth == 1 && sub ? sub : menu;
            if (def.depth == 0)
                sub = nullptr;
            if (def.flags & Submenu) {
                sub = menu->addMenu(QString::fromUtf8(def.caption));
                sub->setObjectName(QString::fromUtf8(def.name));
                sub->menuAction()->setObjectName(QString::fromUtf8(def.name));
                applyFlags(sub->menuAction(), def.flags);
                m_submenus.insert(sub->objectName(), sub);
                // Submenu rows are reachable through submenu() only; action() does not find them.
                continue;
            }
            // A separator is a line and nothing else: no text beside it.
            const bool separator = def.flags & Separator;
            QAction *a = target->addAction(separator ? QString() : QString::fromUtf8(def.caption));
            a->setSeparator(separator);
            a->setObjectName(itemObjectName(def));
            if (def.shortcut)
                a->setShortcut(QKeySequence(QString::fromLatin1(def.shortcut), QKeySequence::PortableText));
            applyFlags(a, def.flags);
            m_actions.insert(a->objectName(), a);
            if (def.index >= 0) {
                ArrayDef &array = m_arrays[QString::fromUtf8(def.name)];
                array.command = def.command;
                array.language = top.language;
                // Rows 0 to 4 of a recent-file array leave last at 4, the item addArrayItem()
                // starts from.
                array.last = qMax(array.last, def.index);
            }
            // Plain separators carry no command and stay unconnected; an array's separator row has
            // one and is connected.
            if (!(def.flags & Separator) || def.command != Command::None) {
                const Command command = def.command;
                const qint16 language = top.language;
                const int index = def.index;
                connectItem(a, command, language, index);
            }
        }
        if (top.flags & WindowList)
            QObject::connect(menu, &QMenu::aboutToShow, this, [this, menu] { emit windowListRequested(menu); });
    }
}

QMenu *MenuSet::menu(const QString &name) const
{
    for (const Top &t : m_tops)
        if (t.menu->objectName() == name)
            return t.menu;
    return nullptr;
}

QAction *MenuSet::topAction(const QString &name) const
{
    QMenu *m = menu(name);
    return m ? m->menuAction() : nullptr;
}

QAction *MenuSet::action(const QString &objectName) const { return m_actions.value(objectName); }

void MenuSet::setChecked(const QString &objectName, bool checked) const
{
    if (QAction *a = action(objectName))
        a->setChecked(checked);
}

QMenu *MenuSet::submenu(const QString &name) const { return m_submenus.value(name); }

QAction *MenuSet::require(const QString &name) const
{
    if (QAction *a = action(name))
        return a;
    if (QAction *a = topAction(name))
        return a;
    if (QMenu *sub = submenu(name))
        return sub->menuAction();
    qFatal("MenuSet::require: no menu item named \"%s\" in this menu set", qPrintable(name));
}

void MenuSet::showIn(QMenuBar *bar) const
{
    // Clearing first makes repeated calls harmless: the menus belong to the owner widget and
    // survive it.
    bar->clear();
    for (const Top &t : m_tops)
        if (t.menu->menuAction()->isVisible())
            bar->addAction(t.menu->menuAction());
}

QMenu *MenuSet::menuFor(Role role, qint16 language) const
{
    for (const Top &t : m_tops)
        if (t.def->role == role && t.def->language == language)
            return t.menu;
    return nullptr;
}

void MenuSet::addToolbarKeys()
{
    auto *owner = qobject_cast<QWidget *>(parent());
    if (!owner || !m_keys.isEmpty())
        return;
    for (const Top &top : std::as_const(m_tops)) {
        if (top.def->role != Role::Edit)
            continue;
        QAction *edit = top.menu->menuAction();
        QList<QAction *> keys;
        for (const ToolbarKeyDef &def : toolbarKeys(top.def->language)) {
            auto *a = new QAction(owner);
            a->setObjectName(QString::fromLatin1(def.name) + QString::number(top.def->language));
            a->setShortcut(QKeySequence(QString::fromLatin1(def.shortcut), QKeySequence::PortableText));
            // Within this window only: every window has its own keys.
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            owner->addAction(a);
            connectItem(a, def.command, top.def->language, -1);
            keys << a;
        }
        const auto follow = [edit, keys] {
            for (QAction *a : keys)
                a->setEnabled(edit->isVisible() && edit->isEnabled());
        };
        follow();
        QObject::connect(edit, &QAction::changed, this, follow);
        QObject::connect(edit, &QAction::visibleChanged, this, follow);
        m_keys << keys;
    }
}

void MenuSet::connectItem(QAction *a, Command command, qint16 language, int index)
{
    // Name, data and check state are read when the item fires, so later changes count. Qt toggles
    // a checkable item before triggered, so checked is the new state.
    QObject::connect(a, &QAction::triggered, this, [this, command, language, index, a] {
        CommandItem item;
        item.command = command;
        item.language = language;
        item.index = index;
        item.name = a->objectName();
        item.data = a->data();
        item.checked = a->isChecked();
        m_dispatch(item);
    });
}

QAction *MenuSet::addArrayItem(const QString &arrayName, int index)
{
    const auto def = m_arrays.find(arrayName);
    if (def == m_arrays.end() || index < 0)
        qFatal("MenuSet::addArrayItem: no menu array named \"%s\" in this menu set, or index %d below 0",
            qPrintable(arrayName), index);
    const QString name = arrayName + QString::number(index);
    if (QAction *existing = m_actions.value(name))
        return existing;
    if (!def->placed) {
        // Where the array ends in its menu: found once, since its items stay together.
        QAction *last = m_actions.value(arrayName + QString::number(def->last));
        for (QObject *o : last ? last->associatedObjects() : QObjectList())
            if ((def->menu = qobject_cast<QMenu *>(o)))
                break;
        if (!def->menu)
            qFatal("MenuSet::addArrayItem: the menu array \"%s\" is in no menu", qPrintable(arrayName));
        const QList<QAction *> inMenu = def->menu->actions();
        const qsizetype at = inMenu.indexOf(last);
        def->after = at >= 0 && at + 1 < inMenu.size() ? inMenu.at(at + 1) : nullptr;
        def->placed = true;
    }

    auto *a = new QAction(def->menu);
    a->setObjectName(name);
    def->menu->insertAction(def->after, a);
    m_actions.insert(name, a);
    def->last = qMax(def->last, index);
    connectItem(a, def->command, def->language, index);
    return a;
}

QList<QAction *> MenuSet::arrayItems(const QString &arrayName) const
{
    QList<QAction *> out;
    if (!m_arrays.contains(arrayName))
        return out;
    // Arrays are made without gaps from index 0.
    for (int i = 0;; ++i) {
        // Stops at the first missing index: with items 0, 1 and 3 only 0 and 1 would be returned.
        QAction *a = m_actions.value(arrayName + QString::number(i));
        if (!a)
            break;
        out << a;
    }
    return out;
}

void MenuSet::setItemText(QAction *item, const QString &text)
{
    // Qt shows "&&" as one "&", so "a&b" is set as "a&&b" while the data keeps "a&b".
    QString shown = text;
    shown.replace(QLatin1Char('&'), QLatin1String("&&"));
    item->setText(shown);
    item->setData(text);
}

QString MenuSet::itemText(const QAction *item)
{
    // Items never given data, such as those built from the table, fall back to their caption,
    // access key mark included.
    if (item->data().isValid())
        return item->data().toString();
    return item->text();
}

} // namespace i18n
