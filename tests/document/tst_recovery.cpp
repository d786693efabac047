// Copies of unsaved text, seen from outside: the program (this binary started again as a
// child that builds the real frame) types into windows and is killed with SIGKILL; a new
// start then offers the copies, restores or discards them.
#include "app/frmMDI.h"
#include "components/RichTextControl.h"
#include "document/FileCommands.h"
#include "document/Recovery.h"
#include "document/frmNotePad.h"
#include "platform/Modal.h"
#include "FrameFixture.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

const char ChildVariable[] = "QUILLANE_RECOVERY_CHILD";

QString escaped(QString text)
{
    return text.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('\r'), QLatin1String("\\r"))
        .replace(QLatin1Char('\n'), QLatin1String("\\n"))
        .replace(QLatin1Char('\t'), QLatin1String("\\t"));
}

void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// ---- the child: the program as a person uses it -------------------------------------------

// Answers the start-up question as the test asked and every other message with OK, and
// tells the test about each.
class ChildAnswerer : public platform::ModalHandler {
public:
    platform::ModalAnswer ask(const platform::ModalQuestion &q, QWidget *) override
    {
        say(QStringLiteral("QUESTION\t") + escaped(q.title) + QLatin1Char('\t') + escaped(q.text));
        if (q.style & platform::MsgStyle::YesNo)
            return platform::ModalAnswer::message(
                qgetenv("QUILLANE_RECOVERY_ANSWER") == "yes" ? platform::MsgAnswer::Yes : platform::MsgAnswer::No);
        return platform::ModalAnswer::message(platform::MsgAnswer::Ok);
    }
};

// The text of the runs of a document whose format passes the test.
QString runsWhere(const QTextDocument *doc, bool (*test)(const QTextCharFormat &))
{
    QString out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (test(it.fragment().charFormat()))
                out += it.fragment().text();
    return out;
}

void typeInto(RichTextControl *text, const QString &keys) { QTest::keyClicks(text, keys); }

int runChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillane"));
    QApplication::setOrganizationName(QStringLiteral("Quillane"));
    ChildAnswerer answerer;
    platform::setModalHandler(&answerer);
    frmMDI frame;
    frame.load();
    Recovery recovery(frame);
    recovery.setPauseMs(100);
    recovery.setLongestIntervalMs(1000);
    QObject::connect(&frame, &frmMDI::programEnded, &recovery, &Recovery::finish);
    recovery.start();
    say(QStringLiteral("SESSION\t") + recovery.sessionFolder());
    for (frmNotePad *w : frame.documentWindows()) {
        const QTextDocument *doc = w->Text1->document();
        say(QStringLiteral("WINDOW\t%1\t%2\t%3\t%4\t%5\t%6\t%7")
                .arg(escaped(w->caption()))
                .arg(w->state()->Modified == VbTrue ? 1 : 0)
                .arg(escaped(w->Text1->Text()),
                    escaped(runsWhere(doc, [](const QTextCharFormat &f) { return f.fontWeight() >= QFont::Bold; })),
                    escaped(runsWhere(doc, [](const QTextCharFormat &f) { return f.fontItalic(); })),
                    escaped(w->filePath))
                .arg(w->Text1->SelStart()));
    }

    const QByteArray typing = qgetenv("QUILLANE_RECOVERY_TYPE");
    QList<frmNotePad *> typed;
    if (typing == "two") {
        // The first window: plain and bold text.
        frmNotePad *first = frame.activeDocument();
        RichTextControl *t1 = first->Text1;
        typeInto(t1, QStringLiteral("Plain start "));
        t1->setSelBold(true);
        typeInto(t1, QStringLiteral("bold words"));
        t1->setSelBold(false);
        typeInto(t1, QStringLiteral(" end"));
        // The second: a file opened and changed at its end, in italics.
        OpenDocumentFile(frame, QString::fromLocal8Bit(qgetenv("QUILLANE_RECOVERY_FILE")));
        frmNotePad *second = frame.activeDocument();
        RichTextControl *t2 = second->Text1;
        QTest::keyClick(t2, Qt::Key_End, Qt::ControlModifier);
        t2->setSelItalic(true);
        typeInto(t2, QStringLiteral(" added in italics"));
        typed << first << second;
    } else if (typing == "more") {
        frmNotePad *w = frame.activeDocument();
        QTest::keyClick(w->Text1, Qt::Key_End, Qt::ControlModifier);
        typeInto(w->Text1, QStringLiteral(" more"));
        typed << w;
    }
    // Until every changed window's copy holds its last change (or, when no copy can be
    // written, a few rounds of trying).
    QElapsedTimer waited;
    waited.start();
    auto copied = [&] {
        for (frmNotePad *w : typed)
            if (recovery.copyPathOf(w).isEmpty())
                return false;
        return !recovery.isWriting();
    };
    QObject::connect(
        &recovery, &Recovery::copyWritten, [&](const QString &path) { say(QStringLiteral("COPY\t") + path); });
    while (waited.elapsed() < 1500 && !(copied() && waited.elapsed() > 400))
        QTest::qWait(20);
    say(QStringLiteral("READY"));
    return app.exec(); // until killed
}

