#include "app/CommandLine.h"
#include "app/SingleInstance.h"
#include "app/frmMDI.h"
#include "components/HtmlEngineLoader.h"
#include "components/SharedGlContext.h"
#include "document/Recovery.h"
#include "platform/Icons.h"

#include <QApplication>

#include <utility>

#include <unistd.h>

int main(int argc, char *argv[])
{
    if (const std::optional<int> answered = AnswerInfoOptions(argc, argv))
        return *answered;
    // The web engine will not start as root with its sandbox on, and ignores --no-sandbox.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // No GL until the first browser window: an editor-only run loads no GL driver.
    sharedgl::deferSharedGlContext();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillane"));
    QApplication::setOrganizationName(QStringLiteral("Quillane"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLANE_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(QUILLANE_APP_ID));
    const QStringList startItems = ReadStartArguments(app);
    SingleInstance instance;
    if (instance.claim(startItems) != SingleInstance::First)
        return instance.exitCode();
    // A start that shows a page maps the web engine while the frame is being built.
    if (StartItemsShowPage(startItems))
        htmlengine::preloadEngine();
    platform::installIconTheme();
    QApplication::setWindowIcon(platform::applicationIcon());
    frmMDI frame;
    frame.load();
    // Unsaved text is copied as it is typed; copies a crashed run left are offered now.
    Recovery recovery(frame);
    QObject::connect(&frame, &frmMDI::programEnded, &recovery, &Recovery::finish);
    recovery.start();
    // The start's own items come first; later starts hand theirs over to a frame in use.
    bool startUp = true;
    instance.onItems = [&frame, &startUp](
                           const QStringList &items) { OpenItemsInFrame(frame, items, std::exchange(startUp, false)); };
    if (startItems.isEmpty())
        startUp = false;
    instance.open(startItems);
    return app.exec();
}
