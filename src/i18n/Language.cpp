#include "i18n/Language.h"

#include "i18n/MenuSet.h"
#include "platform/IndexedStatusBar.h"

#include <QAction>
#include <QMenu>

qint16 CurrentLanguage = 0;

namespace {

// The six menus every set has, in role order.
constexpr i18n::Role SetRoles[] = {
    i18n::Role::File, i18n::Role::Edit, i18n::Role::Search, i18n::Role::Options, i18n::Role::Window, i18n::Role::Help};

void setSetVisible(i18n::MenuSet &menus, qint16 language, bool visible)
{
    for (i18n::Role role : SetRoles)
        if (QMenu *m = menus.menuFor(role, language))
            m->menuAction()->setVisible(visible);
}

} // namespace

qint16 SwitchMenuLanguage(i18n::MenuSet &menus, platform::IndexedStatusBar *bar, qint16 source, qint16 target)
{
    if (bar)
        bar->setPanelVisible(source + 1, false);
    setSetVisible(menus, source, false);
    // SetRoles has no View entry, since English alone has that menu, so leaving English hides it
    // separately.
    if (source == i18n::English)
        if (QMenu *view = menus.menuFor(i18n::Role::View, i18n::English))
            view->menuAction()->setVisible(false);
    // With source 1 and target 1 nothing is shown again and CurrentLanguage keeps its value.
    if (target >= 0 && target < i18n::LanguageCount && target != source) {
        if (bar)
            bar->setPanelVisible(target + 1, true);
        CurrentLanguage = target;
        setSetVisible(menus, target, true);
        return target;
    }
    return -1;
}
