// A long document is saved on a thread of its own: the window keeps answering, Esc stops
// the save without touching the old file, and commands that change, save or close the
// window wait for the save's end.
#include "FrameFixture.h"
#include "LongRtf.h"
#include "ScriptedAnswerer.h"

#include "components/RichTextControl.h"
#include "components/rtf/Rtf.h"
#include "document/DocumentState.h"
#include "document/FileCommands.h"
#include "platform/IndexedStatusBar.h"
#include "platform/SafeFile.h"
#include "platform/StatusBarPanel.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextDocument>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

#include <unistd.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// About 6 MB of numbered lines: more than one block of the contents hash.
QString longText()
{
    QString text;
    for (int i = 0; text.size() < (6 << 20); ++i)
        text += QStringLiteral("line %1 with a few words on it\r\n").arg(i);
    return text + QStringLiteral("the last line");
}

// Holds the writing thread of every long save at its start until the test lets it go, so
// that what the test does "during the save" happens during it, however fast the disk.
class SaveGate {
public:
    SaveGate()
    {
        RichTextControl::setBackgroundSaveHook([this] {
            std::unique_lock<std::mutex> lock(m_lock);
            ++m_started;
            m_changed.notify_all();
            m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_open; });
        });
    }
    ~SaveGate()
    {
        open();
        RichTextControl::setBackgroundSaveHook({});
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_open = true;
        m_changed.notify_all();
    }
    // Runs `during` from the event loop while the next save is held, then lets it go.
    void whileSaving(std::function<void()> during, int afterMs = 0)
    {
        QTimer::singleShot(afterMs, qApp, [this, during = std::move(during)] {
            during();
            open();
        });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_started = 0;
    bool m_open = false;
};

// The temporary files of saves left in a folder.
QStringList temporaries(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".quillane-*")}, QDir::Files | QDir::Hidden);
}

} // namespace

class tst_backgroundsave : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_text;

private slots:
    void initTestCase()
    {
        m_text = longText();
        RichTextControl::setBackgroundSaveCharacters(1 << 20);
    }

    void saveKeepsTheWindowAnswering_data();
    void saveKeepsTheWindowAnswering();
    void documentWithTablesSavesInTheBackground();
    void stoppedSaveLeavesTheOldFile_data();
    void stoppedSaveLeavesTheOldFile();
    void closeDuringTheSaveWaits_data();
    void closeDuringTheSaveWaits();
    void commandsWaitForTheSave();
    void fontPickedDuringTheSaveWaits();
    void documentChangedDuringTheSaveIsNotSaved();
    void fileChangedByAnotherProgramIsAskedAbout_data();
    void fileChangedByAnotherProgramIsAskedAbout();
    void saveDuringAnOpenWaitsForTheRest_data();
    void saveDuringAnOpenWaitsForTheRest();
    void stampComesFromTheBytesWritten_data();
    void stampComesFromTheBytesWritten();
};

void tst_backgroundsave::saveKeepsTheWindowAnswering_data()
{
    QTest::addColumn<QString>("menuItem");
    QTest::addColumn<QString>("file");
    QTest::newRow("plain text") << "mnuSauver"
                                << "long.txt";
    QTest::newRow("RTF") << "mnuFSave"
                         << "long.rtf";
}

