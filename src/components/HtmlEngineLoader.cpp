#include "components/HtmlEngineLoader.h"

#include "components/HtmlEngine.h"
#include "components/SharedGlContext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QPluginLoader>

#include <thread>

namespace htmlengine {

QString pluginFileName() { return QStringLiteral(QUILLANE_WEBENGINE_PLUGIN); }

QStringList pluginFolders()
{
    QStringList folders{QCoreApplication::applicationDirPath(), QStringLiteral(QUILLANE_PLUGIN_INSTALL_DIR),
        QStringLiteral(QUILLANE_PLUGIN_BUILD_DIR)};
    folders.removeDuplicates();
    return folders;
}

namespace {

std::thread preloader;

QString firstPluginPath()
{
    for (const QString &folder : pluginFolders()) {
        const QString path = QDir(folder).filePath(pluginFileName());
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

} // namespace

void preloadEngine()
{
    if (preloader.joinable())
        return;
    const QString path = firstPluginPath();
    if (path.isEmpty())
        return;
    // Makes the GL context the engine composes with (it loads the GL driver) and maps the
    // libraries, running their initialisers; the plugin's object is made by loadEngine()
    // on the window's thread, which finds the library loaded.
    preloader = std::thread([path] {
        sharedgl::prepareSharedGlContext();
        QLibrary library(path);
        library.setLoadHints(QLibrary::PreventUnloadHint);
        library.load();
    });
    // A run that ends without a page still ends the thread first.
    qAddPostRoutine([] {
        if (preloader.joinable())
            preloader.join();
    });
}

Engine *loadEngine(QString *error)
{
    if (preloader.joinable())
        preloader.join();
    static bool tried = false;
    static Engine *engine = nullptr;
    static QString reason;
    if (!tried) {
        tried = true;
        QStringList problems;
        for (const QString &folder : pluginFolders()) {
            const QString path = QDir(folder).filePath(pluginFileName());
            if (!QFileInfo(path).isFile())
                continue;
            // Kept loaded for the rest of the run: the engine cannot be started twice.
            auto *loader = new QPluginLoader(path, QCoreApplication::instance());
            loader->setLoadHints(QLibrary::PreventUnloadHint);
            engine = qobject_cast<Engine *>(loader->instance());
            if (engine)
                break;
            problems << loader->errorString();
        }
        if (!engine)
            reason = problems.isEmpty() ? QStringLiteral("%1 was not found in %2")
                                              .arg(pluginFileName(), pluginFolders().join(QStringLiteral(", ")))
                                        : problems.join(QStringLiteral("; "));
    }
    if (error)
        *error = reason;
    return engine;
}

} // namespace htmlengine
