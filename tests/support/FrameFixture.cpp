#include "FrameFixture.h"

#include "i18n/Language.h"
#include "i18n/MenuSet.h"

#include <QAction>
#include <QApplication>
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
    frame = std::make_unique<frmMDI>();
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
    a->trigger();
}

bool FrameFixture::activate() const
{
    QApplication::setActiveWindow(frame.get());
    return QTest::qWaitForWindowActive(frame.get());
}

void FrameFixture::settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}