// ---- the test: starts, kills and reads the children ----------------------------------------

bool g_canMount = false;
QString g_whyNoMount;

// A mount namespace of this process's own (set up before any thread exists), so that a
// small tmpfs mounted here is seen by the children and goes away with the test.
void enterOwnMountNamespace()
{
    if (::geteuid() != 0) {
        g_whyNoMount = QStringLiteral("not root");
        return;
    }
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        g_whyNoMount = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    g_canMount = true;
}

struct Window {
    QString caption;
    bool modified = false;
    QString text;
    QString bold;
    QString italic;
    QString file;
    int selStart = 0;
};

QString unescaped(const QString &s)
{
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != QLatin1Char('\\') || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const QChar c = s[++i];
        out += c == QLatin1Char('r') ? QChar('\r')
            : c == QLatin1Char('n')  ? QChar('\n')
            : c == QLatin1Char('t')  ? QChar('\t')
                                     : c;
    }
    return out;
}

// One start of the program, in the folders of the test.
class Child {
public:
    Child(const QString &home, const QString &runtime, const QByteArray &answer, const QByteArray &typing,
        const QString &file = QString(), const std::function<void()> &modifier = {})
    {
        if (modifier)
            m_process.setChildProcessModifier(modifier);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(ChildVariable), QStringLiteral("1"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QUILLANE_RECOVERY_ANSWER"), QString::fromLatin1(answer));
        env.insert(QStringLiteral("QUILLANE_RECOVERY_TYPE"), QString::fromLatin1(typing));
        env.insert(QStringLiteral("QUILLANE_RECOVERY_FILE"), file);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(), {});
    }
    ~Child() { kill(); }

    // Reads the child's report up to READY; false when it ended or took too long.
    bool waitReady()
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30000) {
            while (m_process.canReadLine()) {
                const QStringList f = QString::fromUtf8(m_process.readLine()).chopped(1).split(QLatin1Char('\t'));
                if (f[0] == QLatin1String("READY"))
                    return true;
                if (f[0] == QLatin1String("QUESTION") && f.size() == 3)
                    questions << qMakePair(unescaped(f[1]), unescaped(f[2]));
                else if (f[0] == QLatin1String("SESSION") && f.size() == 2)
                    session = f[1];
                else if (f[0] == QLatin1String("WINDOW") && f.size() == 8)
                    windows << Window{unescaped(f[1]), f[2] == QLatin1String("1"), unescaped(f[3]), unescaped(f[4]),
                        unescaped(f[5]), unescaped(f[6]), f[7].toInt()};
            }
            if (m_process.state() == QProcess::NotRunning)
                return false;
            m_process.waitForReadyRead(100);
        }
        return false;
    }

    void kill()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished(10000);
    }
    bool running() const { return m_process.state() == QProcess::Running; }
    int exitCode() const { return m_process.exitCode(); }

    QList<Window> restored() const
    {
        QList<Window> out;
        for (const Window &w : windows)
            if (w.modified)
                out << w;
        return out;
    }

    QList<QPair<QString, QString>> questions;
    QList<Window> windows;
    QString session;

private:
    QProcess m_process;
};

