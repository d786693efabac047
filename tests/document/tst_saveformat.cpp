#include "FrameFixture.h"
#include "ScriptedAnswerer.h"

#include "app/DocumentTable.h"
#include "components/RichTextControl.h"
#include "document/FileCommands.h"
#include "platform/IndexedToolBar.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

// A file read as plain text, or named *.txt, is saved as plain text by the Saves that write
// RTF otherwise (English Save, the toolbar's Save); a name ending in .rtf gets RTF.
class tst_saveformat : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QTemporaryDir m_config;

private slots:
    void initTestCase()
    {
        qputenv("QUILLANE_TEST_CONFIG", "1");
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    }

    void plainTextFilesRoundTrip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("save"); // menu item or "toolbar"
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray latin1("caf\xe9 {\\rtf1 not markup}\r\n\tsecond line\r\n\r\n");
        const QByteArray utf8("na\xc3\xafve \xe2\x82\xac\r\nline two\r\n");
        for (const char *name : {"notes.txt", "README", "NOTES.TXT", "ReadMe.Txt", "data.csv"}) {
            QTest::addRow("%s, English Save", name) << name << "mnuFSave" << latin1;
            QTest::addRow("%s, toolbar Save", name) << name << "toolbar" << utf8;
        }
        // LF line ends stay LF, byte for byte, through every save.
        const QByteArray lf("#!/bin/sh\necho caf\xc3\xa9\n\n\tdone\n");
        QTest::newRow("LF, English Save") << "run.sh"
                                          << "mnuFSave" << lf;
        QTest::newRow("LF, toolbar Save") << "app.conf"
                                          << "toolbar" << lf;
        QTest::newRow("LF, French Save") << "notes.txt"
                                         << "mnuSauver" << lf;
        QTest::newRow("LF, German Save") << "notes.txt"
                                         << "mnuGDSpeichern" << QByteArray("caf\xe9\nzwei\n");
        QTest::newRow("CR LF, Italian Save") << "notes.txt"
                                             << "mnuIFSalva" << QByteArray("uno\r\ndue\r\n");
        // A long text, kept in groups and written in parts by several threads.
        QByteArray longLf;
        for (int i = 0; longLf.size() < (9 << 20); ++i)
            longLf += "line " + QByteArray::number(i) + " of a long file with LF line ends\n";
        QTest::newRow("long LF, English Save") << "long.log"
                                               << "mnuFSave" << longLf;
    }

    void plainTextFilesRoundTrip()
    {
        QFETCH(QString, name);
        QFETCH(QString, save);
        QFETCH(QByteArray, bytes);
        const QString file = m_dir.filePath(name);
        writeAll(file, bytes);
        FrameFixture f;
        ScriptedAnswerer answers;
        answers.queueFile(file);
        f.trigger("mnuFOpen");
        frmNotePad *w = f.active();
        QCOMPARE(w->caption(), file.toUpper());
        const char *sets[] = {"mnuSauver", "mnuSPAGuardar", "mnuGDSpeichern", "mnuIFSalva"};
        for (int language = 1; language <= 4; ++language)
            if (save == sets[language - 1])
                w->switchLanguage(qint16(language));
        // Touched and put back: the save writes the document, not a copy of the file.
        w->Text1->setSelStart(0);
        w->Text1->setSelText("x");
        w->Text1->setSelStart(0);
        w->Text1->setSelLength(1);
        w->Text1->setSelText(QString());
        QCOMPARE(w->state()->Modified, VbTrue);
        QFile::remove(file);

        if (save == "toolbar")
            f.frame->Toolbar1->click(5);
        else
            f.trigger(save, w);

        QCOMPARE(readAll(file), bytes);
        // Only the format follows the file: caption and Modified stay as they were (the
        // other sets' Save is a plain save, which clears Modified).
        QCOMPARE(w->caption(), file.toUpper());
        if (w->language() == 0)
            QCOMPARE(w->state()->Modified, VbTrue);
    }

    // A new document: the name it is first saved under decides.
    void newDocumentByName_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("save");
        QTest::addColumn<bool>("plain");
        QTest::newRow("txt, English Save") << "new.txt"
                                           << "mnuFSave" << true;
        QTest::newRow("TXT, toolbar Save") << "NEW.TXT"
                                           << "toolbar" << true;
        QTest::newRow("txt, English Save As") << "as.txt"
                                              << "mnuFSaveAs" << true;
        QTest::newRow("rtf, English Save") << "new.rtf"
                                           << "mnuFSave" << false;
        QTest::newRow("other name, toolbar Save") << "new.doc"
                                                  << "toolbar" << false;
    }

    void newDocumentByName()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, save);
        QFETCH(bool, plain);
        FrameFixture f;
        ScriptedAnswerer answers;
        frmNotePad *w = f.active();
        w->Text1->setText("first\r\nsecond");
        const QString file = m_dir.filePath(chosen);
        QFile::remove(file);
        answers.queueFile(file);
        if (save == "toolbar")
            f.frame->Toolbar1->click(5);
        else
            f.trigger(save, w);
        const QByteArray bytes = readAll(file);
        // A new text gets this platform's LF line ends.
        if (plain)
            QCOMPARE(bytes, QByteArray("first\nsecond\n"));
        else
            QVERIFY2(bytes.startsWith("{\\rtf1"), bytes.left(20).constData());
    }

    // An RTF file keeps RTF; a plain-text file saved as .rtf becomes RTF.
    void rtfStaysRtf()
    {
        const QString rtf = m_dir.filePath("letter.txt");
        writeAll(rtf, "{\\rtf1\\ansi {\\b bold} text\\par}");
        FrameFixture f;
        ScriptedAnswerer answers;
        answers.queueFile(rtf);
        f.trigger("mnuFOpen");
        frmNotePad *w = f.active();
        QVERIFY(!SavesAsPlainText(w, "letter.rtf"));
        QVERIFY(SavesAsPlainText(w, rtf)); // a .txt name: plain text, as people expect there
        QVERIFY(!SavesAsPlainText(w, "LETTER"));

        const QString plain = m_dir.filePath("PLAIN");
        writeAll(plain, "words\r\n");
        answers.queueFile(plain);
        f.trigger("mnuFOpen");
        frmNotePad *p = f.active();
        QVERIFY(p != w);
        QVERIFY(SavesAsPlainText(p, plain));
        const QString asRtf = m_dir.filePath("plain.rtf");
        answers.queueFile(asRtf);
        f.trigger("mnuFSaveAs", p);
        QVERIFY(readAll(asRtf).startsWith("{\\rtf1"));
    }

    // A save whose question about parts RTF cannot keep is cancelled writes nothing and says
    // nothing more.
    void declinedRtfSaveIsSilent()
    {
        const QString name = m_dir.filePath("hidden.rtf");
        const QByteArray original = "{\\rtf1\\ansi a{\\v hidden}b\\par}";
        writeAll(name, original);
        FrameFixture f;
        ScriptedAnswerer answers;
        answers.queueFile(name);
        f.trigger("mnuFOpen");
        f.active()->Text1->setSelStart(0);
        f.active()->Text1->setSelText("x");
        answers.queueButton(platform::MsgAnswer::Cancel);
        f.trigger("mnuFSave");
        QCOMPARE(answers.questions().size(), 2); // the Open dialog, then the one question
        QCOMPARE(readAll(name), original);
        // Through the prompt, a cancelled question keeps the window.
        answers.queueButton(platform::MsgAnswer::Yes);
        answers.queueButton(platform::MsgAnswer::Cancel);
        QVERIFY(!f.active()->queryClose());
        QCOMPARE(answers.questions().size(), 4);
        QCOMPARE(readAll(name), original);
    }
};

QTEST_MAIN(tst_saveformat)
#include "tst_saveformat.moc"
