#include "FrameFixture.h"
#include "ScriptedAnswerer.h"

#include "components/RichTextControl.h"
#include "document/FileCommands.h"
#include "document/PlainText.h"
#include "i18n/MenuSet.h"
#include "platform/IndexedToolBar.h"
#include "settings/SettingsArea.h"

#include <QAction>
#include <QFile>
#include <QProcess>
#include <QMdiArea>
#include <QStandardPaths>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file, so comparing with
// non-empty bytes also proves that the file exists.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The function returns void because a failing QVERIFY expands to a plain return. That leaves only
// this helper: the test is marked as failed, but the caller runs on. The bytes are flushed when f
// is destroyed at the end.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Reads the four numbered settings and drops empty ones from the end only, so a gap in the middle
// stays visible. Stored B, A and two absent keys give {B, A}, while A, absent, C gives {A, "", C}.
QStringList storedRecentList()
{
    QStringList out;
    for (int k = 1; k <= 4; ++k)
        out << GetSetting("Vorpane", "Recent Files", "RecentFile" + QString::number(k), QString());
    while (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

// The plain text of an RTF file as our control reads it.
QString rtfText(const QString &path)
{
    // A failed load returns a marker text that matches no expected document, so the caller's
    // comparison fails and shows why.
    RichTextControl control;
    if (!control.LoadFile(path))
        return QStringLiteral("<not rtf>");
    return control.Text();
}

} // namespace

class tst_files : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QTemporaryDir m_config;

    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        // A settings folder of this test's own: it clears the recent list between cases.
        qputenv("QUILLANE_TEST_CONFIG", "1");
        // Has to be set before a frame is built or a setting read, which holds because
        // initTestCase() runs ahead of the first init().
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    }

    void init()
    {
        // Removing the whole file empties the recent list, since a missing key reads back as an
        // empty string.
        QFile::remove(SettingsFilePath("Vorpane"));
        // QDir::System is needed for the FIFO that openFailures() makes, as QDir::Files lists
        // regular files only; a FIFO left behind would make the next mkfifo() fail. Subfolders
        // stay, and a later mkdir() of the same name does nothing.
        for (const QString &f : QDir(m_dir.path()).entryList(QDir::Files | QDir::System))
            QFile::remove(path(f));
    }

    void untitledTest_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("untitled");
        QTest::newRow("first window") << "Untitled" << true;
        QTest::newRow("slot 12") << "Untitled:12" << true;
        // The match is case-sensitive. This matters because captions of opened files are put in
        // upper case.
        QTest::newRow("upper case") << "UNTITLED:1" << false;
        QTest::newRow("too short") << "Untitle" << false;
        QTest::newRow("file") << "/HOME/A.TXT" << false;
    }

    void untitledTest()
    {
        QFETCH(QString, caption);
        QFETCH(bool, untitled);
        QCOMPARE(IsUntitled(caption), untitled);
    }

    // One table over the save paths: which command, a titled or untitled document, the name
    // chosen in the Save dialog; what lands on disk, the caption, Modified and the recent list.
    void saves_data()
    {
        QTest::addColumn<QString>("command");  // menu item, "toolbar" or "prompt"
        QTest::addColumn<bool>("titled");      // opened from doc.txt
        QTest::addColumn<QString>("chosen");   // name given to the Save dialog ("" = none shown)
        QTest::addColumn<QString>("proposed"); // the name the dialog proposed
        QTest::addColumn<QString>("written");  // the file that must hold the text
        QTest::addColumn<QString>("format");   // "rtf" or "text"
        QTest::addColumn<QString>("caption");  // "same", "upper" (of written) or "asChosen"
        QTest::addColumn<bool>("modified");
        QTest::addColumn<bool>("recent");

        // English Save: RTF, except into a .txt name or a file read as plain text (which keep
        // plain text); caption and Modified untouched.
        QTest::newRow("en save untitled txt") << "mnuFSave" << false << "a.txt"
                                              << ""
                                              << "a.txt"
                                              << "text"
                                              << "same" << true << false;
        QTest::newRow("en save untitled no ext") << "mnuFSave" << false << "c"
                                                 << ""
                                                 << "c.rtf"
                                                 << "rtf"
                                                 << "same" << true << false;
        QTest::newRow("en save titled") << "mnuFSave" << true << ""
                                        << ""
                                        << "doc.txt"
                                        << "text"
                                        << "same" << true << false;
        QTest::newRow("toolbar save untitled") << "toolbar" << false << "b.rtf"
                                               << ""
                                               << "b.rtf"
                                               << "rtf"
                                               << "same" << true << false;
        QTest::newRow("toolbar save titled") << "toolbar" << true << ""
                                             << ""
                                             << "doc.txt"
                                             << "text"
                                             << "same" << true << false;
        // English Save As: RTF, caption as chosen.
        QTest::newRow("en save as untitled") << "mnuFSaveAs" << false << "b.rtf"
                                             << "Untitled"
                                             << "b.rtf"
                                             << "rtf"
                                             << "asChosen" << false << true;
        QTest::newRow("en save as titled") << "mnuFSaveAs" << true << "Other.rtf"
                                           << "doc.txt"
                                           << "Other.rtf"
                                           << "rtf"
                                           << "asChosen" << false << false;
        // Save of the other sets: plain text, except into an .rtf file.
        QTest::newRow("fr save untitled txt") << "mnuSauver" << false << "a.txt"
                                              << ""
                                              << "a.txt"
                                              << "text"
                                              << "upper" << false << false;
        QTest::newRow("fr save untitled rtf") << "mnuSauver" << false << "b.rtf"
                                              << ""
                                              << "b.rtf"
                                              << "rtf"
                                              << "upper" << false << false;
        QTest::newRow("fr save titled") << "mnuSauver" << true << ""
                                        << ""
                                        << "doc.txt"
                                        << "text"
                                        << "upper" << false << false;
        QTest::newRow("es save untitled") << "mnuSPAGuardar" << false << "a.txt"
                                          << ""
                                          << "a.txt"
                                          << "text"
                                          << "upper" << false << false;
        QTest::newRow("de save titled") << "mnuGDSpeichern" << true << ""
                                        << ""
                                        << "doc.txt"
                                        << "text"
                                        << "upper" << false << false;
        QTest::newRow("it save untitled no ext") << "mnuIFSalva" << false << "c"
                                                 << ""
                                                 << "c.rtf"
                                                 << "rtf"
                                                 << "upper" << false << false;
        // Save As of the other sets: plain text, recorded.
        QTest::newRow("fr save as untitled") << "mnuSauverSous" << false << "a.txt"
                                             << "Untitled.txt"
                                             << "a.txt"
                                             << "text"
                                             << "upper" << false << true;
        QTest::newRow("es save as titled") << "mnuSPAGuacomo" << true << "Neu.txt"
                                           << "doc.txt"
                                           << "Neu.txt"
                                           << "text"
                                           << "upper" << false << true;
        QTest::newRow("de save as rtf") << "mnuGDSpeichernUnter" << false << "b.rtf"
                                        << "Untitled.txt"
                                        << "b.rtf"
                                        << "rtf"
                                        << "upper" << false << true;
        QTest::newRow("it save as no ext") << "mnuIFSalvaCon" << false << "c"
                                           << "Untitled.txt"
                                           << "c.rtf"
                                           << "rtf"
                                           << "upper" << false << true;
        // The close prompt's Yes: plain text, then the window closes.
        QTest::newRow("prompt untitled") << "prompt" << false << "a.txt"
                                         << "untitled.txt"
                                         << "a.txt"
                                         << "text"
                                         << "closed" << false << false;
        QTest::newRow("prompt untitled rtf") << "prompt" << false << "b.rtf"
                                             << "untitled.txt"
                                             << "b.rtf"
                                             << "rtf"
                                             << "closed" << false << false;
        QTest::newRow("prompt titled") << "prompt" << true << ""
                                       << ""
                                       << "doc.txt"
                                       << "text"
                                       << "closed" << false << false;
    }

    void saves()
    {
        QFETCH(QString, command);
        QFETCH(bool, titled);
        QFETCH(QString, chosen);
        QFETCH(QString, proposed);
        QFETCH(QString, written);
        QFETCH(QString, format);
        QFETCH(QString, caption);
        QFETCH(bool, modified);
        QFETCH(bool, recent);

        FrameFixture f;
        ScriptedAnswerer answers;
        frmNotePad *w = f.active();
        const QString doc = path("doc.txt");
        if (titled) {
            writeAll(doc, "old\r\n");
            answers.queueFile(doc);
            f.trigger("mnuFOpen");
            w = f.active();
            QCOMPARE(w->caption(), doc.toUpper());
            QFile::remove(SettingsFilePath("Vorpane"));
            answers.clear();
        }
        w->Text1->setFocus();
        w->Text1->selectAll();
        QTest::keyClicks(w->Text1, "Hello");
        QTest::keyClick(w->Text1, Qt::Key_Return);
        QTest::keyClicks(w->Text1, "world");
        QCOMPARE(w->state()->Modified, VbTrue);
        const QString before = w->caption();
        const int slot = w->tag().toInt();

        if (command == "prompt")
            answers.queueButton(platform::MsgAnswer::Yes); // the prompt comes before the dialog
        if (!chosen.isEmpty())
            answers.queueFile(path(chosen));
        if (command == "toolbar") {
            f.frame->Toolbar1->click(5);
        } else if (command == "prompt") {
            w->close();
            FrameFixture::settle();
        } else {
            f.showMenusOf(command, w);
            f.trigger(command, w);
        }

        const QList<platform::ModalQuestion> qs = answers.questions();
        const auto dialogs = std::count_if(
            qs.begin(), qs.end(), [](const auto &q) { return q.kind == platform::ModalQuestion::SaveFile; });
        QCOMPARE(int(dialogs), chosen.isEmpty() ? 0 : 1);
        for (const auto &q : qs) {
            if (q.kind != platform::ModalQuestion::SaveFile)
                continue;
            QCOMPARE(q.title, QString("Save File"));
            QCOMPARE(q.file.fileName, proposed.isEmpty() || proposed.contains("ntitled") ? proposed : path(proposed));
            QCOMPARE(q.file.filter, QString("Text|*.txt|Rich Text Format|*.rtf"));
            QCOMPARE(q.file.filterIndex, 2);
            QCOMPARE(q.file.overwritePrompt, false);
        }

        const QString target = path(written);
        const QByteArray bytes = readAll(target);
        if (format == "text") {
            // The opened file's CR LF line ends stay; a new text gets LF.
            QCOMPARE(bytes, titled ? QByteArray("Hello\r\nworld\r\n") : QByteArray("Hello\nworld\n"));
        } else {
            QVERIFY2(bytes.startsWith("{\\rtf"), bytes.left(40).constData());
            QCOMPARE(rtfText(target), QString("Hello\r\nworld"));
        }

        if (caption == "closed") {
            QCOMPARE(DocumentStates[slot].Free, VbTrue);
            QVERIFY(!f.window(slot));
        } else {
            const QString expected = caption == "same" ? before : caption == "upper" ? target.toUpper() : target;
            QCOMPARE(w->caption(), expected);
            QCOMPARE(w->state()->Modified, modified ? VbTrue : VbFalse);
        }
        QCOMPARE(storedRecentList(), recent ? QStringList{target} : QStringList{});
    }

    void cancelledDialogsChangeNothing()
    {
        FrameFixture f;
        ScriptedAnswerer answers;
        frmNotePad *w = f.active();
        QTest::keyClicks(w->Text1, "x");
        for (const char *item : {"mnuFOpen", "mnuFSave", "mnuFSaveAs", "mnuSauver", "mnuSauverSous"}) {
            answers.queueCancel();
            f.showMenusOf(item, w);
            f.trigger(item, w);
        }
        QCOMPARE(answers.questions().size(), 5);
        QCOMPARE(w->caption(), QString("Untitled"));
        QCOMPARE(w->state()->Modified, VbTrue);
        QCOMPARE(f.frame->documentWindows().size(), 1);
        QVERIFY(storedRecentList().isEmpty());
        QVERIFY(QDir(m_dir.path()).entryList(QDir::Files).isEmpty());
    }

    void yesThenCancelledDialogKeepsTheWindow()
    {
        FrameFixture f;
        ScriptedAnswerer answers;
        QTest::keyClicks(f.active()->Text1, "precious");
        answers.queueButton(platform::MsgAnswer::Yes);
        answers.queueCancel();
        QSignalSpy ended(f.frame.get(), &frmMDI::programEnded);
        f.frame->close(); // a shutdown stops too
        FrameFixture::settle();
        QCOMPARE(ended.count(), 0);
        QVERIFY(f.window(1));
        QCOMPARE(f.window(1)->Text1->Text(), QString("precious"));
    }

    // Anything that is not a regular file is refused before it is opened: a FIFO without a
    // writer would otherwise block the program, a device never ends.
    void openFailures_data()
    {
        QTest::addColumn<QString>("name"); // in the test folder, or an absolute path
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "missing.txt"
                                 << "No such file or directory";
        QTest::newRow("folder") << "sub"
                                << "Is a directory";
        QTest::newRow("unreadable") << "locked.txt"
                                    << "Permission denied";
        QTest::newRow("fifo") << "pipe"
                              << "It is a pipe (FIFO), not a file.";
        QTest::newRow("device") << "/dev/zero"
                                << "It is a device, not a file.";
    }

    void openFailures()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QDir(m_dir.path()).mkdir("sub");
        writeAll(path("locked.txt"), "secret");
        QFile::setPermissions(path("locked.txt"), QFileDevice::WriteOwner);
        QVERIFY(mkfifo(QFile::encodeName(path("pipe")).constData(), 0600) == 0);
        if (name == "locked.txt" && geteuid() == 0)
            QSKIP("root reads every file");
        const QString file = name.startsWith('/') ? name : path(name);
        FrameFixture f;
        ScriptedAnswerer answers;
        answers.queueButton(platform::MsgAnswer::Ok);
        OpenDocumentFile(*f.frame, file);
        QCOMPARE(answers.lastQuestion().text, "Can't open file: " + file + "\n\n" + reason);
        QCOMPARE(answers.lastQuestion().title, QString("Quillane"));
        QCOMPARE(answers.lastQuestion().style, 0);
        QCOMPARE(DocumentsUpperBound(), 1); // no slot taken
        QCOMPARE(f.frame->documentWindows().size(), 1);
    }

    void opens_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QByteArray() << "";
        // The final line break of a plain text file is not part of the document text, so two lines
        // ending in CRLF show as "one\r\ntwo".
        QTest::newRow("plain") << QByteArray("one\r\ntwo\r\n") << "one\r\ntwo";
        // Bare LF line ends are read as line breaks too, and Text() gives them back as CRLF.
        QTest::newRow("lf lines") << QByteArray("one\ntwo") << "one\r\ntwo";
        QTest::newRow("utf8") << QByteArray("caf\xc3\xa9 \xe2\x82\xac\r\n") << QString::fromUtf8("café €");
        // The byte e9 followed by a space is not valid UTF-8, so the bytes are read as
        // Windows-1252, where e9 is é and 80 is the euro sign.
        QTest::newRow("cp1252") << QByteArray("caf\xe9 \x80\r\n") << QString::fromUtf8("café €");
        QTest::newRow("rtf") << QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\b Bold\\b0  plain\\par next}")
                             << "Bold plain\r\nnext";
    }

    void opens()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        // All rows use the same .doc name, so the RTF row shows that the format is found from the
        // content and not from the extension. The mixed case makes the upper-case caption visible.
        const QString name = path("Mixed Case.doc");
        writeAll(name, bytes);
        FrameFixture f;
        OpenDocumentFile(*f.frame, name);
        frmNotePad *w = f.active();
        QCOMPARE(w->caption(), name.toUpper());
        QCOMPARE(w->Text1->Text(), text);
        QCOMPARE(w->state()->Modified, VbFalse);
        // The frame's first untitled window holds slot 1, so the opened file gets slot 2.
        QCOMPARE(w->tag(), QString("2"));
    }

    void opensWhatLibreOfficeWrote()
    {
        // An RTF file as LibreOffice writes it opens with its text and formatting.
        const QString html = path("source.html");
        writeAll(html,
            "<html><body><p>Bonjour <b>caf\xc3\xa9</b></p><p align=\"center\">Mitte</p>"
            "<ul><li>eins</li><li>zwei</li></ul></body></html>");
        QProcess soffice;
        soffice.setWorkingDirectory(m_dir.path());
        soffice.start("soffice",
            {"-env:UserInstallation=file://" + path("lo-profile"), "--headless", "--convert-to", "rtf:Rich Text Format",
                "--outdir", m_dir.path(), html});
        QVERIFY2(soffice.waitForFinished(120000), "soffice did not finish");
        QVERIFY2(
            QFile::exists(path("source.rtf")), "soffice made no RTF file (is libreoffice-writer-nogui installed?)");
        FrameFixture f;
        OpenDocumentFile(*f.frame, path("source.rtf"));
        RichTextControl *text = f.active()->Text1;
        QVERIFY(text->Text().contains(QString::fromUtf8("Bonjour café\r\nMitte\r\neins\r\nzwei")));
        text->setSelStart(text->Text().indexOf(QString::fromUtf8("café")));
        text->setSelLength(4);
        QCOMPARE(text->SelBold(), std::optional<bool>(true));
        text->setSelStart(text->Text().indexOf("Mitte"));
        text->setSelLength(0);
        QCOMPARE(text->SelAlignment(), std::optional<int>(2));
        text->setSelStart(text->Text().indexOf("zwei"));
        QCOMPARE(text->SelBullet(), std::optional<bool>(true));
        QCOMPARE(f.active()->state()->Modified, VbFalse);
    }

    void plainTextRoundTripsByteForByte_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QByteArray binary;
        for (int i = 0; i < 4096; ++i) {
            const int b = (i * 7919) % 256;
            binary += char(b == '\r' || b == '\n' ? 'x' : b); // every byte but the line breaks, NUL included
        }
        QTest::newRow("binary") << binary + "\r\n";
        QTest::newRow("utf8") << QByteArray("Gr\xc3\xbc\xc3\x9f"
                                            "e \xe2\x80\x94 \xf0\x9f\x98\x80\r\nzwei\r\n");
        QTest::newRow("cp1252") << QByteArray("Gr\xfc\xdf"
                                              "e \x97 \x80\x81\x9d\r\nzwei\r\n");
        QTest::newRow("utf8 bom") << QByteArray("\xef\xbb\xbfhi\r\n");
        QTest::newRow("empty document") << QByteArray("\r\n");
    }

    void plainTextRoundTripsByteForByte()
    {
        QFETCH(QByteArray, bytes);
        const QString name = path("RoundTrip.txt");
        writeAll(name, bytes);
        FrameFixture f;
        OpenDocumentFile(*f.frame, name);
        QVERIFY(SaveTextFile(f.active(), f.active()->caption()));
        QCOMPARE(readAll(name), bytes); // written to the true-case file
        QVERIFY(!QFile::exists(name.toUpper()));
    }

    void longPlainTextKeepsItsLines()
    {
        // Past a few million characters the lines are kept in groups per paragraph: the text,
        // positions and the saved bytes must not change.
        QByteArray bytes;
        // Builds at least 9 * 1048576 = 9437184 bytes. Lines whose number divides by 7 are short
        // and the others carry extra words, so line lengths vary.
        for (int i = 0; bytes.size() < (9 << 20); ++i)
            bytes += "line " + QByteArray::number(i) + (i % 7 ? " some words" : "") + "\r\n";
        const QString name = path("long.txt");
        writeAll(name, bytes);
        FrameFixture f;
        OpenDocumentFile(*f.frame, name);
        RichTextControl *text = f.active()->Text1;
        // Proves that grouping is in force, with more than 16 lines per block on average; with one
        // block per line the checks below would not exercise it.
        QVERIFY(text->document()->blockCount() < bytes.count('\n') / 16);
        // The control leaves out the last CRLF. The rest is ASCII, so one byte is one character
        // and the sizes can be compared directly.
        const QString expected = QString::fromLatin1(bytes.chopped(2));
        QCOMPARE(text->TextLength(), expected.size());
        QVERIFY(text->Text() == expected);
        // 123452 is 7 * 17636, so this is one of the short lines: 11 characters plus CRLF make the
        // 13 selected below. It lies deep in the text, where an error in counting line breaks
        // would have added up.
        const qsizetype at = expected.indexOf("line 123452\r\n");
        QVERIFY(at > 0);
        text->setSelStart(at);
        text->setSelLength(13);
        QCOMPARE(text->SelText(), QString("line 123452\r\n"));
        QVERIFY(SaveTextFile(f.active(), f.active()->caption()));
        QVERIFY(readAll(name) == bytes);
    }

    void cp1252DocumentTakesUtf8WhenItMustGrow()
    {
        const QString name = path("w.txt");
        writeAll(name, "caf\xe9\r\n");
        FrameFixture f;
        OpenDocumentFile(*f.frame, name);
        // The snowman has no Windows-1252 code, so the file can't keep its encoding. The whole
        // text changes to UTF-8, and é grows from the byte e9 to c3 a9.
        f.active()->Text1->setText(QString::fromUtf8("café ☃"));
        QVERIFY(SaveTextFile(f.active(), name));
        QCOMPARE(readAll(name), QByteArray("caf\xc3\xa9 \xe2\x98\x83\r\n"));
    }

    // An empty new text is written as one line break: LF, this platform's.
    void emptyDocumentGivesOneLineBreak()
    {
        FrameFixture f;
        QVERIFY(SaveTextFile(f.active(), path("e.txt")));
        QCOMPARE(readAll(path("e.txt")), QByteArray("\n"));
    }

    void readOnlyFolderLeavesOldFile()
    {
        QDir(m_dir.path()).mkdir("ro");
        const QString name = path("ro/keep.txt");
        writeAll(name, "old contents\r\n");
        QFile::setPermissions(m_dir.path(),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
                | QFileDevice::ExeOther);
        QFile::setPermissions(path("ro"),
            QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::ExeOther);
        auto restore = qScopeGuard([&] {
            QFile::setPermissions(path("ro"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        });
        FrameFixture f;
        f.active()->Text1->setText("new");
        // Root may write anywhere: the save then runs in a child as an ordinary user.
        const bool root = geteuid() == 0;
        fflush(nullptr);
        const pid_t child = root ? fork() : 0;
        if (child == 0) {
            if (root && (setgid(65534) != 0 || setuid(65534) != 0))
                _exit(3);
            ScriptedAnswerer answers;
            answers.queueButton(platform::MsgAnswer::Ok);
            const bool saved = SaveTextFile(f.active(), name);
            const bool told = answers.questions().size() == 1 && answers.lastQuestion().style == 48
                && answers.lastQuestion().title == "Quillane" && !answers.lastQuestion().text.isEmpty();
            const bool untouched = f.active()->caption() == "Untitled" && f.active()->state()->Modified == VbFalse;
            if (root)
                _exit(!saved && told && untouched ? 0 : 1);
            QVERIFY(!saved);
            QVERIFY(told);
            QVERIFY(untouched);
        } else {
            int status = 0;
            waitpid(child, &status, 0);
            QVERIFY(WIFEXITED(status));
            QCOMPARE(WEXITSTATUS(status), 0);
        }
        QCOMPARE(readAll(name), QByteArray("old contents\r\n"));
    }

    void saveFailingHalfWayLeavesOldFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain text") << "big.txt";
        QTest::newRow("rtf") << "big.rtf";
    }

    void saveFailingHalfWayLeavesOldFile()
    {
        // A child process whose files may not grow past 64 KiB writes a larger document:
        // the write fails half-way, and the old file must be untouched.
        QFETCH(QString, name);
        const QString file = path(name);
        const QByteArray old = name.endsWith("rtf") ? QByteArray("{\\rtf1 old}") : QByteArray("old\r\n");
        writeAll(file, old);
        FrameFixture f;
        f.active()->Text1->setText(QString(200000, QLatin1Char('x')));
        fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit {
                65536, 65536
            };
            setrlimit(RLIMIT_FSIZE, &limit);
            ScriptedAnswerer answers;
            answers.queueButton(platform::MsgAnswer::Ok);
            const bool saved = SaveTextFile(f.active(), file);
            const bool told = answers.questions().size() == 1 && answers.lastQuestion().style == 48
                && !answers.lastQuestion().text.isEmpty();
            _exit(!saved && told ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QCOMPARE(readAll(file), old);
    }

    void recentList_data()
    {
        QTest::addColumn<QStringList>("stored"); // RecentFile1..4 before ("" = absent)
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("A then B") << QStringList{} << QStringList{"A", "B"} << QStringList{"B", "A"};
        QTest::newRow("five names") << QStringList{} << QStringList{"A", "B", "C", "D", "E"}
                                    << QStringList{"E", "D", "C", "B"};
        QTest::newRow("empty value not copied")
            << QStringList{"A", "", "C", "D"} << QStringList{"E"} << QStringList{"E", "A", "C", "C"};
        QTest::newRow("already listed") << QStringList{} << QStringList{"A", "B", "A"} << QStringList{"B", "A"};
    }

    void recentList()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, opened);
        QFETCH(QStringList, after);
        // Empty entries are skipped so that their keys are really absent. Keys count from 1 and
        // the list from 0.
        for (int k = 0; k < stored.size(); ++k)
            if (!stored[k].isEmpty())
                SaveSetting("Vorpane", "Recent Files", "RecentFile" + QString::number(k + 1), stored[k]);
        FrameFixture f;
        // The names need not exist as files, as only the recording is exercised.
        for (const QString &name : opened)
            RememberRecentFile(*f.frame, name);
        QCOMPARE(storedRecentList(), after);
    }

    void recentMenusShowStoredNamesAfterRestart()
    {
        const QString a = path("a & b.txt");
        writeAll(a, "from recent\r\n");
        {
            FrameFixture f;
            ScriptedAnswerer answers;
            answers.queueFile(a);
            f.trigger("mnuFOpen");
        }
        FrameFixture f; // a new run reads the stored list
        QAction *frameItem = f.frame->menus().action("mnuRecentFile1");
        QVERIFY(frameItem->isVisible());
        QCOMPARE(frameItem->data().toString(), a);
        QVERIFY(frameItem->text().contains("a && b.txt"));
        QVERIFY(f.frame->menus().action("mnuRecentFile0")->isVisible());
        QVERIFY(!f.frame->menus().action("mnuRecentFile2")->isVisible());
        frmNotePad *w = f.active();
        QVERIFY(w->menus().action("mnuRecentFile1")->isVisible());
        QCOMPARE(w->menus().action("mnuRecent1")->data().toString(), a);
        w->menus().action("mnuRecentFile1")->trigger();
        QCOMPARE(f.active()->caption(), a.toUpper());
        QCOMPARE(f.active()->Text1->Text(), QString("from recent"));
        QCOMPARE(storedRecentList(), QStringList{a}); // opening from the list records nothing again
    }
};

// Supplies main(). The class is declared in a .cpp file, so its moc file has to be included after
// it or the slots would not be linked in.
QTEST_MAIN(tst_files)
#include "tst_files.moc"
