// Records recent files like a second running copy of the program would.
// Arguments: a name prefix and a count. Prints "ready", waits for a line on stdin so that
// several writers start together, then records prefix1 ... prefixN, reading the stored list
// after each. Exit code: 0, or 1 when the list ever held a name twice or lost one (a name
// of this writer gone while an older one of it is still listed).
#include "document/FileCommands.h"
#include "settings/IniFile.h"
#include "settings/SettingsArea.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 100;
    const QString prefix = QString::fromLocal8Bit(argv[1]);
    const int count = QString::fromLocal8Bit(argv[2]).toInt();
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    for (int i = 1; i <= count; ++i) {
        ShiftRecentFiles(prefix + QString::number(i));
        // The list as one reading of the file: key by key, a shift in between would show a
        // name twice.
        QFile file(SettingsFilePath(QStringLiteral("Vorpane")));
        if (!file.open(QIODevice::ReadOnly))
            return 100;
        const IniFile ini(file.readAll());
        QSet<QString> seen;
        bool ownListed = false;
        int olderListed = 0;
        for (int k = 1; k <= 4; ++k) {
            const QString name =
                ini.value(QStringLiteral("Recent Files"), QStringLiteral("RecentFile") + QString::number(k))
                    .value_or(QString());
            if (!name.isEmpty() && seen.contains(name)) {
                std::fprintf(stderr, "%s listed twice\n", qPrintable(name));
                return 1;
            }
            seen.insert(name);
            if (name.startsWith(prefix)) {
                const int n = name.mid(prefix.size()).toInt();
                ownListed = ownListed || n == i;
                if (n < i)
                    olderListed = n;
            }
        }
        if (!ownListed && olderListed) {
            std::fprintf(
                stderr, "%s%d lost while %s%d is listed\n", qPrintable(prefix), i, qPrintable(prefix), olderListed);
            return 1;
        }
    }
    return 0;
}
