#include "document/FileCommands.h"
#include "settings/SettingsArea.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <thread>
#include <utility>

#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

namespace {
const QString kApp = QStringLiteral("Vorpane");
const QString kSection = QStringLiteral("Recent Files");
} // namespace

class tst_settingsarea : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // Replacing the pointer gives each run an empty folder, and the variable must be set
        // before the first settings call of the test, since iniFile() expects the file below this
        // folder.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->path()));
    }
    // Destroying the QTemporaryDir deletes the folder with everything the test left in it.
    void cleanup() { m_dir.reset(); }

    void missingKeyReadsDefault_data()
    {
        QTest::addColumn<QString>("existing"); // INI text already on disk, or none
        QTest::addColumn<QString>("defaultValue");
        QTest::newRow("no file") << QString() << QString();
        QTest::newRow("no file, own default") << QString() << QStringLiteral("fallback");
        QTest::newRow("other section") << QStringLiteral("[Other]\nRecentFile1=x\n") << QStringLiteral("fallback");
        QTest::newRow("section without the key")
            << QStringLiteral("[Recent%20Files]\nRecentFile2=x\n") << QStringLiteral("fallback");
        QTest::newRow("key of another letter case") << QStringLiteral("[Recent%20Files]\nrecentfile1=x\n") << QString();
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
        // QCOMPARE treats a null and an empty QString as equal, so this row passes if the value
        // comes back as either.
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

        const QStringList expected{
            QStringLiteral("/f1"), QStringLiteral("/new"), QStringLiteral("/f3"), QStringLiteral("/f4")};
        for (int i = 1; i <= 4; ++i)
            QCOMPARE(GetSetting(kApp, kSection, QStringLiteral("RecentFile%1").arg(i)), expected[i - 1]);
        QCOMPARE(GetSetting(kApp, QStringLiteral("Other"), QStringLiteral("RecentFile2")), QStringLiteral("elsewhere"));
        // Another application keeps its own file.
        QCOMPARE(GetSetting(QStringLiteral("Elsewhere"), kSection, QStringLiteral("RecentFile1"), QStringLiteral("d")),
            QStringLiteral("d"));
    }

    // A copy of the program killed between making the lock file and filling it leaves it
    // empty: the next update goes ahead at once. An empty lock a running copy holds is
    // waited for.
    void emptyLockFiles_data()
    {
        QTest::addColumn<bool>("holderRuns");
        QTest::addColumn<bool>("holderLocks"); // false: stopped before it locks the file
        QTest::newRow("its copy was killed") << false << true;
        QTest::newRow("its copy still runs") << true << true;
        QTest::newRow("its copy runs, not yet locked") << true << false;
    }

    void emptyLockFiles()
    {
        QFETCH(bool, holderRuns);
        QFETCH(bool, holderLocks);
        QVERIFY(QDir().mkpath(m_dir->path() + QStringLiteral("/Vorpane")));
        const QByteArray lock = QFile::encodeName(iniFile() + QStringLiteral(".lock"));
        // The copy makes and locks the file as QLockFile does, and stops before writing.
        int ready[2];
        QVERIFY(::pipe(ready) == 0);
        const pid_t holder = fork();
        if (holder == 0) {
            const int fd = ::open(lock.constData(), O_RDWR | O_CREAT | O_EXCL, 0644);
            if (fd < 0 || (holderLocks && ::flock(fd, LOCK_EX | LOCK_NB) != 0))
                _exit(1);
            (void)!::write(ready[1], "s", 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char c = 0;
        QCOMPARE(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        bool holding = true;
        auto stopHolder = [holder, &holding] {
            if (std::exchange(holding, false)) {
                ::kill(holder, SIGKILL);
                ::waitpid(holder, nullptr, 0);
            }
        };
        const auto stopAtTheEnd = qScopeGuard(stopHolder);
        if (!holderRuns)
            stopHolder();

        bool saved = false;
        std::thread update(
            [&] { saved = SaveSetting(kApp, kSection, QStringLiteral("RecentFile1"), QStringLiteral("/a.rtf")); });
        if (holderRuns) {
            QTest::qWait(300);
            QVERIFY(QFileInfo::exists(QFile::decodeName(lock))); // not taken from the running copy
            QCOMPARE(GetSetting(kApp, kSection, QStringLiteral("RecentFile1")), QString());
            stopHolder();
        }
        update.join();
        QVERIFY(saved);
        QCOMPARE(GetSetting(kApp, kSection, QStringLiteral("RecentFile1")), QStringLiteral("/a.rtf"));
    }

    void unwritableLocationFailsQuietly()
    {
        // The application's folder is taken by a file.
        QFile blocker(m_dir->path() + QStringLiteral("/Vorpane"));
        // Opening for writing creates the file. A folder of that name can then not be made, even
        // by root, whom mere permission bits would not stop.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!SaveSetting(kApp, kSection, QStringLiteral("RecentFile1"), QStringLiteral("/a")));
        QCOMPARE(GetSetting(kApp, kSection, QStringLiteral("RecentFile1"), QStringLiteral("d")), QStringLiteral("d"));
    }

    // The file lists the user's file names: only its owner may read it.
    void fileIsTheOwnersOnly()
    {
        QVERIFY(SaveSetting(kApp, kSection, QStringLiteral("RecentFile1"), QStringLiteral("/home/ann/secret.rtf")));
        struct stat st { };
        QCOMPARE(::stat(QFile::encodeName(iniFile()).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), 0600);
    }

    // A byte that is not UTF-8 stays in the file as it was, where its line is not written
    // and where the recent list moves its name down.
    void bytesThatAreNotUtf8AreKept()
    {
        QVERIFY(QDir().mkpath(m_dir->path() + QStringLiteral("/Vorpane")));
        // In UTF-8, E9 opens a three-byte sequence, and the "." after it cannot continue one, so
        // the name is invalid as UTF-8. The EF before "v" in the Note line below is invalid for
        // the same reason.
        const QByteArray latin1Name = "/home/ann/caf\xE9.txt";
        QVERIFY(writeFile(iniFile(), "[Other]\nNote=na\xEFve\n\n[Recent%20Files]\nRecentFile1=" + latin1Name + "\n"));
        // The shift puts the new name in RecentFile1 and moves the old one to RecentFile2, so one
        // name is carried to another key while the Note line is not touched.
        ShiftRecentFiles(QStringLiteral("/home/ann/new.txt"));
        const QByteArray bytes = readFile(iniFile());
        // These two checks compare raw bytes, because decoding to QString would replace the
        // invalid byte and hide a change to it.
        QVERIFY2(bytes.contains("Note=na\xEFve\n"), bytes.constData());
        QVERIFY2(bytes.contains("RecentFile2=" + latin1Name + "\n"), bytes.constData());
        QCOMPARE(GetSetting(kApp, kSection, QStringLiteral("RecentFile1")), QStringLiteral("/home/ann/new.txt"));
    }

    // Two running copies record 500 names each at once: every shift is one locked step, so
    // the list never holds a name twice and ends with four different names.
    void twoCopiesRecordAtOnce()
    {
        constexpr int perWriter = 500;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Both writers get this test's folder, so they work on the same INI file.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->path());
        QProcess writers[2];
        const QString prefixes[2] = {QStringLiteral("/a/"), QStringLiteral("/b/")};
        for (int w = 0; w < 2; ++w) {
            writers[w].setProcessEnvironment(env);
            writers[w].start(QStringLiteral(RECENT_WRITER_PATH), {prefixes[w], QString::number(perWriter)});
        }
        // Both processes are started before either is waited for, and each must report "ready"
        // before any "go" is sent. Otherwise the first could be done before the second has
        // started, and the two would not overlap.
        for (QProcess &p : writers) {
            QVERIFY(p.waitForStarted());
            QVERIFY(p.waitForReadyRead(20000));
            QCOMPARE(p.readLine(), QByteArray("ready\n"));
        }
        for (QProcess &p : writers)
            p.write("go\n");
        // QProcess buffers what is written, and no event loop runs here, so these waits are what
        // pushes "go" out to the writers.
        for (QProcess &p : writers)
            QVERIFY(p.waitForBytesWritten(20000));
        for (QProcess &p : writers) {
            QVERIFY(p.waitForFinished(120000));
            QCOMPARE(p.exitStatus(), QProcess::NormalExit);
            QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        }
        QSet<QString> names;
        for (int k = 1; k <= 4; ++k)
            names.insert(GetSetting(kApp, kSection, QStringLiteral("RecentFile%1").arg(k)));
        // The set drops repeats: slots holding /b/500, /a/500, /b/500 and /b/499 would leave three
        // names and fail.
        QCOMPARE(names.size(), 4);
        // A single empty slot would still count as one of four different names, so it is ruled out
        // separately.
        QVERIFY(!names.contains(QString()));
    }

private:
    static QByteArray readFile(const QString &path)
    {
        QFile f(path);
        // An unreadable file gives an empty array, which then fails the caller's contains()
        // checks.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static bool writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
    // The expected path is spelled out here on its own, so that SettingsFilePath() can be tested
    // against it.
    QString iniFile() const { return m_dir->path() + QStringLiteral("/Vorpane/Vorpane.ini"); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

// The Q_OBJECT class is defined in this source file, so its moc output has to be included below
// it.
QTEST_MAIN(tst_settingsarea)
#include "tst_settingsarea.moc"
