#include "components/HtmlEngineLoader.h"

#include "components/HtmlEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

namespace htmlengine {

QString pluginFileName()
{
    return QStringLiteral(QUILLANE_WEBENGINE_PLUGIN);
}

QStringList pluginFolders()
{
    QStringList folders{QCoreApplication::applicationDirPath(), QStringLiteral(QUILLANE_PLUGIN_INSTALL_DIR),
                        QStringLiteral(QUILLANE_PLUGIN_BUILD_DIR)};
    folders.removeDuplicates();
    return folders;
}

Engine *loadEngine(QString *error)
{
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
            reason = problems.isEmpty()
                         ? QStringLiteral("%1 was not found in %2").arg(pluginFileName(), pluginFolders().join(QStringLiteral(", ")))
                         : problems.join(QStringLiteral("; "));
    }
    if (error)
        *error = reason;
    return engine;
}

} // namespace htmlengine