void tst_backgroundsave::saveKeepsTheWindowAnswering()
{
    QFETCH(QString, menuItem);
    QFETCH(QString, file);
    const QString path = m_dir.filePath(file);
    writeFile(path, file.endsWith(QLatin1String(".rtf")) ? "{\\rtf1 old}" : "old\n");
    FrameFixture f;
    OpenDocumentFile(*f.frame, path);
    frmNotePad *w = f.active();
    RichTextControl *c = w->Text1;
    c->setTextInGroups(m_text, 32);
    w->state()->Modified = VbTrue;
    f.showMenusOf(menuItem, w);

    // A 1 ms timer runs all through the save: it can only fire if the event loop does.
    SaveGate gate;
    int ticks = 0;
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] { ++ticks; });
    probe.start();
    bool readOnlyMeanwhile = false;
    int ticksMeanwhile = 0;
    QString statusMeanwhile;
    platform::StatusBarPanel *panel = f.frame->statusBar()->panel(f.frame->statusPanel());
    const QString statusBefore = panel->text();
    // Past half a second the status text says how far the save is and how to stop it.
    gate.whileSaving(
        [&] {
            readOnlyMeanwhile = c->isReadOnly();
            statusMeanwhile = panel->text();
            ticksMeanwhile = ticks;
        },
        700);
    f.trigger(menuItem, w);
    probe.stop();
    QVERIFY(ticksMeanwhile > 0);
    QVERIFY(readOnlyMeanwhile);
    QVERIFY2(statusMeanwhile.startsWith(QStringLiteral("Saving: ")), qPrintable(statusMeanwhile));
    QVERIFY(statusMeanwhile.endsWith(QStringLiteral(" MB (Esc stops)")));
    QCOMPARE(panel->text(), statusBefore);
    QVERIFY(!c->isSaving());
    QVERIFY(!c->isReadOnly());

    // All of the text is in the file, in the format the command writes.
    const QByteArray bytes = readAll(path);
    if (file.endsWith(QLatin1String(".txt"))) {
        QVERIFY(bytes.chopped(1) == m_text.toLatin1().replace("\r\n", "\n"));
        QCOMPARE(w->state()->Modified, VbFalse);
    } else {
        RichTextControl back;
        QVERIFY(back.loadRtf(bytes));
        QVERIFY(back.Text() == m_text);
    }
    // The window knows the file as it is now: a later save asks nothing.
    const platform::FileStamp now = platform::FileStamp::of(path);
    QCOMPARE(w->diskStamp.hash, now.hash);
    QCOMPARE(w->diskStamp.size, now.size);
    QCOMPARE(w->diskStamp.mtimeNs, now.mtimeNs);
    QVERIFY(!w->diskStamp.changedOnDisk(path));
    QVERIFY(temporaries(m_dir.path()).isEmpty());
}

void tst_backgroundsave::documentWithTablesSavesInTheBackground()
{
    // Far shorter than a text that goes to a thread, but it holds tables, which cost the
    // writer far more than their characters: the window answers while it is written.
    const QString path = m_dir.filePath(QStringLiteral("tables.rtf"));
    writeFile(path, "{\\rtf1 old}");
    FrameFixture f;
    OpenDocumentFile(*f.frame, path);
    frmNotePad *w = f.active();
    RichTextControl *c = w->Text1;
    QVERIFY(c->loadRtf(longrtf::make(5000, false, true)));
    QVERIFY(c->document()->characterCount() < (1 << 20));
    const QString text = c->Text();
    w->state()->Modified = VbTrue;
    f.showMenusOf(QStringLiteral("mnuFSave"), w);
    int ticks = 0;
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] { ++ticks; });
    probe.start();
    f.trigger(QStringLiteral("mnuFSave"), w);
    probe.stop();
    QVERIFY(ticks > 0);
    QVERIFY(!c->isSaving());
    RichTextControl back;
    QVERIFY(back.loadRtf(readAll(path)));
    QVERIFY(back.Text() == text);
    QCOMPARE(back.document()->rootFrame()->childFrames().size(), 2);
}

void tst_backgroundsave::stoppedSaveLeavesTheOldFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("hardLinked"); // written in place, the old contents put back
    QTest::newRow("plain text") << "stop.txt" << false;
    QTest::newRow("RTF") << "stop.rtf" << false;
    QTest::newRow("plain text in place") << "stop-linked.txt" << true;
}

void tst_backgroundsave::stoppedSaveLeavesTheOldFile()
{
    QFETCH(QString, file);
    QFETCH(bool, hardLinked);
    const QString path = m_dir.filePath(file);
    const QByteArray old = "the old contents\n";
    writeFile(path, old);
    const QString link = path + QStringLiteral(".link");
    QFile::remove(link);
    if (hardLinked)
        QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);
    FrameFixture f;
    OpenDocumentFile(*f.frame, path);
    frmNotePad *w = f.active();
    RichTextControl *c = w->Text1;
    c->setTextInGroups(m_text, 32);
    w->state()->Modified = VbTrue;
    const platform::FileStamp stampBefore = w->diskStamp;

    SaveGate gate;
    // A person presses Esc in the text while it is being saved.
    gate.whileSaving([c] { QTest::keyClick(c, Qt::Key_Escape); });
    // No message: the person stopped it.
    QVERIFY(!SaveTextFile(w, w->caption()));
    QCOMPARE(readAll(path), old);
    if (hardLinked)
        QCOMPARE(readAll(link), old);
    QVERIFY(temporaries(m_dir.path()).isEmpty());
    QCOMPARE(w->state()->Modified, VbTrue);
    QCOMPARE(w->diskStamp.hash, stampBefore.hash);
    QVERIFY(c->Text() == m_text);
    QVERIFY(!c->isReadOnly());
    // Nothing is left half-done: the next save writes the file whole.
    QVERIFY(SaveTextFile(w, w->caption()));
    QVERIFY(readAll(path).size() > m_text.size() / 2);
    QFile::remove(link);
}

