// The least a QtWebEngine program does to show the same local page: a view, load, wait for
// loadFinished. First view of the run and later ones (median), to set beside bench_browser.
// With --show ADDRESS it shows that page in one view until it is ended (bench_firstpage); with
// --show-persistent ADDRESS on a profile that keeps cookies and cache on disk, as Quillane's.
#include "BenchPage.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebEngineView>
#include <QWebEngineProfile>
#include <QWebEnginePage>

#include <cstdio>
#include <memory>
#include <unistd.h>

int main(int argc, char *argv[])
{
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    if (argc == 3 && (qstrcmp(argv[1], "--show") == 0 || qstrcmp(argv[1], "--show-persistent") == 0)) {
        QWebEngineView view;
        if (qstrcmp(argv[1], "--show-persistent") == 0) {
            auto *profile = new QWebEngineProfile(QStringLiteral("Minimal"), &app);
            profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
            profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
            view.setPage(new QWebEnginePage(profile, &view));
        }
        view.resize(800, 600);
        view.show();
        view.load(QUrl(QString::fromLocal8Bit(argv[2])));
        return app.exec();
    }
    QTemporaryDir dir;
    const QString page = bench::writePage(dir.path());
    std::vector<std::unique_ptr<QWebEngineView>> views;

    auto timeOne = [&]() -> double {
        QElapsedTimer clock;
        clock.start();
        auto view = std::make_unique<QWebEngineView>();
        view->resize(800, 600);
        view->show();
        bool finished = false;
        QObject::connect(view.get(), &QWebEngineView::loadFinished, view.get(), [&finished] { finished = true; });
        view->load(QUrl::fromLocalFile(page));
        const bool done = bench::runUntil([&] { return finished; });
        views.push_back(std::move(view));
        return done ? clock.nsecsElapsed() / 1e6 : -1;
    };
    const double first = timeOne();
    std::vector<double> later;
    for (int i = 0; i < 7; ++i)
        later.push_back(timeOne());
    std::printf("minimal web view to loadFinished: first view %.1f ms, later views median %.1f ms (of %zu)\n", first,
        bench::median(later), later.size());
    return 0;
}
