#include "FrameFixture.h"
#include "ScriptedAnswerer.h"

#include "components/RichTextControl.h"
#include "document/Mail.h"
#include "platform/MailService.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

void writeScript(const QString &path, const QByteArray &body)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("#!/bin/sh\n" + body);
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The subject and body of a mailto: address, decoded to their bytes.
QByteArray field(const QByteArray &uri, const QByteArray &name)
{
    const qsizetype q = uri.indexOf('?');
    for (const QByteArray &pair : uri.mid(q + 1).split('&'))
        if (pair.startsWith(name + '='))
            return QByteArray::fromPercentEncoding(pair.mid(name.size() + 1));
    return QByteArray("<none>");
}

} // namespace

class tst_mail : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_savedPath = qgetenv("PATH");
        m_bin = m_dir.filePath(QStringLiteral("bin"));
        QDir().mkpath(m_bin);
        m_record = m_dir.filePath(QStringLiteral("record"));
        // Stands in for xdg-email: records its arguments, one per line, and ends with the
        // code it is told; with MAIL_SLEEP it stays up first, as with a compose window.
        writeScript(m_bin + "/xdg-email",
            "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$MAIL_RECORD\"\n"
            "if [ -n \"$MAIL_SLEEP\" ]; then sleep \"$MAIL_SLEEP\" & echo $! > \"$MAIL_RECORD.pid\"; wait; "
            "printf done > \"$MAIL_RECORD.done\"; fi\n"
            "exit \"${MAIL_EXIT:-0}\"\n");
        // Stands in for the mail program that xdg-email calls through MAILER: records the
        // address, and with MAIL_SLEEP stays up as a compose window would.
        writeScript(m_dir.filePath("mailer"),
            "printf '%s' \"$1\" > \"$MAIL_RECORD\"\n"
            "if [ -n \"$MAIL_SLEEP\" ]; then sleep \"$MAIL_SLEEP\" & echo $! > \"$MAIL_RECORD.pid\"; wait; "
            "printf done > \"$MAIL_RECORD.done\"; fi\n");
        // The desktop of the test: its own application folders, in which a mail program is
        // the handler of mailto: addresses (handlerDecides changes that).
        m_apps = m_dir.filePath(QStringLiteral("data/applications"));
        QDir().mkpath(m_apps);
        QDir().mkpath(m_dir.filePath("dirs"));
        qputenv("XDG_DATA_HOME", m_dir.filePath("data").toUtf8());
        qputenv("XDG_DATA_DIRS", m_dir.filePath("dirs").toUtf8());
        qputenv("XDG_CONFIG_DIRS", m_dir.filePath("dirs").toUtf8());
        qunsetenv("XDG_CURRENT_DESKTOP");
        writeDesktop("testmail.desktop", "Categories=Network;Email;\nMimeType=x-scheme-handler/mailto;\n");
        writeDesktop(
            "testbrowser.desktop", "Categories=Network;WebBrowser;\nMimeType=text/html;x-scheme-handler/http;\n");
        writeDesktop(
            "testhtml.desktop", "Categories=Network;\nMimeType=x-scheme-handler/https;x-scheme-handler/mailto;\n");
        setMailHandler("testmail.desktop");
        // The child of mailProgramOutlivesTheProgram records where its parent reads.
        m_child = qEnvironmentVariableIsSet("MAIL_TEST_CHILD");
        if (m_child)
            m_record = qEnvironmentVariable("MAIL_RECORD");
        else
            qputenv("MAIL_RECORD", m_record.toUtf8());
    }

    void init()
    {
        if (m_child)
            return;
        QFile::remove(m_record);
        qunsetenv("MAILER");
        qunsetenv("MAIL_SLEEP");
        qunsetenv("MAIL_EXIT");
        qputenv("PATH", m_savedPath);
    }

    void cleanupTestCase() { qputenv("PATH", m_savedPath); }

    // What the mail service answers, in three of the sets: no message for 0, else the
    // set's title with the number and the meaning of the code.
    void failuresShowTheSetsMessage_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        const struct {
            const char *set;
            const char *item;
            const char *title;
        } sets[] = {
            {"English", "mnuFSend", "Mail Send Error"},
            {"French", "mnuEnvoyer", "Erreur d'envoi"},
            {"German", "mnuGDEmail", "Mail Send Error"},
        };
        const struct {
            int code;
            const char *text;
        } codes[] = {
            {0, ""},
            {1, "Error in command line syntax."},
            {3, "A required tool could not be found."},
            {4, "The action failed."},
        };
        for (const auto &s : sets)
            for (const auto &c : codes)
                QTest::addRow("%s, %d", s.set, c.code)
                    << s.item << c.code << (c.code ? QString("%1 %2").arg(s.title).arg(c.code) : QString())
                    << QString(c.text);
    }

    void failuresShowTheSetsMessage()
    {
        QFETCH(QString, item);
        QFETCH(int, code);
        QFETCH(QString, title);
        QFETCH(QString, text);
        qputenv("PATH", m_bin.toUtf8() + ':' + m_savedPath);
        qputenv("MAIL_EXIT", QByteArray::number(code));
        FrameFixture f;
        frmNotePad *w = f.active();
        w->Text1->setText(QStringLiteral("Dear all,\r\nthe text."));
        DocumentStates[1].Modified = VbFalse;
        ScriptedAnswerer answers;
        if (code)
            answers.queueButton(platform::MsgAnswer::Ok);
        QSignalSpy ended(&platform::MailService::instance(), &platform::MailService::finished);
        f.showMenusOf(item);
        f.trigger(item);
        QVERIFY(ended.wait(20000));
        QCOMPARE(ended.first().first().toInt(), code);

        // One argument, the address.
        const QList<QByteArray> args = readFile(m_record).split('\n');
        QCOMPARE(args.size(), 2);
        QCOMPARE(args[0], mail::mailtoUri(QStringLiteral("Untitled"), QStringLiteral("Dear all,\r\nthe text.")));
        QCOMPARE(answers.questions().size(), code ? 1 : 0);
        if (code) {
            const platform::ModalQuestion q = answers.lastQuestion();
            QCOMPARE(q.title, title);
            QCOMPARE(q.text, text);
            QCOMPARE(q.style, int(platform::MsgStyle::Critical));
        }
        // The window is as it was.
        QCOMPARE(w->Text1->Text(), QString("Dear all,\r\nthe text."));
        QCOMPARE(w->caption(), QString("Untitled"));
        QCOMPARE(DocumentStates[1].Modified, VbFalse);
    }

    // Without a mail program the desktop would give the address to the web browser: the
    // command says so and starts nothing.
    void handlerDecides_data()
    {
        QTest::addColumn<QString>("handler"); // the mailto: handler's desktop entry
        QTest::addColumn<QString>("mailer");  // MAILER
        QTest::addColumn<bool>("started");
        QTest::newRow("a mail program") << "testmail.desktop" << QString() << true;
        QTest::newRow("none") << QString() << QString() << false;
        QTest::newRow("a web browser") << "testbrowser.desktop" << QString() << false;
        QTest::newRow("a program for web addresses") << "testhtml.desktop" << QString() << false;
        QTest::newRow("an entry that is gone") << "gone.desktop" << QString() << false;
        QTest::newRow("none, but MAILER") << QString() << m_dir.filePath("mailer") << true;
    }
    void handlerDecides()
    {
        QFETCH(QString, handler);
        QFETCH(QString, mailer);
        QFETCH(bool, started);
        setMailHandler(handler);
        const auto back = qScopeGuard([this] { setMailHandler("testmail.desktop"); });
        if (handler == "gone.desktop")
            writeDesktop("gone.desktop", "");
        qputenv("PATH", m_bin.toUtf8() + ':' + m_savedPath);
        if (!mailer.isEmpty())
            qputenv("MAILER", mailer.toUtf8());
        QCOMPARE(platform::MailService::hasMailHandler(), handler != "gone.desktop" ? started : true);
        if (handler == "gone.desktop")
            QFile::remove(m_apps + "/gone.desktop");
        FrameFixture f;
        f.active()->Text1->setText(QStringLiteral("text"));
        ScriptedAnswerer answers;
        if (!started)
            answers.queueButton(platform::MsgAnswer::Ok);
        QSignalSpy ended(&platform::MailService::instance(), &platform::MailService::finished);
        f.trigger("mnuFSend");
        if (started) {
            QVERIFY(ended.wait(20000));
            QCOMPARE(answers.questions().size(), 0);
            QVERIFY(QFile::exists(m_record));
            return;
        }
        QCOMPARE(answers.questions().size(), 1);
        QCOMPARE(answers.lastQuestion().title, QString("Mail Send Error"));
        QVERIFY2(answers.lastQuestion().text.startsWith("No mail program is set up"),
            qPrintable(answers.lastQuestion().text));
        QTest::qWait(200);
        QCOMPARE(ended.count(), 0);
        QCOMPARE(platform::MailService::instance().running(), 0);
        QVERIFY(!QFile::exists(m_record));
    }

    void missingXdgEmailIsNoTool()
    {
        qputenv("PATH", m_dir.filePath("nothing-here").toUtf8());
        FrameFixture f;
        ScriptedAnswerer answers;
        answers.queueButton(platform::MsgAnswer::Ok);
        QSignalSpy ended(&platform::MailService::instance(), &platform::MailService::finished);
        f.chooseLanguage(1);
        f.trigger("mnuEnvoyer");
        QVERIFY(ended.count() == 1 || ended.wait(20000));
        QCOMPARE(answers.questions().size(), 1);
        QCOMPARE(answers.lastQuestion().title, QString("Erreur d'envoi 3"));
        QCOMPARE(answers.lastQuestion().text, QString("A required tool could not be found."));
    }

    // The real xdg-email hands the mail program the very text and caption, byte for byte.
    void realXdgEmailKeepsEveryByte_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        QTest::newRow("backslashes, signs, accents, lines")
            << QStringLiteral("C:\\NEW\\CFOLDER.TXT")
            << QStringLiteral(
                   "C:\\new\\cfolder\r\na\\\\b\r\n100% & a+b=c #x\r\n\u00e9 \u00fc \u65e5\u672c\r\n-n\r\n\\c end");
        QTest::newRow("empty") << QStringLiteral("Untitled:2") << QString();
        QTest::newRow("spaces and breaks only") << QStringLiteral(" ") << QStringLiteral("\r\n\r\n  \r\n");
    }

    void realXdgEmailKeepsEveryByte()
    {
        QFETCH(QString, caption);
        QFETCH(QString, text);
        qputenv("MAILER", m_dir.filePath("mailer").toUtf8());
        FrameFixture f;
        frmNotePad *w = f.active();
        w->Text1->setText(text);
        w->setCaption(caption);
        QSignalSpy ended(&platform::MailService::instance(), &platform::MailService::finished);
        f.trigger("mnuFSend");
        QVERIFY(ended.wait(20000));
        QCOMPARE(ended.first().first().toInt(), 0);
        const QByteArray uri = readFile(m_record);
        QVERIFY2(uri.startsWith("mailto:?subject="), uri.constData());
        QCOMPARE(field(uri, "subject"), caption.toUtf8());
        QCOMPARE(field(uri, "body"), w->Text1->Text().toUtf8());
    }

    // The address goes as one argument of at most 128 KiB: up to that the mail program
    // gets all of it; beyond it a message says so before anything starts.
    void sizeLimit_data()
    {
        QTest::addColumn<int>("extra");
        QTest::newRow("just under") << 0;
        QTest::newRow("just over") << 1;
    }

    void sizeLimit()
    {
        QFETCH(int, extra);
        qputenv("MAILER", m_dir.filePath("mailer").toUtf8());
        FrameFixture f;
        frmNotePad *w = f.active();
        const qsizetype room = mail::MaxUriBytes - mail::mailtoUri(w->caption(), QString()).size();
        // Each "é" takes six bytes once encoded.
        const QString text = QString(room / 6, QChar(0xe9)) + QString(room % 6 + extra, QLatin1Char('a'));
        w->Text1->setText(text);
        QCOMPARE(mail::mailtoUri(w->caption(), w->Text1->Text()).size(), mail::MaxUriBytes + extra);
        ScriptedAnswerer answers;
        QSignalSpy ended(&platform::MailService::instance(), &platform::MailService::finished);
        if (extra) {
            answers.queueButton(platform::MsgAnswer::Ok);
            f.trigger("mnuFSend");
            QCOMPARE(answers.questions().size(), 1);
            QVERIFY(answers.lastQuestion().text.contains(QLatin1String("too long")));
            QVERIFY(answers.lastQuestion().text.contains(QLatin1String("attach")));
            QCOMPARE(platform::MailService::instance().running(), 0);
            QVERIFY(ended.isEmpty());
            QVERIFY(!QFile::exists(m_record));
        } else {
            f.trigger("mnuFSend");
            QVERIFY(ended.wait(20000));
            QCOMPARE(ended.first().first().toInt(), 0);
            QCOMPARE(field(readFile(m_record), "body"), text.toUtf8());
        }
    }

    // The mail program may stay up for as long as the person writes: the program goes on
    // meanwhile.
    void slowMailProgramLeavesTheProgramResponsive()
    {
        qputenv("MAILER", m_dir.filePath("mailer").toUtf8());
        qputenv("MAIL_SLEEP", "30");
        FrameFixture f;
        frmNotePad *w = f.active();
        w->Text1->setText(QStringLiteral("text"));
        QSignalSpy ended(&platform::MailService::instance(), &platform::MailService::finished);
        f.trigger("mnuFSend");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_record + ".pid"), 20000);
        // The mail program is up, and the window takes typing.
        QCOMPARE(platform::MailService::instance().running(), 1);
        w->Text1->setFocus();
        w->Text1->moveCursor(QTextCursor::End);
        QTest::keyClicks(w->Text1, " more");
        QCOMPARE(w->Text1->Text(), QString("text more"));
        QVERIFY(ended.isEmpty());
        // Ends the stand-in's wait (a process of this test's own); then it and xdg-email end.
        const pid_t pid = readFile(m_record + ".pid").trimmed().toInt();
        QVERIFY(pid > 0);
        ::kill(pid, SIGTERM);
        QVERIFY(ended.wait(20000));
    }

    // A mail program still up when the program ends keeps running.
    void mailProgramOutlivesTheProgram()
    {
        if (m_child)
            return;
        // The stand-in for xdg-email is the program's own child here: killing it would
        // leave no trace of its end.
        qputenv("PATH", m_bin.toUtf8() + ':' + m_savedPath);
        qputenv("MAIL_EXIT", "0");
        qputenv("MAIL_SLEEP", "1");
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MAIL_TEST_CHILD"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {"sendAndQuit"});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), 0);
        QVERIFY(QFile::exists(m_record + ".pid"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_record + ".done"), 20000);
        QFile::remove(m_record + ".done");
        QFile::remove(m_record + ".pid");
    }

    // Run in a child by the test above: sends and ends at once.
    void sendAndQuit()
    {
        if (!m_child)
            return;
        FrameFixture f;
        f.trigger("mnuFSend");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_record + ".pid"), 20000);
        QCOMPARE(platform::MailService::instance().running(), 1);
    }

private:
    void writeDesktop(const QString &name, const QByteArray &keys)
    {
        writeScript(m_apps + '/' + name, "");
        QFile f(m_apps + '/' + name);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=true %u\n" + keys);
    }
    void setMailHandler(const QString &entry)
    {
        QFile f(m_apps + "/mimeapps.list");
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        if (!entry.isEmpty())
            f.write("[Default Applications]\nx-scheme-handler/mailto=" + entry.toUtf8() + "\n");
    }

    QTemporaryDir m_dir;
    QString m_apps;
    QByteArray m_savedPath;
    QString m_bin;
    QString m_record;
    bool m_child = false;
};

QTEST_MAIN(tst_mail)
#include "tst_mail.moc"
