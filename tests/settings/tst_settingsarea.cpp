#include "settings/SettingsArea.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
const QString kApp = QStringLiteral("Vorpane");
const QString kSection = QStringLiteral("Recent Files");
}

class tst_settingsarea : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->path()));
    }
    void cleanup() { m_dir.reset(); }

    void missingKeyReadsDefault_data()
    {
        QTest::addColumn<QString>("existing");   // INI text already on disk, or none
        QTest::addColumn<QString>("defaultValue");
        QTest::newRow("no file") << QString() << QString();
        QTest::newRow("no file, own default") << QString() << QStringLiteral("fallback");
        QTest::newRow("other section") << QStringLiteral("[Other]\nRecentFile1=x\n") << QStringLiteral("fallback");
        QTest::newRow("section without the key")
            << QStringLiteral("[Recent%20Files]\nRecentFile2=x\n") << QStringLiteral("fallback");
        QTest::newRow("key of another letter case")
            << QStringLiteral("[Recent%20Files]\nrecentfile1=x\n") << QString();
    }
    void missingKeyReadsDefault()
    {
        QFETCH(QString, existing);
        QFETCH(QString, defaultValue);
        if (!existing.isNull()) {
            QVERIFY(QDir().mkpath(m_dir->path() + QStringLiteral("/Vorpane")));
            QFile f(iniFile());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(existing.toUtf8());
        }
        QCOMPARE(GetSetting(kApp, kSection, QStringLiteral("RecentFile1"), defaultValue), defaultValue);
        QCOMPARE(GetSetting(kApp, kSection, QStringLiteral("RecentFile1")), QString());
    }

    void valuesRoundTripAndReachTheDisk_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("path") << QStringLiteral("/home/ann/Documents/Letter to Bob.rtf");
        QTest::newRow("backslashes") << QStringLiteral("C:\\DOCS\\LETTER.RTF");
        QTest::newRow("list and assignment marks") << QStringLiteral("a, b; c = d");
        QTest::newRow("quotes and outer spaces") << QStringLiteral("  \"quoted\" name  ");
        QTest::newRow("non-ASCII") << QStringLiteral("/tmp/Grüße/東京.txt");
        QTest::newRow("looks like a variant") << QStringLiteral("@Variant(abc)");
        QTest::newRow("looks like a number") << QStringLiteral("42");
        QTest::newRow("comment sign") << QStringLiteral("#not a comment;");
        QTest::newRow("empty") << QString();
    }
    void valuesRoundTripAndReachTheDisk()
    {
        QFETCH(QString, value);
        QVERIFY(SaveSetting(kApp, kSection, QStringLiteral("RecentFile1"), value));
        QCOMPARE(SettingsFilePath(kApp), iniFile());
        QVERIFY(QFile::exists(iniFile()));

        // Another reader of the file (another copy of the program) sees it at once.
        QSettings other(iniFile(), QSettings::IniFormat);
        QCOMPARE(other.value(QStringLiteral("Recent Files/RecentFile1")).toString(), value);
        // A stored value wins over the default, even an empty one.
        QCOMPARE(GetSetting(kApp, kSection, QStringLiteral("RecentFile1"), QStringLiteral("fallback")), value);
    }

    void writeReplacesOneKeyAndKeepsTheRest()
    {
        for (int i = 1; i <= 4; ++i)
            QVERIFY(SaveSetting(kApp, kSection, QStringLiteral("RecentFile%1").arg(i), QStringLiteral("/f%1").arg(i)));
        QVERIFY(SaveSetting(kApp, QStringLiteral("Other"), QStringLiteral("RecentFile2"), QStringLiteral("elsewhere")));
        QVERIFY(SaveSetting(kApp, kSection, QStringLiteral("RecentFile2"), QStringLiteral("/new")));

        const QStringList expected{QStringLiteral("/f1"), QStringLiteral("/new"), QStringLiteral("/f3"), QStringLiteral("/f4")};
        for (int i = 1; i <= 4; ++i)
            QCOMPARE(GetSetting(kApp, kSection, QStringLiteral("RecentFile%1").arg(i)), expected[i - 1]);
        QCOMPARE(GetSetting(kApp, QStringLiteral("Other"), QStringLiteral("RecentFile2")), QStringLiteral("elsewhere"));
        // Another application keeps its own file.
        QCOMPARE(GetSetting(QStringLiteral("Elsewhere"), kSection, QStringLiteral("RecentFile1"), QStringLiteral("d")),
                 QStringLiteral("d"));
    }

    void unwritableLocationFailsQuietly()
    {
        // The application's folder is taken by a file.
        QFile blocker(m_dir->path() + QStringLiteral("/Vorpane"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!SaveSetting(kApp, kSection, QStringLiteral("RecentFile1"), QStringLiteral("/a")));
        QCOMPARE(GetSetting(kApp, kSection, QStringLiteral("RecentFile1"), QStringLiteral("d")), QStringLiteral("d"));
    }

private:
    QString iniFile() const { return m_dir->path() + QStringLiteral("/Vorpane/Vorpane.ini"); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_MAIN(tst_settingsarea)
#include "tst_settingsarea.moc"
