// Start-up time: from entering main() to the first editor window shown on screen, the way
// the program starts. Run it several times (scripts/bench.sh does) and read the median.
#include "app/frmMDI.h"
#include "document/frmNotePad.h"
#include "platform/Icons.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QElapsedTimer clock;
    clock.start();
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const qint64 appReady = clock.nsecsElapsed();
    platform::installIconTheme();
    frmMDI frame;
    const qint64 frameBuilt = clock.nsecsElapsed();
    frame.load();
    frmNotePad *first = frame.activeDocument();
    if (!first || !QTest::qWaitForWindowExposed(&frame, 10000)) {
        std::fprintf(stderr, "the first window did not show\n");
        return 1;
    }
    QCoreApplication::processEvents();
    const qint64 shown = clock.nsecsElapsed();
    std::printf("application object %.1f ms, frame built %.1f ms, first editor window shown %.1f ms\n",
                appReady / 1e6, frameBuilt / 1e6, shown / 1e6);
    return 0;
}
