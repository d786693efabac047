// Saves and opens under real faults: a full disk, files of several links, of other owners
// and groups, in folders the saver may not write, names at the system's limit, a file
// changed behind the program's back, files that never end.
#include "FrameFixture.h"
#include "ScriptedAnswerer.h"

#include "components/RichTextControl.h"
#include "document/FileCommands.h"
#include "platform/IndexedStatusBar.h"
#include "platform/IndexedToolBar.h"
#include "platform/StatusBarPanel.h"
#include "platform/SafeFile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Set in main(), before any thread exists: whether this process has a mount namespace of
// its own in which it may mount a small tmpfs, and why not.
bool g_canMount = false;
QString g_whyNoMount;

bool writeProcFile(const char *name, const QByteArray &text)
{
    const int fd = ::open(name, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return ok;
}

// Root gets a mount namespace of its own, so the tmpfs goes away with the process; an
// ordinary user gets one inside a user namespace of its own, where it may mount too.
void enterOwnMountNamespace()
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid == 0) {
        if (::unshare(CLONE_NEWNS) != 0) {
            g_canMount = true; // mounts are visible outside then, and removed at the end
            return;
        }
    } else {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            g_whyNoMount =
                QStringLiteral("not root, and no user namespace: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        writeProcFile("/proc/self/setgroups", "deny");
        if (!writeProcFile("/proc/self/uid_map", QByteArray::number(uid) + ' ' + QByteArray::number(uid) + " 1")
            || !writeProcFile("/proc/self/gid_map", QByteArray::number(gid) + ' ' + QByteArray::number(gid) + " 1")) {
            g_whyNoMount = QStringLiteral("the user namespace could not map this user");
            return;
        }
    }
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        g_whyNoMount =
            QStringLiteral("mounts cannot be made private: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    g_canMount = true;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

struct stat statOf(const QString &path)
{
    struct stat st { };
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

// Runs body in a child process as user 65534 with the given groups; true when it returned
// true there.
bool asOrdinaryUser(const std::function<bool()> &body, std::vector<gid_t> groups = {})
{
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            _exit(3);
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A save in a child process through the real save path, whose writer hands the new
// contents to the file in pieces of 64 KiB (each goes straight to the file) and, once
// stopAt bytes are written, waits there to be killed. The child's id once it waits, or -1.
pid_t startSaveThatStops(const QString &file, const QByteArray &contents, qint64 stopAt, bool asOrdinaryUser)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        ::close(ready[0]);
        if (asOrdinaryUser && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            _exit(3);
        platform::writeFileSafely(file, [&](QIODevice *device) {
            for (qint64 at = 0;; at += 64 * 1024) {
                if (at >= qMin(stopAt, contents.size())) {
                    (void)!::write(ready[1], "s", 1);
                    for (;;)
                        ::pause();
                }
                const qint64 n = qMin<qint64>(64 * 1024, contents.size() - at);
                if (device->write(contents.constData() + at, n) != n)
                    return false;
            }
        });
        _exit(4); // the save ended without stopping
    }
    ::close(ready[1]);
    char c = 0;
    const bool stopped = ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    if (!stopped) {
        ::waitpid(child, nullptr, 0);
        return -1;
    }
    return child;
}

void killNow(pid_t child)
{
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

// Lines of text of about the size asked for.
QByteArray linesOf(const char *format, qint64 size)
{
    QByteArray text;
    for (int i = 0; text.size() < size; ++i)
        text += QByteArray(format).replace("%", QByteArray::number(i).rightJustified(6, '0')) + '\n';
    return text;
}

// The hidden temporary files of new contents in the folder, sorted.
QStringList temporariesIn(const QString &folder)
{
    QStringList names = QDir(folder).entryList({".quillane-????????"}, QDir::Files | QDir::Hidden);
    names.sort();
    return names;
}

// Kills the stopped save when the test leaves, however it leaves.
struct StoppedSave {
    pid_t pid;
    ~StoppedSave() { kill(); }
    void kill()
    {
        if (pid > 0)
            killNow(pid);
        pid = -1;
    }
};

// The message of a save that failed for the reason.
QString saveFailure(const QString &file, const QString &reason)
{
    return "The document could not be saved to the file \"" + file + "\".\n\n" + reason;
}

// Gives the window new text, modified.
void typeText(frmNotePad *w, const QString &text)
{
    w->Text1->setText(text);
    DocumentStates[w->tag().toInt()].Modified = VbTrue;
}

// The window's plain-text save, as the French Save does it.
bool saveText(frmNotePad *w, const QString &path)
{
    ScriptedAnswerer answers;
    answers.queueButton(platform::MsgAnswer::Ok);
    const bool saved = SaveTextFile(w, path);
    answers.clear();
    return saved;
}

} // namespace

class tst_savefaults : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_disk; // the small tmpfs, while mounted

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Mounts a tmpfs of 256 KiB.
    void mountSmallDisk()
    {
        if (!g_canMount)
            QSKIP(qPrintable(QStringLiteral("no tmpfs can be mounted here (%1)").arg(g_whyNoMount)));
        m_disk = path("disk");
        QVERIFY(QDir().mkpath(m_disk));
        if (::mount("tmpfs", QFile::encodeName(m_disk).constData(), "tmpfs", 0, "size=256k") != 0) {
            const int e = errno;
            if (e == EPERM || e == EACCES)
                QSKIP(qPrintable(
                    QStringLiteral("no tmpfs can be mounted here: %1").arg(QString::fromLocal8Bit(std::strerror(e)))));
            QFAIL(std::strerror(e));
        }
    }

    // Fills the disk, leaving `room` bytes free.
    void fill(qint64 room)
    {
        const QString spare = m_disk + "/spare";
        QVERIFY(writeAll(spare, QByteArray(room, 's')));
        QFile filler(m_disk + "/filler");
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray page(4096, 'f');
        while (filler.write(page) == page.size()) { }
        filler.close();
        QVERIFY(QFile::remove(spare));
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void cleanup()
    {
        if (!m_disk.isEmpty()) {
            ::umount2(QFile::encodeName(m_disk).constData(), MNT_DETACH);
            m_disk.clear();
        }
        SetLargestOpenableFile(0);
        for (const QString &f :
            QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot))
            QFileInfo(path(f)).isDir() ? void(QDir(path(f)).removeRecursively()) : void(QFile::remove(path(f)));
    }

    // A save of under 16 KiB on a full disk: every save path keeps the old file byte for byte,
    // tells the system's reason, and keeps the window and its changes.
    void fullDiskKeepsTheOldFile_data()
    {
        QTest::addColumn<QString>("command"); // a menu item, "toolbar" or "prompt"
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("room"); // bytes left free on the disk
        QTest::addColumn<bool>("linked"); // a second hard link: the save is made in place
        QTest::addColumn<int>("lines");   // 0: one line of 12000 characters
        QTest::newRow("text, no room") << "mnuSauver"
                                       << "doc.txt" << qint64(0) << false << 0;
        QTest::newRow("text, some room") << "mnuSauver"
                                         << "doc.txt" << qint64(8192) << false << 0;
        // Long enough to be encoded in parts by several threads at once.
        QTest::newRow("long text, some room") << "mnuSauver"
                                              << "doc.txt" << qint64(8192) << false << 25000;
        QTest::newRow("long text in place") << "mnuSauver"
                                            << "doc.txt" << qint64(8192) << true << 25000;
        QTest::newRow("rtf, no room") << "mnuFSave"
                                      << "doc.rtf" << qint64(0) << false << 0;
        QTest::newRow("rtf, some room") << "mnuFSave"
                                        << "doc.rtf" << qint64(8192) << false << 0;
        QTest::newRow("toolbar") << "toolbar"
                                 << "doc.rtf" << qint64(4096) << false << 0;
        QTest::newRow("close prompt") << "prompt"
                                      << "doc.txt" << qint64(4096) << false << 0;
        // No room for the copy aside: nothing is touched. Room for it: the write fails part
        // way and the copy is written back.
        QTest::newRow("in place, no room") << "mnuSauver"
                                           << "doc.txt" << qint64(0) << true << 0;
        QTest::newRow("in place, some room") << "mnuSauver"
                                             << "doc.txt" << qint64(8192) << true << 0;
    }

    void fullDiskKeepsTheOldFile()
    {
        QFETCH(QString, command);
        QFETCH(QString, name);
        QFETCH(qint64, room);
        QFETCH(bool, linked);
        QFETCH(int, lines);
        mountSmallDisk();
        const QString file = m_disk + '/' + name;
        const QByteArray old =
            name.endsWith(".rtf") ? QByteArray("{\\rtf1\\ansi old text\\par}") : QByteArray("old text\r\n");
        QVERIFY(writeAll(file, old));
        const QString link = m_disk + "/link";
        if (linked)
            QVERIFY(::link(QFile::encodeName(file).constData(), QFile::encodeName(link).constData()) == 0);
        fill(room);

        FrameFixture f;
        ScriptedAnswerer answers;
        OpenDocumentFile(*f.frame, file);
        frmNotePad *w = f.active();
        QCOMPARE(w->caption(), file.toUpper());
        const QString text = lines == 0 ? QString(12000, QLatin1Char('n'))
                                        : (QString(98, QLatin1Char('n')) + QStringLiteral("\r\n")).repeated(lines);
        typeText(w, text);

        if (command == "prompt")
            answers.queueButton(platform::MsgAnswer::Yes);
        answers.queueButton(platform::MsgAnswer::Ok);
        if (command == "toolbar")
            f.frame->Toolbar1->click(5);
        else if (command == "prompt")
            w->close();
        else {
            f.showMenusOf(command, w);
            f.trigger(command, w);
        }
        FrameFixture::settle();

        QCOMPARE(readAll(file), old);
        const platform::ModalQuestion told = answers.lastQuestion();
        QCOMPARE(told.text, saveFailure(file, "No space left on device"));
        QCOMPARE(told.style, 48);
        QCOMPARE(told.title, QString("Quillane"));
        QVERIFY(Documents[1]);
        QCOMPARE(f.active(), w);
        QVERIFY(w->Text1->Text() == text);
        QCOMPARE(w->state()->Modified, VbTrue);
        // No temporary file or copy is left on the disk; a link stays a link.
        QStringList left{name, "filler"};
        if (linked) {
            left << "link";
            QCOMPARE(int(statOf(file).st_nlink), 2);
            QCOMPARE(readAll(link), old);
        }
        left.sort();
        QCOMPARE(QDir(m_disk).entryList(QDir::Files | QDir::Hidden), left);
    }

    // Names up to the system's limit save (the temporary name beside them is short, and
    // made relative to the folder, so a path near the limit saves too); one beyond it gets
    // the system's reason.
    void longNames_data()
    {
        QTest::addColumn<int>("length");     // of the file's name
        QTest::addColumn<int>("pathLength"); // of the whole path, 0: just inside the test folder
        QTest::addColumn<bool>("existing");
        QTest::addColumn<QString>("failure");
        QTest::newRow("250, new") << 250 << 0 << false << "";
        QTest::newRow("250, existing") << 250 << 0 << true << "";
        QTest::newRow("255, existing") << 255 << 0 << true << "";
        QTest::newRow("256") << 256 << 0 << false << "File name too long";
        QTest::newRow("path of 4095 bytes, short name") << 8 << 4095 << true << "";
    }

    void longNames()
    {
        QFETCH(int, length);
        QFETCH(int, pathLength);
        QFETCH(bool, existing);
        QFETCH(QString, failure);
        QString folder = m_dir.path();
        if (pathLength) {
            // Folders of up to 200 bytes until the path, with the name, has the length asked for.
            while (QFile::encodeName(folder).size() + 1 + length < pathLength) {
                const int room = pathLength - int(QFile::encodeName(folder).size()) - 1 - length - 1;
                folder += '/' + QString(qMin(200, room), QLatin1Char('d'));
            }
            QVERIFY(QDir().mkpath(folder));
        }
        const QString file = folder + '/' + QString(length - 4, QLatin1Char('n')) + ".txt";
        if (pathLength)
            QCOMPARE(int(QFile::encodeName(file).size()), pathLength);
        if (existing)
            QVERIFY(writeAll(file, "old\r\n"));
        FrameFixture f;
        ScriptedAnswerer answers;
        typeText(f.active(), "new");
        if (!failure.isEmpty())
            answers.queueButton(platform::MsgAnswer::Ok);
        QCOMPARE(SaveTextFile(f.active(), file), failure.isEmpty());
        if (failure.isEmpty()) {
            // A new text, saved over a file or not, has LF line ends.
            QCOMPARE(readAll(file), QByteArray("new\n"));
        } else {
            QCOMPARE(answers.lastQuestion().text, saveFailure(file, failure));
        }
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), failure.isEmpty() ? 1 : 0);
    }

    // A save keeps what the file is: its mode, owner, group, links and attributes.
    void keepsModeOwnerAndGroup_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("owner");
        QTest::addColumn<int>("group");
        QTest::addColumn<bool>("byOrdinaryUser"); // saved by user 65534, member of group 100
        QTest::newRow("0444 saved by root") << 0444 << 0 << 0 << false;
        QTest::newRow("0640 of another owner, by root") << 0640 << 65534 << 100 << false;
        QTest::newRow("0664 of group users, by its owner") << 0664 << 65534 << 100 << true;
        QTest::newRow("0664 of group users, by a member") << 0664 << 0 << 100 << true;
        QTest::newRow("0600 of the saver") << 0600 << 65534 << 65534 << true;
    }

    void keepsModeOwnerAndGroup()
    {
        QFETCH(int, mode);
        QFETCH(int, owner);
        QFETCH(int, group);
        QFETCH(bool, byOrdinaryUser);
        if (geteuid() != 0)
            QSKIP("files of other owners and groups need root to make");
        const QString folder = path("shared");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 01777) == 0);
        QVERIFY(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755) == 0);
        const QString file = folder + "/doc.txt";
        QVERIFY(writeAll(file, "old\r\n"));
        QVERIFY(::chown(QFile::encodeName(file).constData(), owner, group) == 0);
        QVERIFY(::chmod(QFile::encodeName(file).constData(), mode) == 0);
        const ino_t inode = statOf(file).st_ino;

        FrameFixture f;
        typeText(f.active(), "new");
        if (byOrdinaryUser)
            QVERIFY(asOrdinaryUser([&] { return saveText(f.active(), file); }, {100}));
        else
            QVERIFY(saveText(f.active(), file));

        QCOMPARE(readAll(file), QByteArray("new\n"));
        const struct stat st = statOf(file);
        QCOMPARE(int(st.st_mode & 07777), mode);
        QCOMPARE(int(st.st_uid), owner);
        QCOMPARE(int(st.st_gid), group);
        if (owner != 0 && byOrdinaryUser)
            QVERIFY(st.st_ino != inode); // its own file: replaced whole, never half-written
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"doc.txt"});
    }

    // Hard links stay links; a file in a folder the saver may not write, with a name of 250
    // bytes, through a symbolic link: each saves in place and leaves no copy behind.
    void writesInPlace_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::newRow("hard link") << "link";
        QTest::newRow("folder not writable") << "folder";
        QTest::newRow("symbolic link") << "symlink";
    }

    void writesInPlace()
    {
        QFETCH(QString, shape);
        const QString folder = path("f");
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + "/doc.txt";
        const QString other = folder + "/other.txt";
        QVERIFY(writeAll(file, "old contents\r\n"));
        QString target = file;
        if (shape == "link")
            QVERIFY(::link(QFile::encodeName(file).constData(), QFile::encodeName(other).constData()) == 0);
        if (shape == "symlink") {
            QVERIFY(QFile::link(file, other));
            target = other;
        }
        const ino_t inode = statOf(file).st_ino;

        FrameFixture f;
        typeText(f.active(), "new");
        if (shape == "folder") {
            if (geteuid() != 0)
                QSKIP("a folder the saver may not write needs root to make here");
            const QString tmp = path("tmp");
            QVERIFY(QDir().mkpath(tmp));
            QVERIFY(::chmod(QFile::encodeName(tmp).constData(), 0777) == 0);
            QVERIFY(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755) == 0);
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
            QVERIFY(::chmod(QFile::encodeName(file).constData(), 0666) == 0);
            qputenv("TMPDIR", QFile::encodeName(tmp));
            QVERIFY(asOrdinaryUser([&] { return saveText(f.active(), file); }));
            qunsetenv("TMPDIR");
            QCOMPARE(QDir(tmp).entryList(QDir::Files | QDir::Hidden), QStringList());
        } else {
            QVERIFY(saveText(f.active(), target));
        }

        QCOMPARE(readAll(file), QByteArray("new\n"));
        const struct stat st = statOf(file);
        if (shape != "symlink")
            QCOMPARE(st.st_ino, inode);
        if (shape == "link") {
            QCOMPARE(int(st.st_nlink), 2);
            QCOMPARE(readAll(other), QByteArray("new\n"));
        }
        if (shape == "symlink")
            QVERIFY(QFileInfo(other).isSymLink());
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), shape == "folder" ? 1 : 2);
    }

    void keepsExtendedAttributes()
    {
        const QString file = path("tagged.txt");
        QVERIFY(writeAll(file, "old\r\n"));
        const QByteArray name = QFile::encodeName(file);
        if (::setxattr(name.constData(), "user.origin", "scanner", 7, 0) != 0)
            QSKIP(qPrintable(
                QStringLiteral("no extended attributes here: %1").arg(QString::fromLocal8Bit(std::strerror(errno)))));
        FrameFixture f;
        typeText(f.active(), "new");
        QVERIFY(saveText(f.active(), file));
        char value[16] = {};
        QCOMPARE(int(::getxattr(name.constData(), "user.origin", value, sizeof value)), 7);
        QCOMPARE(QByteArray(value), QByteArray("scanner"));
        QCOMPARE(readAll(file), QByteArray("new\n"));
    }

    // A copy of the program killed at any point of a save leaves at the name the old file
    // whole or the new one whole; or, writing in place, a copy of the old contents that the
    // next start offers, saying where it is.
    void killedSaveLeavesAWholeFileOrOffersTheOld_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<qint64>("stopAt"); // bytes of the new contents written when killed
        QTest::addColumn<bool>("offered");
        QTest::newRow("replaced, before writing") << "replace" << qint64(0) << false;
        QTest::newRow("replaced, part written") << "replace" << qint64(128 << 10) << false;
        QTest::newRow("replaced, all written, not renamed") << "replace" << qint64(1 << 30) << false;
        QTest::newRow("name of 255 bytes, part written") << "long name" << qint64(64 << 10) << false;
        QTest::newRow("hard link, before writing") << "link" << qint64(0) << false;
        QTest::newRow("hard link, part written") << "link" << qint64(64 << 10) << true;
        QTest::newRow("hard link, all written") << "link" << qint64(1 << 30) << true;
        QTest::newRow("folder not writable, part written") << "folder" << qint64(192 << 10) << true;
    }

    void killedSaveLeavesAWholeFileOrOffersTheOld()
    {
        QFETCH(QString, shape);
        QFETCH(qint64, stopAt);
        QFETCH(bool, offered);
        if (shape == "folder" && geteuid() != 0)
            QSKIP("a folder the saver may not write needs root to make here");
        QTemporaryDir config;
        qputenv("QUILLANE_TEST_CONFIG", "1");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        const QString folder = path("killed");
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + '/' + (shape == "long name" ? QString(251, 'n') + ".txt" : QString("doc.txt"));
        const QByteArray old = linesOf("old line %", 200 << 10);
        const QByteArray mine = linesOf("NEW LINE %", 256 << 10);
        QVERIFY(writeAll(file, old));
        if (shape == "link")
            QVERIFY(::link(QFile::encodeName(file).constData(), QFile::encodeName(folder + "/other").constData()) == 0);
        if (shape == "folder") {
            for (const QString &p : {m_dir.path(), folder})
                QVERIFY(::chmod(QFile::encodeName(p).constData(), 0755) == 0);
            QVERIFY(::chmod(QFile::encodeName(file).constData(), 0666) == 0);
            QVERIFY(::chmod(QFile::encodeName(config.path()).constData(), 0777) == 0);
        }

        StoppedSave child{startSaveThatStops(file, mine, stopAt, shape == "folder")};
        QVERIFY(child.pid > 0);
        child.kill();
        const QByteArray after = readAll(file);
        if (!offered)
            QVERIFY(after == old || after == mine);

        // The next start.
        const auto nextStart = [&]() -> QString {
            FrameFixture f;
            ScriptedAnswerer answers;
            if (offered)
                answers.queueButton(platform::MsgAnswer::Yes);
            // The offer comes once the frame is up: after the events the start posted.
            FrameFixture::settle();
            if (offered)
                (void)QTest::qWaitFor([&] { return !answers.questions().isEmpty(); }, 5000);
            if (answers.questions().size() != (offered ? 1 : 0))
                return QString("%1 questions").arg(answers.questions().size());
            if (offered) {
                const platform::ModalQuestion q = answers.lastQuestion();
                const QString copy = q.text.section("kept whole in \"", 1).section('"', 0, 0);
                if (q.style != (platform::MsgStyle::YesNo | platform::MsgStyle::Exclamation)
                    || !q.text.contains('"' + file + '"') || readAll(copy) != old)
                    return q.text;
                if (shape == "folder" && !copy.startsWith(config.path())) // not in a temporary folder
                    return "copy in " + copy;
                // Yes opens the old contents.
                if (f.active()->filePath != copy || !f.active()->Text1->Text().startsWith("old line 000000"))
                    return "opened " + f.active()->filePath;
            }
            if (!platform::unfinishedSaves().isEmpty())
                return "asked again";
            return QString();
        };
        const QString failure = nextStart();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        if (shape == "link")
            QCOMPARE(statOf(file).st_ino, statOf(folder + "/other").st_ino);
        // Nothing of the save is left but, when offered, the old contents.
        QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        left.removeAll(QFileInfo(file).fileName());
        left.removeAll("other");
        for (const QString &name : std::as_const(left))
            QVERIFY2(
                name.startsWith(".quillane-") && (offered || temporariesIn(folder).contains(name)), qPrintable(name));
        qunsetenv("QUILLANE_TEST_CONFIG");
    }

    // A later save in the folder removes what stopped saves left (named as ours, owned by
    // this user), never what a running save still writes nor another user's file.
    void laterSaveRemovesLeftTemporaries()
    {
        const QString folder = path("left");
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        const QByteArray mine = linesOf("NEW LINE %", 256 << 10);
        QVERIFY(writeAll(folder + "/a.txt", "old a\n"));
        QVERIFY(writeAll(folder + "/b.txt", "old b\n"));
        StoppedSave running{startSaveThatStops(folder + "/b.txt", mine, 64 << 10, false)};
        QVERIFY(running.pid > 0);
        const QStringList writing = temporariesIn(folder);
        QCOMPARE(writing.size(), 1);
        // This save starts while the other one writes, and leaves its file alone.
        StoppedSave killed{startSaveThatStops(folder + "/a.txt", mine, 64 << 10, false)};
        QVERIFY(killed.pid > 0);
        killed.kill();
        QStringList stale = temporariesIn(folder);
        stale.removeAll(writing.first());
        QCOMPARE(stale.size(), 1);
        QVERIFY(QFileInfo(folder + '/' + stale.first()).size() > 0);
        QVERIFY(writeAll(folder + "/.quillane-Other123", "another user's"));
        QVERIFY(::chown(QFile::encodeName(folder + "/.quillane-Other123").constData(), 65534, 65534) == 0);
        QVERIFY(writeAll(folder + "/.quillane-notes.txt", "not ours"));

        FrameFixture f;
        typeText(f.active(), "c");
        QVERIFY(saveText(f.active(), folder + "/c.txt"));
        QStringList expected{writing.first(), ".quillane-Other123"};
        expected.sort();
        QCOMPARE(temporariesIn(folder), expected);
        QVERIFY(QFile::exists(folder + "/.quillane-notes.txt"));

        // Once that save is stopped too, the next one removes its file.
        running.kill();
        typeText(f.active(), "c again");
        QVERIFY(saveText(f.active(), folder + "/c.txt"));
        QCOMPARE(temporariesIn(folder), QStringList{".quillane-Other123"});
        QCOMPARE(readAll(folder + "/b.txt"), QByteArray("old b\n"));
    }

    // A file the user may not write says so when it opens; Save then names the file, the
    // reason and the way out. A file of the kernel's interface gives a true reason.
    void readOnlyFilesSaySo()
    {
        const QString folder = path("ro");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
        const QString file = folder + "/locked.txt";
        QVERIFY(writeAll(file, "theirs\r\n"));
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0444) == 0);
        const QString hint = "\n\nThe file cannot be written here. To keep your changes, use Save As to save the "
                             "document under another name or in another folder.";
        FrameFixture f;
        const auto openAndSave = [&] {
            ScriptedAnswerer answers;
            OpenDocumentFile(*f.frame, file);
            const QString status = f.frame->StatusBar1->panelText(f.frame->StatusPanel);
            if (f.frame->StatusBar1->panel(f.frame->StatusPanel)->isHidden())
                return false;
            if (status != file + " is read-only: use Save As to keep your changes.") {
                qWarning() << "status:" << status;
                return false;
            }
            typeText(f.active(), "mine");
            answers.queueButton(platform::MsgAnswer::Ok);
            f.showMenusOf("mnuSauver", f.active());
            f.trigger("mnuSauver", f.active());
            if (answers.lastQuestion().text != saveFailure(file, "Permission denied") + hint) {
                qWarning() << "message:" << answers.lastQuestion().text;
                return false;
            }
            if (readAll(file) != "theirs\r\n" || f.active()->state()->Modified != VbTrue)
                return false;
            // Save As to a folder of the user's own keeps the changes; the note goes.
            const QString copy = QDir::tempPath() + "/quillane-ro-copy.txt";
            QFile::remove(copy);
            answers.queueFile(copy, 1);
            f.trigger("mnuSauverSous", f.active());
            const bool saved =
                readAll(copy).startsWith("mine") && f.frame->StatusBar1->panelText(f.frame->StatusPanel).isEmpty();
            QFile::remove(copy);
            return saved;
        };
        if (geteuid() == 0)
            QVERIFY(asOrdinaryUser(openAndSave));
        else
            QVERIFY(openAndSave());

        ScriptedAnswerer answers;
        typeText(f.active(), "mine");
        answers.queueButton(platform::MsgAnswer::Ok);
        QVERIFY(!SaveTextFile(f.active(), "/proc/version"));
        QCOMPARE(answers.lastQuestion().text,
            saveFailure(
                "/proc/version", "It is a file of the running system (in /proc or /sys), which cannot hold a document.")
                + hint);
    }

    // Another program changed the file after it was opened: every save over it asks first.
    void changedOnDiskAsks_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("change"); // "same size" keeps size and time: the hash tells
        QTest::addColumn<int>("answer");     // 0: no question expected
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("text, longer, cancel")
            << "mnuSauver"
            << "longer" << int(platform::MsgAnswer::Cancel) << QByteArray("theirs, longer\r\n");
        QTest::newRow("text, longer, overwrite") << "mnuSauver"
                                                 << "longer" << int(platform::MsgAnswer::Ok) << QByteArray("mine\r\n");
        QTest::newRow("text, same size and time")
            << "mnuSauver"
            << "same size" << int(platform::MsgAnswer::Cancel) << QByteArray("OLD\r\n");
        // Over a mebibyte, one byte in the middle changed: "after" is that file.
        QTest::newRow("3 MiB, same size and time")
            << "mnuSauver"
            << "same size, big" << int(platform::MsgAnswer::Cancel) << QByteArray();
        QTest::newRow("rtf, cancel") << "mnuFSave"
                                     << "longer" << int(platform::MsgAnswer::Cancel)
                                     << QByteArray("theirs, longer\r\n");
        QTest::newRow("prompt, cancel") << "prompt"
                                        << "longer" << int(platform::MsgAnswer::Cancel)
                                        << QByteArray("theirs, longer\r\n");
        QTest::newRow("deleted: made again") << "mnuSauver"
                                             << "deleted" << 0 << QByteArray("mine\r\n");
        QTest::newRow("unchanged") << "mnuSauver"
                                   << "none" << 0 << QByteArray("mine\r\n");
    }

    void changedOnDiskAsks()
    {
        QFETCH(QString, command);
        QFETCH(QString, change);
        QFETCH(int, answer);
        QFETCH(QByteArray, after);
        const QString file = path("doc.txt");
        const bool big = change.endsWith("big");
        QVERIFY(writeAll(file, big ? linesOf("old line %\r", 3 << 20) : QByteArray("old\r\n")));
        FrameFixture f;
        ScriptedAnswerer answers;
        OpenDocumentFile(*f.frame, file);
        frmNotePad *w = f.active();
        // A file over a mebibyte is read from the event loop: it takes typing once it is in.
        QTRY_VERIFY_WITH_TIMEOUT(!w->Text1->isLoading(), 30000);
        typeText(w, "mine");

        const QByteArray name = QFile::encodeName(file);
        const struct stat before = statOf(file);
        if (change == "longer") {
            QVERIFY(writeAll(file, "theirs, longer\r\n"));
        } else if (change.startsWith("same size")) {
            if (big) {
                after = readAll(file);
                after[after.size() / 2] = 'X';
            }
            QVERIFY(writeAll(file, big ? after : QByteArray("OLD\r\n")));
            const struct timespec times[2] = {before.st_atim, before.st_mtim};
            QVERIFY(::utimensat(AT_FDCWD, name.constData(), times, 0) == 0);
        } else if (change == "deleted") {
            QVERIFY(QFile::remove(file));
        }

        if (command == "prompt")
            answers.queueButton(platform::MsgAnswer::Yes);
        if (answer)
            answers.queueButton(answer);
        if (command == "prompt")
            w->close();
        else {
            f.showMenusOf(command, w);
            f.trigger(command, w);
        }
        FrameFixture::settle();

        if (answer) {
            const platform::ModalQuestion q = answers.lastQuestion();
            QCOMPARE(q.text,
                "The file " + file
                    + " has been changed by another program since it was opened or "
                      "saved.\n\nDo you want to overwrite it?");
            QCOMPARE(q.style, platform::MsgStyle::OkCancel | platform::MsgStyle::Exclamation);
        }
        QCOMPARE(readAll(file), after);
        const bool kept = answer == platform::MsgAnswer::Cancel;
        if (kept) {
            QVERIFY(Documents[1]);
            QCOMPARE(w->state()->Modified, VbTrue);
        }
    }

    // The size limit holds while the file is read: a file that says it is empty but never
    // ends, and one larger than the limit, are refused, and no window is left.
    void filesBeyondTheLimit_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("endless, reported empty") << "/proc/self/pagemap";
        QTest::newRow("larger than the limit") << "big.txt";
    }

    void filesBeyondTheLimit()
    {
        QFETCH(QString, file);
        if (!file.startsWith('/')) {
            file = path(file);
            QFile big(file);
            QVERIFY(big.open(QIODevice::WriteOnly));
            QVERIFY(big.resize((1 << 20) + 1));
        }
        if (::access(QFile::encodeName(file).constData(), R_OK) != 0)
            QSKIP(qPrintable(file + " cannot be read here"));
        SetLargestOpenableFile(1 << 20);
        FrameFixture f;
        ScriptedAnswerer answers;
        answers.queueButton(platform::MsgAnswer::Ok);
        OpenDocumentFile(*f.frame, file);
        QCOMPARE(answers.lastQuestion().text, "The file " + file + " is too large to open (more than 1 MB).");
        QCOMPARE(DocumentsUpperBound(), 1);
        QCOMPARE(f.frame->documentWindows().size(), 1);
    }

    // A file big enough to be read by several threads at once comes back byte for byte, and
    // still holds to the limit.
    void bigFileReadsWhole()
    {
        QByteArray bytes((40 << 20) + 12345, Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 7 + i / 4093) & 0xFF);
        const QString file = path("big.bin");
        QVERIFY(writeAll(file, bytes));
        const platform::FileContents contents = platform::readRegularFile(file, bytes.size());
        QVERIFY(contents.ok());
        QCOMPARE(contents.size, bytes.size());
        QCOMPARE(contents.stamp.size, bytes.size());
        QVERIFY(contents.bytes == bytes);
        QVERIFY(platform::readRegularFile(file, bytes.size() - 1).tooLarge);
    }
};

int main(int argc, char **argv)
{
    enterOwnMountNamespace();
    QApplication app(argc, argv);
    tst_savefaults test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_savefaults.moc"
