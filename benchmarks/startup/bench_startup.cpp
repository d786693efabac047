// Start-up in the process, the way the program starts: application object, frame built,
// first editor window on screen; whether a GL driver was loaded by then; then what the
// first browser window costs (the web engine and GL start there), until it shows a page.
//   bench_startup [PAGE.html]
#include "app/frmMDI.h"
#include "components/HtmlViewer.h"
#include "components/SharedGlContext.h"
#include "document/frmNotePad.h"
#include "platform/Icons.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

#include <cstdio>
#include <unistd.h>

namespace {

// Searches the process's own memory map for parts of library names, so the answer holds for the
// moment of the call. That is why it is asked both before and after the browser window. It is also
// false when the map can't be opened.
bool glDriverLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const QByteArray m = maps.readAll();
    return m.contains("_dri.so") || m.contains("libLLVM") || m.contains("libgallium");
}

// From a line such as "VmRSS:  123456 kB", mid(6) drops the label and the first word left is
// 123456. Returns 0 when the file or the line is not there.
long rssKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QElapsedTimer clock;
    clock.start();
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    sharedgl::deferSharedGlContext();
    QApplication app(argc, argv);
    const qint64 appReady = clock.nsecsElapsed();
    QStandardPaths::setTestModeEnabled(true);
    platform::installIconTheme();
    frmMDI frame;
    const qint64 frameBuilt = clock.nsecsElapsed();
    frame.load();
    if (!frame.activeDocument() || !QTest::qWaitForWindowExposed(&frame, 10000)) {
        std::fprintf(stderr, "the first window did not show\n");
        return 1;
    }
    QCoreApplication::processEvents();
    const qint64 shown = clock.nsecsElapsed();
    std::printf("application object %.1f ms, frame built %.1f ms, first editor window shown %.1f ms; "
                "GL driver loaded: %s; memory %ld MB\n",
        appReady / 1e6, frameBuilt / 1e6, shown / 1e6, glDriverLoaded() ? "yes" : "no", rssKiB() / 1024);
    if (argc < 2)
        return 0;

    QElapsedTimer browser;
    browser.start();
    auto *viewer = new HtmlViewer;
    QMdiSubWindow *sub = frame.mdiArea->addSubWindow(viewer);
    sub->resize(500, 400);
    sub->show();
    QSignalSpy done(viewer, &HtmlViewer::LayoutComplete);
    viewer->RequestDoc(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])).toString());
    if (!done.wait(30000))
        return 1;
    const double loaded = browser.nsecsElapsed() / 1e6;
    bool painted = false;
    while (!painted && browser.elapsed() < 30000) {
        QTest::qWait(5);
        const QImage img = viewer->grab().toImage();
        painted = !img.isNull() && img.pixelColor(img.width() / 2, img.height() / 2) == QColor(0, 0x80, 0);
    }
    std::printf("first browser window: page loaded %.0f ms, page on screen %.0f ms; GL driver loaded: %s; "
                "memory %ld MB\n",
        loaded, browser.nsecsElapsed() / 1e6, glDriverLoaded() ? "yes" : "no", rssKiB() / 1024);
    return painted ? 0 : 1;
}
