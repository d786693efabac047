#pragma once

#include <QString>
#include <QStringList>

// Runs a tool the tests use as a peer (soffice, pandoc) with HOME pointed at home, and waits
// for it; false, with what it printed as a warning, when it fails or takes over 3 minutes.
bool runTool(const QString &program, const QStringList &args, const QString &home);
