#include "FrameFixture.h"

#include "components/SpellChecker.h"
#include "i18n/Language.h"
#include "i18n/MenuSet.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

FrameFixture::FrameFixture()
{
    // Never the user's own settings, nor another test program's: a settings folder of this
    // process, unless the test points XDG_CONFIG_HOME elsewhere itself.
    if (qEnvironmentVariableIsEmpty("QUILLANE_TEST_CONFIG")) {
        static QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    }
    CurrentLanguage = 0;
#if defined(__SANITIZE_THREAD__)
    // Under the thread sanitizer no dictionary is found, so no window starts the spelling
    // loader: its strings go to and fro through Qt's own queues and counts, which the
    // sanitizer cannot see (Qt is not built with it), and every hand-over looks like a race.
    SpellChecker::setDictionaryFolders({});
#endif
    frame = std::make_unique<frmMDI>();
#if defined(__SANITIZE_THREAD__)
    // Nor is the frame painted: Qt's raster engine fills large areas on threads of its own
    // pool, whose hand-overs the sanitizer cannot see either.
    frame->setUpdatesEnabled(false);
#endif
    frame->load();
}

FrameFixture::~FrameFixture()
{
    frame.reset();
    settle();
}

frmNotePad *FrameFixture::window(int slot) const
{
    if (slot < 1 || slot > DocumentsUpperBound())
        return nullptr;
    return Documents[slot].data();
}

void FrameFixture::trigger(const QString &actionName, frmNotePad *w) const
{
    if (!w)
        w = active();
    QAction *a = w ? w->menus().action(actionName) : frame->menus().action(actionName);
    QVERIFY2(a, qPrintable(QStringLiteral("no menu item ") + actionName));
    const QString why = unreachable(a);
    QVERIFY2(why.isEmpty(), qPrintable(QStringLiteral("menu item %1 %2").arg(actionName, why)));
    a->trigger();
}

bool FrameFixture::activate() const
{
    QApplication::setActiveWindow(frame.get());
    return QTest::qWaitForWindowActive(frame.get());
}

QString FrameFixture::unreachable(const QAction *a)
{
    if (!a->isVisible())
        return QStringLiteral("is hidden");
    if (!a->isEnabled())
        return QStringLiteral("is disabled");
    // A person reaches the item through its menu, and that menu through the one above it,
    // up to a top-level menu.
    QList<QMenu *> menus;
    for (QObject *o : a->associatedObjects())
        if (auto *menu = qobject_cast<QMenu *>(o); menu && menu->menuAction() != a)
            menus << menu;
    if (menus.isEmpty())
        return a->menu() ? QString() : QStringLiteral("is in no menu");
    QString why;
    for (const QMenu *menu : menus) {
        const QString up = unreachable(menu->menuAction());
        if (up.isEmpty())
            return {};
        why = QStringLiteral("is in menu \"%1\", which %2").arg(menu->title(), up);
    }
    return why;
}

void FrameFixture::chooseLanguage(int language, frmNotePad *w) const
{
    if (!w)
        w = active();
    QVERIFY(w);
    for (const i18n::MenuSet::Top &top : w->menus().tops())
        if (top.menu->menuAction()->isVisible()) {
            if (top.def->language == language)
                return;
            break;
        }
    // Every set has a Languages submenu: the person picks from the one shown.
    static const char *const bases[] = {"mnuLanguagesItem", "mnuELanguageItem", "mnuLanguesItem", "mnuSPIdiomaItem",
        "mnuGOSpracheItem", "mnuIOLanguaItem"};
    for (const char *base : bases) {
        const QAction *a = w->menus().action(QString::fromLatin1(base) + QString::number(language));
        if (a && unreachable(a).isEmpty()) {
            trigger(a->objectName(), w);
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no shown Languages submenu offers language %1").arg(language)));
}

void FrameFixture::showMenusOf(const QString &actionName, frmNotePad *w) const
{
    if (!w)
        w = active();
    QVERIFY(w);
    QAction *a = w->menus().action(actionName);
    QVERIFY2(a, qPrintable(QStringLiteral("no menu item ") + actionName));
    // Up from the item to its top-level menu, whose set has a language. (The menu bar's
    // overflow popup holds top-level menus too: the walk stops at the set's own.)
    const auto topOf = [w](const QMenu *menu) -> const i18n::MenuSet::Top * {
        for (const i18n::MenuSet::Top &top : w->menus().tops())
            if (top.menu == menu)
                return &top;
        return nullptr;
    };
    const QMenu *menu = nullptr;
    for (QObject *o : a->associatedObjects())
        if ((menu = qobject_cast<QMenu *>(o)))
            break;
    while (menu && !topOf(menu)) {
        const QMenu *parent = nullptr;
        for (QObject *o : menu->menuAction()->associatedObjects())
            if ((parent = qobject_cast<QMenu *>(o)))
                break;
        menu = parent;
    }
    QVERIFY2(menu, qPrintable(QStringLiteral("menu item %1 is in no top-level menu").arg(actionName)));
    chooseLanguage(topOf(menu)->def->language, w);
}

void FrameFixture::settle()
{
    // processEvents() alone may leave deferred deletions pending, so they are sent explicitly
    // first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}
