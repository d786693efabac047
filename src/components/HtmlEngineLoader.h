#pragma once

#include <QString>
#include <QStringList>

namespace htmlengine {

class Engine;

// The web engine plugin's file name, and the folders searched for it, in order: the
// program's own folder, the installed program's folder, the build tree (for the tests and
// the benchmarks, which run from folders of their own).
QString pluginFileName();
QStringList pluginFolders();

// Loads the plugin on first call and returns its engine; nullptr when it cannot be loaded,
// with the reason in `error`. Later calls give the same answer without trying again.
Engine *loadEngine(QString *error = nullptr);

// Starts making the GL context and mapping the plugin with the engine's libraries, on two
// threads, for a start that is about to show a web page: the window's thread builds the
// frame meanwhile, and loadEngine() waits for both. Does nothing when the plugin is not found.
void preloadEngine();

} // namespace htmlengine