void tst_backgroundsave::closeDuringTheSaveWaits_data()
{
    QTest::addColumn<QString>("saveItem");
    QTest::addColumn<QString>("closeItem");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("asks"); // the save left the window Modified: the close asks
    QTest::newRow("Close after English Save") << "mnuFSave"
                                              << "mnuFClose"
                                              << "close.rtf" << true;
    QTest::newRow("Close after French Save") << "mnuSauver"
                                             << "mnuFermer"
                                             << "close.txt" << false;
    QTest::newRow("Exit after English Save") << "mnuFSave"
                                             << "mnuFExit"
                                             << "exit.rtf" << true;
    QTest::newRow("close box after English Save") << "mnuFSave"
                                                  << ""
                                                  << "box.rtf" << true;
}

void tst_backgroundsave::closeDuringTheSaveWaits()
{
    QFETCH(QString, saveItem);
    QFETCH(QString, closeItem);
    QFETCH(QString, file);
    QFETCH(bool, asks);
    const QString path = m_dir.filePath(file);
    writeFile(path, file.endsWith(QLatin1String(".rtf")) ? "{\\rtf1 old}" : "old\n");
    FrameFixture f;
    QSignalSpy ended(f.frame.get(), &frmMDI::programEnded);
    OpenDocumentFile(*f.frame, path);
    QPointer<frmNotePad> w = f.active();
    w->Text1->setTextInGroups(m_text, 32);
    w->state()->Modified = VbTrue;
    f.showMenusOf(saveItem, w);

    ScriptedAnswerer answers;
    if (asks)
        answers.queueButton(platform::MsgAnswer::No);
    SaveGate gate;
    bool stillThere = false;
    gate.whileSaving([&] {
        if (closeItem.isEmpty()) {
            w->close(); // the window's close box
        } else {
            f.showMenusOf(closeItem, w);
            f.trigger(closeItem, w);
        }
        // Nothing is asked and nothing closes while the text is being written.
        stillThere = w && answers.questions().isEmpty();
    });
    f.trigger(saveItem, w);
    QVERIFY(stillThere);
    // Then the close goes on as ever: the question when the text is still Modified.
    QTRY_VERIFY(!w);
    QCOMPARE(answers.questions().size(), asks ? 1 : 0);
    if (asks)
        QVERIFY(answers.questions().first().text.contains(QStringLiteral("has changed")));
    if (closeItem == QLatin1String("mnuFExit"))
        QCOMPARE(ended.size(), 1);
    FrameFixture::settle();
    // The text was saved whole before the window went.
    const QByteArray bytes = readAll(path);
    if (file.endsWith(QLatin1String(".rtf"))) {
        RichTextControl back;
        QVERIFY(back.loadRtf(bytes));
        QVERIFY(back.Text() == m_text);
    } else {
        QVERIFY(bytes.chopped(1) == m_text.toLatin1().replace("\r\n", "\n"));
    }
}

void tst_backgroundsave::commandsWaitForTheSave()
{
    const QString path = m_dir.filePath(QStringLiteral("queued.txt"));
    writeFile(path, "old\n");
    FrameFixture f;
    OpenDocumentFile(*f.frame, path);
    frmNotePad *w = f.active();
    RichTextControl *c = w->Text1;
    c->setTextInGroups(m_text, 32);
    w->state()->Modified = VbTrue;
    f.showMenusOf(QStringLiteral("mnuSauver"), w);
    QGuiApplication::clipboard()->setText(QStringLiteral("PASTED"));

    SaveGate gate;
    bool typedIn = true;
    bool pastedMeanwhile = true;
    gate.whileSaving([&] {
        // Typing is refused; Paste and a second Save wait, in the order given.
        c->setSelStart(0);
        QTest::keyClicks(c, QStringLiteral("xyz"));
        typedIn = c->Text().startsWith(QLatin1String("xyz"));
        f.showMenusOf(QStringLiteral("mnuEPaste"), w);
        f.trigger(QStringLiteral("mnuEPaste"), w);
        pastedMeanwhile = c->Text().startsWith(QLatin1String("PASTED"));
        f.showMenusOf(QStringLiteral("mnuSauver"), w);
        f.trigger(QStringLiteral("mnuSauver"), w);
    });
    QSignalSpy saves(c, &RichTextControl::saveFinished);
    f.trigger(QStringLiteral("mnuSauver"), w);
    QVERIFY(!typedIn);
    QVERIFY(!pastedMeanwhile);
    // The paste comes after the first save, and the second save writes it.
    QTRY_COMPARE(saves.size(), 2);
    QVERIFY(c->Text().startsWith(QLatin1String("PASTEDline 0 ")));
    QTRY_VERIFY(readAll(path).startsWith("PASTEDline 0 "));
    QCOMPARE(w->state()->Modified, VbFalse);
}