QStringList copiesIn(const QString &folder)
{
    QStringList out;
    for (const QFileInfo &session : QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        for (const QString &name : QDir(session.filePath()).entryList({QStringLiteral("*.qrc")}, QDir::Files))
            out << session.filePath() + QLatin1Char('/') + name;
    return out;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QString FirstText = QStringLiteral("Plain start bold words end");
const QByteArray OriginalRtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 DejaVu Sans;}}\\f0\\fs24 Original file text\\par}";

} // namespace

class tst_Recovery : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_home, m_file, m_recovery;

    QString runtime(const QString &name)
    {
        const QString path = m_dir.filePath(QStringLiteral("run-") + name);
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }

    // A run that types into two windows and is killed once their copies are written.
    void killedWithTwoWindows()
    {
        Child a(m_home, runtime(QStringLiteral("a")), "no", "two", m_file);
        QVERIFY(a.waitReady());
        QVERIFY2(a.questions.isEmpty(), qPrintable(a.questions.value(0).second));
        QCOMPARE(copiesIn(m_recovery).size(), 2);
        a.kill();
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_home = m_dir.filePath(QString::number(QRandomGenerator::global()->generate()));
        QDir().mkpath(m_home + QStringLiteral("/data"));
        m_recovery = m_home + QStringLiteral("/data/Quillane/Quillane/recovery");
        m_file = m_home + QStringLiteral("/letter.rtf");
        QFile f(m_file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(OriginalRtf);
    }

    // In one process: a copy is written after typing pauses and goes with the save, with a
    // close without saving, and with the program's normal end.
    void copiesGoWithTheirText()
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home + QStringLiteral("/data")));
        FrameFixture f;
        Recovery recovery(*f.frame);
        recovery.setPauseMs(50);
        QObject::connect(f.frame.get(), &frmMDI::programEnded, &recovery, &Recovery::finish);
        recovery.start();
        const QString session = recovery.sessionFolder();
        QVERIFY(QFileInfo(session).isDir());

        frmNotePad *saved = f.active();
        QTest::keyClicks(saved->Text1, QStringLiteral("saved later"));
        QTRY_VERIFY(!recovery.copyPathOf(saved).isEmpty());
        const QString savedCopy = recovery.copyPathOf(saved);
        QVERIFY(readAll(savedCopy).contains("saved later"));
        QVERIFY(SaveTextFile(saved, m_home + QStringLiteral("/saved.rtf")));
        QTRY_VERIFY(!QFile::exists(savedCopy));
        // The English Save keeps the window marked modified: the copy goes all the same, and
        // a mere click (which marks it too) writes none.
        QTest::keyClicks(saved->Text1, QStringLiteral(" again"));
        QTRY_VERIFY(QFile::exists(savedCopy));
        SaveDocumentRtf(saved);
        QCOMPARE(saved->state()->Modified, VbTrue);
        QTRY_VERIFY(!QFile::exists(savedCopy));
        QTest::mouseClick(saved->Text1->viewport(), Qt::LeftButton);
        QTest::qWait(400);
        QVERIFY(!QFile::exists(savedCopy));

        NewDocumentWindow(*f.frame);
        frmNotePad *dropped = f.active();
        QTest::keyClicks(dropped->Text1, QStringLiteral("thrown away"));
        QTRY_VERIFY(!recovery.copyPathOf(dropped).isEmpty());
        const QString droppedCopy = recovery.copyPathOf(dropped);
        f.unexpectedQuestions.queueButton(platform::MsgAnswer::No);
        QVERIFY(dropped->close());
        FrameFixture::settle();
        QTRY_VERIFY(!QFile::exists(droppedCopy));

        NewDocumentWindow(*f.frame);
        frmNotePad *left = f.active();
        QTest::keyClicks(left->Text1, QStringLiteral("kept until the end"));
        QTRY_VERIFY(!recovery.copyPathOf(left).isEmpty());
        // Both still count as modified: two save prompts, both answered No.
        f.unexpectedQuestions.queueButton(platform::MsgAnswer::No);
        f.unexpectedQuestions.queueButton(platform::MsgAnswer::No);
        f.frame->close();
        QVERIFY(!QFileInfo::exists(session));
        QVERIFY(copiesIn(Recovery::folder()).isEmpty());
    }

    // The watch sleeps while no change waits for a copy, so an idle program is never woken by
    // it; the first key in any window, old or new, wakes it and the copy follows.
    void sleepsWhileNothingWaits()
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home + QStringLiteral("/data")));
        FrameFixture f;
        Recovery recovery(*f.frame);
        recovery.setPauseMs(50);
        QObject::connect(f.frame.get(), &frmMDI::programEnded, &recovery, &Recovery::finish);
        recovery.start();
        QTRY_VERIFY(!recovery.isAwake());
        QTest::qWait(300);
        QVERIFY(!recovery.isAwake());

        QTest::keyClicks(f.active()->Text1, QStringLiteral("first"));
        QVERIFY(recovery.isAwake());
        QTRY_VERIFY(!recovery.copyPathOf(f.active()).isEmpty());
        QTRY_VERIFY(!recovery.isAwake());

        NewDocumentWindow(*f.frame);
        frmNotePad *second = f.active();
        FrameFixture::settle();
        QTRY_VERIFY(!recovery.isAwake());
        second->Text1->setFocus();
        QTest::keyClicks(second->Text1, QStringLiteral("second"));
        QTRY_VERIFY(!recovery.copyPathOf(second).isEmpty());
        QVERIFY(readAll(recovery.copyPathOf(second)).contains("second"));
        QTRY_VERIFY(!recovery.isAwake());

        f.unexpectedQuestions.queueButton(platform::MsgAnswer::No);
        f.unexpectedQuestions.queueButton(platform::MsgAnswer::No);
        f.frame->close();
    }

    // A write under way reads the document on another thread: a key stops it before the key
    // changes the text, and the next pause writes the copy again with the key in it.
    void aKeyStopsAWriteUnderWay()
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home + QStringLiteral("/data")));
        FrameFixture f;
        Recovery recovery(*f.frame);
        recovery.setPauseMs(50);
        recovery.start();
        frmNotePad *w = f.active();
        QString big;
        for (int i = 0; i < 60000; ++i)
            big += QStringLiteral("Line %1 of a long text that takes a while to write\n").arg(i);
        w->Text1->setText(big);
        QTest::keyClick(w->Text1, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(w->Text1, QStringLiteral("A"));
        QElapsedTimer t;
        t.start();
        while (!recovery.isWriting() && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QVERIFY(recovery.isWriting());
        QTest::keyClicks(w->Text1, QStringLiteral("Z"));
        QVERIFY(!recovery.isWriting());
        QSignalSpy written(&recovery, &Recovery::copyWritten);
        QTRY_VERIFY_WITH_TIMEOUT(!written.isEmpty(), 20000);
        const QByteArray copy = readAll(recovery.copyPathOf(w));
        QVERIFY(copy.contains("Line 59999 of a long text"));
        QVERIFY(copy.contains("AZ"));
        QVERIFY(copy.endsWith("End of the recovery copy\n"));
    }

    void restoreAfterKill()
    {
        killedWithTwoWindows();
        Child b(m_home, runtime(QStringLiteral("b")), "yes", "");
        QVERIFY(b.waitReady());
        QCOMPARE(b.questions.size(), 1);
        QCOMPARE(b.questions[0].first, QStringLiteral("Quillane"));
        const QString question = b.questions[0].second;
        QVERIFY2(question.contains(QLatin1String("did not end normally"))
                && question.contains(QLatin1String("2 windows")) && question.contains(QLatin1String("Untitled"))
                && question.contains(m_file.toUpper()) && question.contains(QLatin1String("restore")),
            qPrintable(question));
        const QList<Window> restored = b.restored();
        QCOMPARE(restored.size(), 2);
        const Window &first = restored[0].file.isEmpty() ? restored[0] : restored[1];
        const Window &second = restored[0].file.isEmpty() ? restored[1] : restored[0];
        QCOMPARE(first.caption, QStringLiteral("Untitled"));
        QCOMPARE(first.text, FirstText);
        QCOMPARE(first.bold, QStringLiteral("bold words"));
        QCOMPARE(first.selStart, int(FirstText.size())); // the caret where the typing ended
        QCOMPARE(second.caption, m_file.toUpper());
        QCOMPARE(second.file, m_file);
        QCOMPARE(second.text, QStringLiteral("Original file text added in italics"));
        QCOMPARE(second.italic, QStringLiteral(" added in italics"));
        // Nothing went to the original file; the copies moved into the new run's folder.
        QCOMPARE(readAll(m_file), OriginalRtf);
        const QStringList copies = copiesIn(m_recovery);
        QCOMPARE(copies.size(), 2);
        for (const QString &copy : copies)
            QVERIFY2(copy.startsWith(b.session + QLatin1Char('/')), qPrintable(copy));
        QCOMPARE(QDir(m_recovery).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden).size(), 1);
    }

    void discard()
    {
        killedWithTwoWindows();
        {
            Child b(m_home, runtime(QStringLiteral("b")), "no", "");
            QVERIFY(b.waitReady());
            QCOMPARE(b.questions.size(), 1);
            QVERIFY(b.restored().isEmpty());
            QCOMPARE(b.windows.size(), 1);
            QVERIFY(copiesIn(m_recovery).isEmpty());
        }
        // Discarded is gone: the next start asks nothing.
        Child c(m_home, runtime(QStringLiteral("c")), "yes", "");
        QVERIFY(c.waitReady());
        QVERIFY(c.questions.isEmpty());
        QVERIFY(c.restored().isEmpty());
    }

    void twoRunningCopies()
    {
        Child a(m_home, runtime(QStringLiteral("a")), "no", "two", m_file);
        QVERIFY(a.waitReady());
        const QStringList copies = copiesIn(m_recovery);
        QCOMPARE(copies.size(), 2);
        QList<QByteArray> before;
        for (const QString &c : copies)
            before << readAll(c);
        // A second copy running beside it asks nothing and leaves the first one's copies alone.
        {
            Child b(m_home, runtime(QStringLiteral("b")), "yes", "");
            QVERIFY(b.waitReady());
            QVERIFY(b.questions.isEmpty());
            QVERIFY(b.restored().isEmpty());
            QVERIFY(a.running());
            QCOMPARE(copiesIn(m_recovery), copies);
            for (int i = 0; i < copies.size(); ++i)
                QCOMPARE(readAll(copies[i]), before[i]);
        }
        // Both killed: the next start finds the first one's copies, and only those.
        a.kill();
        Child c(m_home, runtime(QStringLiteral("c")), "yes", "");
        QVERIFY(c.waitReady());
        QCOMPARE(c.questions.size(), 1);
        QCOMPARE(c.restored().size(), 2);
    }

    void fullDisk()
    {
        if (!g_canMount)
            QSKIP(qPrintable(QStringLiteral("no tmpfs can be mounted here (%1)").arg(g_whyNoMount)));
        const QString data = m_home + QStringLiteral("/data");
        if (::mount("tmpfs", QFile::encodeName(data).constData(), "tmpfs", 0, "size=256k") != 0)
            QSKIP(qPrintable(
                QStringLiteral("no tmpfs can be mounted here: %1").arg(QString::fromLocal8Bit(std::strerror(errno)))));
        auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(data).constData(), MNT_DETACH); });
        killedWithTwoWindows();
        const QStringList copies = copiesIn(m_recovery);
        // The disk fills up.
        const QString filler = data + QStringLiteral("/filler");
        {
            QFile f(filler);
            QVERIFY(f.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'x');
            while (f.write(block) == block.size() && f.flush()) { }
        }
        // A run on the full disk restores, goes on typing, and says once that it cannot keep
        // copies; the copies it restored from stay as they were.
        {
            Child b(m_home, runtime(QStringLiteral("b")), "yes", "more");
            QVERIFY(b.waitReady());
            QTest::qWait(700); // several more rounds of trying to write
            QVERIFY(b.running());
            b.kill();
            int full = 0;
            for (const auto &q : b.questions)
                if (q.second.contains(QLatin1String("cannot keep copies")))
                    ++full;
            QCOMPARE(full, 1);
            QCOMPARE(b.restored().size(), 2);
        }
        QFile::remove(filler);
        Child c(m_home, runtime(QStringLiteral("c")), "yes", "");
        QVERIFY(c.waitReady());
        const QList<Window> restored = c.restored();
        QCOMPARE(restored.size(), 2);
        QStringList texts;
        for (const Window &w : restored)
            texts << w.text;
        QVERIFY2(texts.contains(FirstText), qPrintable(texts.join(QLatin1Char('|'))));
    }

    // A data folder the program may not write: it says so once and goes on working.
    void readOnlyDataFolder()
    {
        if (::geteuid() != 0)
            QSKIP("a folder this user may not write needs root to make here");
        const uid_t nobody = 65534;
        // The child runs as nobody: its settings and runtime folders are its own, the data
        // folder stays root's.
        for (QString path = m_home; path.startsWith(m_dir.path()) && path != QDir::rootPath();
             path = QFileInfo(path).path())
            ::chmod(QFile::encodeName(path).constData(), 0755);
        ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
        ::chmod(QFile::encodeName(m_file).constData(), 0644);
        const QString config = m_home + QStringLiteral("/config");
        const QString run = runtime(QStringLiteral("nobody"));
        QDir().mkpath(config);
        QVERIFY(::chown(QFile::encodeName(config).constData(), nobody, nobody) == 0);
        QVERIFY(::chown(QFile::encodeName(run).constData(), nobody, nobody) == 0);
        const QByteArray program = QFile::encodeName(QCoreApplication::applicationFilePath());
        Child a(m_home, run, "no", "two", m_file, [program] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(99);
            if (::access(program.constData(), X_OK) != 0)
                ::_exit(98);
        });
        const bool ready = a.waitReady();
        if (!ready && a.exitCode() == 98)
            QSKIP("this test program cannot be run by an ordinary user from where it lies");
        QVERIFY(ready);
        QVERIFY(a.running());
        QCOMPARE(a.questions.size(), 1);
        QVERIFY2(a.questions[0].second.contains(QLatin1String("cannot keep copies"))
                && a.questions[0].second.contains(QLatin1String("Permission denied")),
            qPrintable(a.questions[0].second));
        QVERIFY(!QFileInfo::exists(m_recovery));
    }

    void copyCutShort()
    {
        killedWithTwoWindows();
        // A kill in the middle of a write that was not atomic: the first window's copy ends
        // halfway through its text, and a temporary file of the writer is left beside it.
        QString firstCopy;
        for (const QString &copy : copiesIn(m_recovery))
            if (!readAll(copy).contains("letter.rtf"))
                firstCopy = copy;
        QVERIFY(!firstCopy.isEmpty());
        const QByteArray whole = readAll(firstCopy);
        const qsizetype cut = whole.indexOf("bold words") + 4;
        QVERIFY(cut > 4);
        QVERIFY(QFile::resize(firstCopy, cut));
        QFile stray(QFileInfo(firstCopy).absolutePath() + QStringLiteral("/.quillane-left"));
        QVERIFY(stray.open(QIODevice::WriteOnly));
        stray.write(whole.left(100));
        stray.close();

        Child b(m_home, runtime(QStringLiteral("b")), "yes", "");
        QVERIFY(b.waitReady());
        QCOMPARE(b.questions.size(), 1);
        QVERIFY2(b.questions[0].second.contains(QLatin1String("damaged")), qPrintable(b.questions[0].second));
        const QList<Window> restored = b.restored();
        QCOMPARE(restored.size(), 2);
        for (const Window &w : restored) {
            if (w.file.isEmpty()) {
                QVERIFY2(w.text.startsWith(QLatin1String("Plain start bold")), qPrintable(w.text));
                QVERIFY2(FirstText.startsWith(w.text), qPrintable(w.text));
            } else {
                QCOMPARE(w.text, QStringLiteral("Original file text added in italics"));
            }
        }
        // The dead run's folder, stray file and all, is gone.
        QCOMPARE(QDir(m_recovery).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden).size(), 1);
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(ChildVariable))
        return runChild(argc, argv);
    enterOwnMountNamespace();
    QApplication app(argc, argv);
    tst_Recovery test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_recovery.moc"
