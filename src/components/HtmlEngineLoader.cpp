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

// The threads of preloadEngine(): one makes the GL context, one maps the plugin.
std::thread glPreloader;
std::thread libraryPreloader;

void joinPreloaders()
{
    if (glPreloader.joinable())
        glPreloader.join();
    if (libraryPreloader.joinable())
        libraryPreloader.join();
}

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
    if (glPreloader.joinable() || libraryPreloader.joinable())
        return;
    const QString path = firstPluginPath();
    if (path.isEmpty())
        return;
    // The GL context the engine composes with (making it loads the GL driver) and the
    // plugin with the engine's libraries (mapping them runs their initialisers) come on two
    // threads: the driver's set-up and the context's first round trips to the display go on
    // while the other maps libraries, where one thread doing both in turn took their sum.
    // The plugin's object is made by loadEngine() on the window's thread, which finds the
    // library loaded.
    glPreloader = std::thread([] { sharedgl::prepareSharedGlContext(); });
    libraryPreloader = std::thread([path] {
        QLibrary library(path);
        library.setLoadHints(QLibrary::PreventUnloadHint);
        library.load();
    });
    // A run that ends without a page still ends the threads first.
    qAddPostRoutine(joinPreloaders);
}

Engine *loadEngine(QString *error)
{
    joinPreloaders();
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
