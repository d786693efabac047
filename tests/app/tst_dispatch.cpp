#include "FrameFixture.h"

#include "components/HtmlViewer.h"
#include "components/RichTextControl.h"
#include "document/frmNotePad.h"
#include "i18n/MenuSet.h"
#include "document/FileCommands.h"
#include "platform/IndexedToolBar.h"
#include "platform/Printer.h"
#include "platform/Screen.h"

#include <QApplication>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

using i18n::Command;

Q_DECLARE_METATYPE(i18n::Command)

// Every toolbar button runs its command through the frame's one dispatcher.
class tst_dispatch : public QObject {
    Q_OBJECT
private slots:
    void editingToolbarButtonsRunTheirCommands_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<Command>("command"); // None: a separator, which raises no click
        const Command row[] = {Command::None, Command::NewBrowser, Command::NewDocument, Command::Open,
            Command::ToolbarSave, Command::None, Command::ToolbarFind, Command::None, Command::Print, Command::None,
            Command::Cut, Command::Copy, Command::Paste, Command::None, Command::Bold, Command::Italic,
            Command::Underline, Command::None, Command::Bullet, Command::None, Command::AlignLeft, Command::AlignCenter,
            Command::AlignRight, Command::None, Command::ToolbarColors};
        for (int i = 0; i < 25; ++i)
            QTest::addRow("button %d", i + 1) << i + 1 << row[i];
    }

    void editingToolbarButtonsRunTheirCommands()
    {
        QFETCH(int, index);
        QFETCH(Command, command);
        FrameFixture f;
        QApplication::setActiveWindow(f.frame.get());
        QVERIFY(QTest::qWaitForWindowActive(f.frame.get()));
        QList<i18n::CommandItem> seen;
        f.frame->commandObserver = [&](const i18n::CommandItem &item) { seen << item; };
        ScriptedAnswerer answers;
        // Open and Save ask for a file, Colors for a colour; cancelled, they change nothing.
        if (command == Command::Open || command == Command::ToolbarSave || command == Command::ToolbarColors)
            answers.queueCancel();
        // Print prints the window's text, here to a PDF file.
        QTemporaryDir printed;
        const QString pdf = printed.filePath(QStringLiteral("printed.pdf"));
        if (command == Command::Print) {
            platform::Printer::instance().device()->setOutputFormat(QPrinter::PdfFormat);
            platform::Printer::instance().device()->setOutputFileName(pdf);
        }
        f.frame->Toolbar1->click(index);
        if (command == Command::Print) {
            QVERIFY(QFile::exists(pdf));
            platform::Printer::instance().reset();
        }
        if (command == Command::None) {
            QVERIFY(seen.isEmpty());
            return;
        }
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].command, command);
        QCOMPARE(seen[0].index, index);
        QCOMPARE(i18n::needsDocument(seen[0].command), index > 4);
        // After the action the active window has the keyboard.
        // (In a browser window that is the web engine's view inside HTML1.)
        if (frmNotePad *w = f.active()) {
            if (w->isBrowser())
                QTRY_VERIFY(
                    QApplication::focusWidget() == w->HTML1 || w->HTML1->isAncestorOf(QApplication::focusWidget()));
            else
                QTRY_COMPARE(QApplication::focusWidget(), w->Text1);
        }
    }

    void browserToolbarButtonsRunTheirCommands()
    {
        FrameFixture f;
        QList<Command> seen;
        f.frame->commandObserver = [&](const i18n::CommandItem &item) { seen << item.command; };
        f.frame->Toolbar2->setButtonEnabled(11, true);
        // Open asks for a file (cancelled); Back and Forward on an empty list say so.
        ScriptedAnswerer answers;
        answers.queueCancel();
        answers.queueButton(platform::MsgAnswer::Ok);
        answers.queueButton(platform::MsgAnswer::Ok);
        for (int i = 1; i <= f.frame->Toolbar2->count(); ++i)
            f.frame->Toolbar2->click(i);
        QCOMPARE(seen,
            (QList<Command>{Command::NewBrowser, Command::BrowserOpen, Command::Back, Command::Forward,
                Command::StartPage, Command::Refresh, Command::Stop, Command::SearchPage}));
    }

    // The buttons that work today, by their effect.
    void newOpenAndSaveButtonsAct()
    {
        QTemporaryDir dir;
        FrameFixture f;
        QApplication::setActiveWindow(f.frame.get());
        QVERIFY(QTest::qWaitForWindowActive(f.frame.get()));
        f.frame->Toolbar1->click(3);
        QCOMPARE(f.active()->caption(), QString("Untitled:2"));
        QTRY_COMPARE(QApplication::focusWidget(), f.active()->Text1);

        const QString name = dir.filePath("picked.txt");
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("from disk\r\n");
        file.close();
        ScriptedAnswerer answers;
        answers.queueFile(name);
        f.frame->Toolbar1->click(4);
        QCOMPARE(f.active()->caption(), name.toUpper());
        QCOMPARE(f.active()->Text1->Text(), QString("from disk"));

        // The toolbar's Save writes RTF and keeps caption and Modified as they are.
        const QString saved = dir.filePath("toolbar.rtf");
        f.frame->mdiArea->setActiveSubWindow(f.window(2));
        f.active()->Text1->setText("typed");
        answers.queueFile(saved);
        f.frame->Toolbar1->click(5);
        QFile out(saved);
        QVERIFY(out.open(QIODevice::ReadOnly));
        QVERIFY(out.readAll().startsWith("{\\rtf1"));
        QCOMPARE(f.active()->caption(), QString("Untitled:2"));
    }

    // Opening with every slot taken says so with the normal pointer, and leaves it normal.
    void noQuestionUnderTheHourglass()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath("a.txt");
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        FrameFixture f;
        frmNotePad *first = f.window(1);
        while (DocumentsUpperBound() < DocumentTable::MaxSlots)
            AllocateDocumentSlot();
        ScriptedAnswerer answers;
        answers.queueButton(platform::MsgAnswer::Ok);
        OpenDocumentFile(*f.frame, name);
        QVERIFY(answers.lastQuestion().text.contains("32767"));
        QCOMPARE(answers.pointersWhileAsked(), QList<int>{-1});
        QCOMPARE(platform::Screen::mousePointer(), int(platform::Screen::Default));
        QVERIFY(!QGuiApplication::overrideCursor());
        // The table is back to what the windows use, for the fixture's shutdown.
        CreateDocumentTable();
        Documents[1] = first;
    }

    void documentButtonsDoNothingWithoutAWindow()
    {
        FrameFixture f;
        f.active()->close();
        FrameFixture::settle();
        QVERIFY(!f.active());
        QList<Command> seen;
        f.frame->commandObserver = [&](const i18n::CommandItem &item) { seen << item.command; };
        ScriptedAnswerer answers; // nothing may be asked
        // Enabled or not, a document button finds no window to act on.
        f.frame->Toolbar1->setButtonEnabled(5, true);
        f.frame->Toolbar1->click(5);
        f.frame->Toolbar2->click(5);
        QCOMPARE(seen, (QList<Command>{Command::ToolbarSave, Command::Back}));
        QVERIFY(!f.active());
    }

    void documentCommandsDoNothingWithoutAWindow_data()
    {
        QTest::addColumn<Command>("command");
        for (int c = int(Command::None); c <= int(Command::Forward); ++c)
            if (i18n::needsDocument(Command(c)))
                QTest::addRow("command %d", c) << Command(c);
    }

    // A command that acts on a window, run from the frame (its menus, its bars, a key) with
    // none open, asks nothing and opens nothing.
    void documentCommandsDoNothingWithoutAWindow()
    {
        QFETCH(Command, command);
        FrameFixture f;
        f.active()->close();
        FrameFixture::settle();
        QVERIFY(!f.active());
        ScriptedAnswerer answers; // nothing may be asked
        for (int index : {-1, 1}) {
            i18n::CommandItem item;
            item.command = command;
            item.index = index;
            f.frame->runCommand(item, nullptr);
            FrameFixture::settle();
        }
        QVERIFY(f.frame->documentWindows().isEmpty());
        QVERIFY(answers.questions().isEmpty());
    }
};

QTEST_MAIN(tst_dispatch)
#include "tst_dispatch.moc"