void tst_backgroundsave::fontPickedDuringTheSaveWaits()
{
    // The format bar's font box changes the text without a command: it waits all the same.
    const QString path = m_dir.filePath(QStringLiteral("font.rtf"));
    writeFile(path, "{\\rtf1 old}");
    FrameFixture f;
    OpenDocumentFile(*f.frame, path);
    frmNotePad *w = f.active();
    RichTextControl *c = w->Text1;
    c->setTextInGroups(m_text, 32);
    c->setSelStart(0);
    c->setSelLength(4);
    QComboBox *box = f.frame->Combo1;
    const int serif = box->findText(QStringLiteral("DejaVu Serif"));
    QVERIFY(serif >= 0);
    SaveGate gate;
    std::optional<QString> fontMeanwhile;
    gate.whileSaving([&] {
        box->showPopup();
        QAbstractItemView *list = box->view();
        QTRY_VERIFY(list->isVisible());
        list->setCurrentIndex(box->model()->index(serif, 0));
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_VERIFY(!list->isVisible());
        fontMeanwhile = c->SelFontName();
    });
    QSignalSpy finished(c, &RichTextControl::saveFinished);
    f.trigger(QStringLiteral("mnuFSave"), w);
    QCOMPARE(finished.size(), 1);
    QVERIFY(fontMeanwhile != std::optional<QString>(QStringLiteral("DejaVu Serif")));
    // Saved whole as it was, and the font goes on after.
    RichTextControl back;
    QVERIFY(back.loadRtf(readAll(path)));
    QVERIFY(back.Text() == m_text);
    QTRY_COMPARE(c->SelFontName(), std::optional<QString>(QStringLiteral("DejaVu Serif")));
}

void tst_backgroundsave::documentChangedDuringTheSaveIsNotSaved()
{
    // Code that changes the document without a command (none should, but the save must
    // not crash or write a mixture when it does): the save does not happen and says why.
    const QString path = m_dir.filePath(QStringLiteral("changed.txt"));
    const QByteArray old = "old\n";
    writeFile(path, old);
    FrameFixture f;
    OpenDocumentFile(*f.frame, path);
    frmNotePad *w = f.active();
    RichTextControl *c = w->Text1;
    c->setTextInGroups(m_text, 32);
    ScriptedAnswerer answers;
    answers.queueButton(platform::MsgAnswer::Ok);
    SaveGate gate;
    gate.whileSaving([c] {
        c->setSelStart(0);
        c->setSelText(QStringLiteral("changed "));
    });
    QVERIFY(!SaveTextFile(w, w->caption()));
    QCOMPARE(readAll(path), old);
    QCOMPARE(answers.questions().size(), 1);
    QVERIFY(answers.questions().first().text.contains(QStringLiteral("changed while it was being saved")));
    QVERIFY(c->Text().startsWith(QLatin1String("changed line 0")));
}

void tst_backgroundsave::fileChangedByAnotherProgramIsAskedAbout_data()
{
    QTest::addColumn<bool>("overwrite");
    QTest::newRow("overwritten") << true;
    QTest::newRow("left alone") << false;
}

void tst_backgroundsave::fileChangedByAnotherProgramIsAskedAbout()
{
    // The file is looked at on the writing thread; the question still comes, on the window.
    QFETCH(bool, overwrite);
    const QString path = m_dir.filePath(QStringLiteral("theirs.txt"));
    writeFile(path, "mine\n");
    FrameFixture f;
    OpenDocumentFile(*f.frame, path);
    frmNotePad *w = f.active();
    w->Text1->setTextInGroups(m_text, 32);
    w->state()->Modified = VbTrue;
    const QByteArray theirs = "another program's\n";
    writeFile(path, theirs);
    ScriptedAnswerer answers;
    answers.queueButton(overwrite ? platform::MsgAnswer::Ok : platform::MsgAnswer::Cancel);
    QCOMPARE(SaveTextFile(w, w->caption()), overwrite);
    QCOMPARE(answers.questions().size(), 1);
    QVERIFY(answers.questions().first().text.contains(QStringLiteral("changed by another program")));
    QCOMPARE(w->state()->Modified, overwrite ? VbFalse : VbTrue);
    if (overwrite)
        QVERIFY(readAll(path).startsWith("line 0 "));
    else
        QCOMPARE(readAll(path), theirs);
}

