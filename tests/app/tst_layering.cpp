/*
 * Reads the source tree as plain text and fails when a line breaks a rule about folders or
 * dialogs. sources() lists the files, lines() loads one of them, and includes() turns quoted
 * include lines into pairs of file and target, which two of the tests compare by top folder.
 * Nothing is kept between tests, so each reads the tree afresh. Offences are collected before the
 * check, so one run reports them all with file and line.
 */
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

// The source tree keeps its shape: folders depend one way, and every modal dialog goes
// through the one seam under platform/.
class tst_layering : public QObject {
    Q_OBJECT

    struct Include {
        QString file;    // relative to src/
        QString target;  // the included header, relative to src/
        // Counted from 1, as editors do.
        int line;
    };

    static QString src() { return QStringLiteral(QUILLANE_SOURCE_DIR "/src/"); }

    static QStringList sources()
    {
        QStringList out;
        QDirIterator it(src(), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << QDir(src()).relativeFilePath(it.next());
        // QDirIterator promises no order; sorting gives the same report on every machine.
        out.sort();
        return out;
    }

    static QString folderOf(const QString &path)
    {
        // "platform/a/b.h" gives "platform". A file directly under src/ gives an empty string,
        // which belongs to no folder.
        const qsizetype slash = path.indexOf(QLatin1Char('/'));
        return slash < 0 ? QString() : path.left(slash);
    }

    static QStringList lines(const QString &relative)
    {
        QFile f(src() + relative);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    }

    static QList<Include> includes()
    {
        // Only the quoted form is matched, so headers in angle brackets stay out. Targets without
        // a slash are dropped below, as they name no folder to compare.
        static const QRegularExpression re(QStringLiteral("^\\s*#\\s*include\\s+\"([^\"]+)\""));
        QList<Include> out;
        for (const QString &file : sources()) {
            const QStringList text = lines(file);
            for (int i = 0; i < text.size(); ++i)
                if (const auto m = re.match(text[i]); m.hasMatch() && m.captured(1).contains(QLatin1Char('/')))
                    out << Include{file, m.captured(1), i + 1};
        }
        return out;
    }

private slots:
    void baseFoldersKnowNoForm()
    {
        // A folder in neither list is not bound by this rule.
        const QStringList base{"i18n", "components", "platform", "settings"};
        const QStringList forms{"app", "document", "browser", "search"};
        QStringList wrong;
        for (const Include &inc : includes())
            if (base.contains(folderOf(inc.file)) && forms.contains(folderOf(inc.target)))
                wrong << QStringLiteral("%1:%2 includes %3").arg(inc.file).arg(inc.line).arg(inc.target);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    void noTwoFoldersIncludeEachOther()
    {
        QMultiHash<QString, QString> uses;   // folder -> folder it includes, with where
        // The key has a direction, from includer to included. A later include between the same two
        // folders replaces the earlier one, so one place is reported for each direction.
        QHash<QPair<QString, QString>, QString> where;
        for (const Include &inc : includes()) {
            const QString from = folderOf(inc.file), to = folderOf(inc.target);
            if (from.isEmpty() || to.isEmpty() || from == to)
                continue;
            where.insert({from, to}, QStringLiteral("%1:%2").arg(inc.file).arg(inc.line));
        }
        QStringList circles;
        for (auto it = where.cbegin(); it != where.cend(); ++it) {
            const auto back = qMakePair(it.key().second, it.key().first);
            // A circle is in the hash twice, once for each direction. Keeping the one whose
            // smaller name comes first reports app and settings once, as "app <-> settings".
            if (it.key().first < it.key().second && where.contains(back))
                circles << QStringLiteral("%1 <-> %2 (%3, %4)").arg(it.key().first, it.key().second, it.value(), where.value(back));
        }
        QVERIFY2(circles.isEmpty(), qPrintable(circles.join(QLatin1Char('\n'))));
    }

    void modalDialogsOnlyThroughTheSeam()
    {
        // The second part finds exec() called on any object, so a dialog class that is not in the
        // list is noticed when it is run.
        static const QRegularExpression dialogs(
            QStringLiteral("\\b(QMessageBox|QFileDialog|QColorDialog|QFontDialog|QPrintDialog|QPageSetupDialog|QInputDialog)\\b"
                           "|(\\.|->)exec\\s*\\("));
        QStringList wrong;
        for (const QString &file : sources()) {
            // platform/ holds the seam itself, and main.cpp is where a Qt program usually calls
            // exec() for its event loop.
            if (folderOf(file) == QLatin1String("platform") || file == QLatin1String("main.cpp"))
                continue;
            const QStringList text = lines(file);
            for (int i = 0; i < text.size(); ++i) {
                // Cut at the first //, so that a dialog named in a comment does not count.
                const QString code = text[i].section(QStringLiteral("//"), 0, 0);
                if (dialogs.match(code).hasMatch())
                    wrong << QStringLiteral("%1:%2: %3").arg(file).arg(i + 1).arg(text[i].trimmed());
            }
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }
};

// Only files are read, so no window system is needed.
QTEST_GUILESS_MAIN(tst_layering)
#include "tst_layering.moc"
