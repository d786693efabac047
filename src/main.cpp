#include "app/frmMDI.h"
#include "platform/Icons.h"

#include <QApplication>

#include <unistd.h>

int main(int argc, char *argv[])
{
    // The web engine will not start as root with its sandbox on, and ignores --no-sandbox.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The web engine shares its GL contexts with the widgets; set before the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillane"));
    QApplication::setOrganizationName(QStringLiteral("Quillane"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLANE_VERSION));
    platform::installIconTheme();
    QApplication::setWindowIcon(platform::applicationIcon());
    frmMDI frame;
    frame.load();
    return app.exec();
}