void tst_backgroundsave::saveDuringAnOpenWaitsForTheRest_data()
{
    QTest::addColumn<bool>("rtf");
    QTest::addColumn<bool>("escape");
    QTest::newRow("text, all of it saved") << false << false;
    QTest::newRow("text, Esc stops the open") << false << true;
    QTest::newRow("rtf, all of it saved") << true << false;
    QTest::newRow("rtf, Esc stops the open") << true << true;
}

void tst_backgroundsave::saveDuringAnOpenWaitsForTheRest()
{
    // A long file arrives after its first screen; a save given meanwhile waits for the rest
    // with the window answering, and saves all of it.
    QFETCH(bool, rtf);
    QFETCH(bool, escape);
    const QString suffix = rtf ? QStringLiteral(".rtf") : QStringLiteral(".txt");
    const QString path = m_dir.filePath(QStringLiteral("arriving") + suffix);
    const QByteArray bytes =
        rtf ? longrtf::make(3000, true, true) : m_text.toLatin1().repeated(2).replace("\r\n", "\n") + '\n';
    writeFile(path, bytes);
    const QString copy = m_dir.filePath(QStringLiteral("arriving-copy") + suffix);
    QFile::remove(copy);
    RichTextControl::setProgressiveRtfBytes(64 * 1024);
    FrameFixture f;
    OpenDocumentFile(*f.frame, path);
    RichTextControl::setProgressiveRtfBytes(qsizetype(1) << 20);
    QPointer<frmNotePad> w = f.active();
    QVERIFY(w->Text1->isLoading());
    QSignalSpy slices(w->Text1, &RichTextControl::loadProgress);
    if (escape)
        QTimer::singleShot(0, w->Text1, [c = w->Text1] { QTest::keyClick(c, Qt::Key_Escape); });
    // No message either way.
    const bool saved = SaveTextFile(w, copy);
    if (escape) {
        QVERIFY(!saved);
        QVERIFY(!QFile::exists(copy));
        // Nothing half-opened stays.
        QTRY_VERIFY(!w);
        return;
    }
    QVERIFY(saved);
    QVERIFY(!w->Text1->isLoading());
    if (!rtf) {
        // The rest arrived in slices from the event loop, not all at once in the save.
        QVERIFY(!slices.isEmpty());
        QVERIFY(readAll(copy) == bytes);
        return;
    }
    // A save of the whole document, now that all of it is in, writes the same file.
    const QString again = m_dir.filePath(QStringLiteral("arriving-again.rtf"));
    QVERIFY(SaveTextFile(w, again));
    QCOMPARE(readAll(copy), readAll(again));
    QVERIFY(w->Text1->Text().endsWith(QLatin1String("the last paragraph")));
}

void tst_backgroundsave::stampComesFromTheBytesWritten_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<bool>("hardLinked");
    constexpr qsizetype block = qsizetype(4) << 20; // the contents hash's block
    QTest::newRow("empty") << qsizetype(0) << false;
    QTest::newRow("one byte") << qsizetype(1) << false;
    QTest::newRow("one block") << block << false;
    QTest::newRow("a block and a byte") << block + 1 << false;
    QTest::newRow("in place, several blocks") << 2 * block + 12345 << true;
}

void tst_backgroundsave::stampComesFromTheBytesWritten()
{
    QFETCH(qsizetype, size);
    QFETCH(bool, hardLinked);
    const QString path = m_dir.filePath(QStringLiteral("stamp.bin"));
    const QString link = path + QStringLiteral(".link");
    QFile::remove(path);
    QFile::remove(link);
    writeFile(path, "x");
    if (hardLinked)
        QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + i / 4096);
    platform::FileStamp stamp;
    // Written in uneven pieces, as the writers do.
    const platform::FileStatus status = platform::writeFileSafely(
        path,
        [&](QIODevice *device) {
            for (qsizetype at = 0; at < size;) {
                const qsizetype n = std::min<qsizetype>(size - at, 1 + (at % 300000));
                if (device->write(bytes.constData() + at, n) != n)
                    return false;
                at += n;
            }
            return true;
        },
        0666, &stamp);
    QVERIFY(!status.failed());
    const platform::FileStamp read = platform::FileStamp::of(path);
    QVERIFY(stamp.exists);
    QCOMPARE(stamp.path, path);
    QCOMPARE(stamp.size, size);
    QCOMPARE(stamp.hash, read.hash);
    QCOMPARE(stamp.mtimeNs, read.mtimeNs);
    QCOMPARE(stamp.inode, read.inode);
    QVERIFY(!stamp.changedOnDisk(path));
    QFile::remove(link);
}

QTEST_MAIN(tst_backgroundsave)
#include "tst_backgroundsave.moc"
