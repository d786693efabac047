#include "LayeringCheck.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The source tree keeps its shape: folders depend one way, and every modal dialog goes
// through the one seam under platform/. The check itself is tried on copies of the tree
// broken on purpose, so that a check that passes everything is caught.
class tst_layering : public QObject {
    Q_OBJECT

    static QString src() { return QStringLiteral(QUILLANE_SOURCE_DIR "/src"); }

    static QStringList faults(const QString &root)
    {
        return layering::layerFaults(root) + layering::cycleFaults(root) + layering::dialogFaults(root);
    }

    // A copy of the sources of src/ in a temporary folder.
    static bool copyTree(const QString &to)
    {
        QDirIterator it(
            src(), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString from = it.next();
            const QString target = to + QLatin1Char('/') + QDir(src()).relativeFilePath(from);
            if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(from, target))
                return false;
        }
        return true;
    }

    static bool write(const QString &path, const QByteArray &text, bool append)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        return f.open(append ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate)
            && f.write(text) == text.size();
    }

private slots:
    void foldersIncludeOnlyLowerLayers()
    {
        const QStringList wrong = layering::layerFaults(src());
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    void noIncludeCycles()
    {
        const QStringList wrong = layering::cycleFaults(src());
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    void modalDialogsOnlyThroughTheSeam()
    {
        const QStringList wrong = layering::dialogFaults(src());
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    // Each break is added to a copy of the real tree; the check must name it, and name it
    // at the file and line where it was made.
    void checkFindsBreaks_data()
    {
        QTest::addColumn<QStringList>("files");    // file to append to, relative to src/
        QTest::addColumn<QStringList>("lines");    // the line appended to each
        QTest::addColumn<QStringList>("expected"); // texts the faults must contain

        QTest::newRow("three-folder cycle")
            << QStringList{"components/HtmlViewer.cpp", "settings/IniFile.cpp", "i18n/Language.cpp"}
            << QStringList{"#include \"settings/Registry.h\"", "#include \"i18n/MenuSet.h\"",
                   "#include \"components/RichTextControl.h\""}
            << QStringList{"include cycle: components -> settings", "settings -> i18n", "i18n -> components",
                   "components/HtmlViewer.cpp:"};
        QTest::newRow("parent-folder include of a form")
            << QStringList{"platform/Icons.cpp"} << QStringList{"#include \"../app/frmMDI.h\""}
            << QStringList{"platform/Icons.cpp:", "includes app/frmMDI.h: platform sits below app"};
        QTest::newRow("dialog after a URL on one line")
            << QStringList{"document/Mail.cpp"}
            << QStringList{"static const char *home = \"http://\"; static void ask() { "
                           "QMessageBox::information(nullptr, {}, {}); }"}
            << QStringList{"document/Mail.cpp:", "QMessageBox::information"};
        QTest::newRow("progress dialog") << QStringList{"search/Search.cpp"}
                                         << QStringList{"static void wait() { QProgressDialog d; }"}
                                         << QStringList{"search/Search.cpp:", "QProgressDialog d;"};
        QTest::newRow("dialog after a block comment closes")
            << QStringList{"browser/Downloads.cpp"}
            << QStringList{"/* a note */ static void f() { QFileDialog::getOpenFileName(); }"}
            << QStringList{"browser/Downloads.cpp:", "QFileDialog::getOpenFileName"};
        QTest::newRow("folder outside the order")
            << QStringList{"spelling/Speller.cpp"} << QStringList{"#include \"platform/Modal.h\""}
            << QStringList{"spelling/Speller.cpp:", "folder spelling is not in the layer order"};
        QTest::newRow("include leaving the tree")
            << QStringList{"document/Printing.cpp"} << QStringList{"#include \"../../tests/support/FrameFixture.h\""}
            << QStringList{"document/Printing.cpp:", "outside the source tree"};
    }

    void checkFindsBreaks()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(copyTree(dir.path()));
        QVERIFY2(faults(dir.path()).isEmpty(), "the unbroken copy already fails");
        for (int i = 0; i < files.size(); ++i)
            QVERIFY(write(dir.filePath(files[i]), "\n" + lines[i].toUtf8() + "\n", true));
        const QString found = faults(dir.path()).join(QLatin1Char('\n'));
        for (const QString &text : expected)
            QVERIFY2(found.contains(text), qPrintable(QStringLiteral("missing \"%1\" in:\n%2").arg(text, found)));
    }

    // What only looks like a break is none: a dialog named inside a comment or a string, an
    // include inside a block comment, and text after a digit separator or a raw string.
    void checkIgnoresLookAlikes()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(write(dir.filePath("platform/Base.h"), "#pragma once\n", false));
        QVERIFY(write(dir.filePath("app/Top.h"), "#pragma once\n", false));
        QVERIFY(write(dir.filePath("document/Doc.cpp"),
            "#include \"../platform/Base.h\"\n"
            "/* #include \"app/Top.h\"\n"
            "   QMessageBox::warning() */\n"
            "// QFileDialog d; d.exec();\n"
            "const char *a = \"QMessageBox // not a comment\"; int big = 1'000'000;\n"
            "const char *b = R\"(QInputDialog \" // )\"; char q = '\"';\n"
            "const char *c = \"say \\\"QColorDialog\\\"\";\n",
            false));
        const QStringList found = faults(dir.path());
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }
};

// Only files are read, so no window system is needed.
QTEST_GUILESS_MAIN(tst_layering)
#include "tst_layering.moc"
