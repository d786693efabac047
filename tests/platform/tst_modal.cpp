#include "ScriptedAnswerer.h"

#include "platform/CommonDialog.h"
#include "platform/Screen.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class tst_modal : public QObject {
    Q_OBJECT
private slots:
    void scriptedAnswerRecordsQuestion()
    {
        ScriptedAnswerer answers;
        answers.queueButton(platform::MsgAnswer::No);
        QCOMPARE(platform::messageBox("Body", 51, "Title"), platform::MsgAnswer::No);
        QCOMPARE(answers.questions().size(), 1);
        QCOMPARE(answers.lastQuestion().style, 51);
        QCOMPARE(answers.lastQuestion().title, QString("Title"));
        QCOMPARE(answers.lastQuestion().text, QString("Body"));
    }

    // An answer meant for a file dialog never answers a message box by accident.
    void answerOfAnotherKindFails()
    {
        ScriptedAnswerer answers;
        answers.queueFile("/tmp/x.txt");
        QEXPECT_FAIL("", "a file answer met a message question", Continue);
        platform::messageBox("Body", 0, "Title");
        answers.clear();
    }

    void qtFiltersShowEachPatternOnce_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("qt");
        QTest::newRow("described patterns") << "Text Files (*.txt)|*.txt|RTF Files (*.rtf)|*.rtf|All Files (*.*)|*.*"
                                            << QStringList{"Text Files (*.txt)", "RTF Files (*.rtf)", "All Files (*)"};
        QTest::newRow("plain descriptions")
            << "Text|*.txt|Rich Text Format|*.rtf" << QStringList{"Text (*.txt)", "Rich Text Format (*.rtf)"};
        QTest::newRow("several patterns") << "Pages|*.htm;*.html" << QStringList{"Pages (*.htm *.html)"};
        QTest::newRow("all without space") << "All(*.*)|*.*" << QStringList{"All (*)"};
    }

    void qtFiltersShowEachPatternOnce()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, qt);
        QCOMPARE(platform::qtNameFilters(filter), qt);
    }

    // The real dialog lists a name without a dot under "All Files", and the component
    // opens it as picked, without the default extension.
    void allFilesShowsNamesWithoutADot()
    {
        QTemporaryDir dir;
        QFile readme(dir.filePath("README"));
        QVERIFY(readme.open(QIODevice::WriteOnly));
        readme.close();
        platform::ModalQuestion q;
        q.kind = platform::ModalQuestion::OpenFile;
        q.file.filter = "Text Files (*.txt)|*.txt|RTF Files (*.rtf)|*.rtf|All Files (*.*)|*.*";
        q.file.filterIndex = 3;
        q.file.defaultExt = ".rtf";
        q.file.initDir = dir.path();
        std::unique_ptr<QFileDialog> dlg(static_cast<QFileDialog *>(platform::makeFileDialog(q, nullptr)));
        dlg->setOption(QFileDialog::DontUseNativeDialog);
        QCOMPARE(dlg->nameFilters(), platform::qtNameFilters(q.file.filter));
        QCOMPARE(dlg->selectedNameFilter(), QString("All Files (*)"));
        QVERIFY(dlg->defaultSuffix().isEmpty());
        dlg->show();
        auto *list = dlg->findChild<QListView *>("listView");
        QVERIFY(list);
        QTRY_VERIFY(
            !list->model()
                 ->match(list->model()->index(0, 0, list->rootIndex()), Qt::DisplayRole, "README", 1, Qt::MatchExactly)
                 .isEmpty());

        platform::CommonDialog component;
        component.DefaultExt = ".rtf";
        ScriptedAnswerer answers;
        answers.queueFile(dir.filePath("README"));
        QCOMPARE(component.ShowOpen(), 0);
        QCOMPARE(component.FileName, dir.filePath("README"));
        // A name typed into the Save dialog still gets the default extension.
        answers.queueFile(dir.filePath("notes"));
        QCOMPARE(component.ShowSave(), 0);
        QCOMPARE(component.FileName, dir.filePath("notes.rtf"));
    }

    // A message box with a short text is still wide enough for its whole title.
    void messageBoxShowsItsTitleWhole_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("program name") << "Quillane"
                                      << "Done.";
        QTest::newRow("long title") << "Mail Send Error 3 from the desktop's mail hand-off"
                                    << "No.";
    }
    void messageBoxShowsItsTitleWhole()
    {
        QFETCH(QString, title);
        QFETCH(QString, text);
        platform::ModalQuestion q;
        q.kind = platform::ModalQuestion::Message;
        q.title = title;
        q.text = text;
        std::unique_ptr<QMessageBox> box(platform::makeMessageBox(q, nullptr));
        box->show();
        QFont bold = box->font();
        bold.setBold(true);
        // Room for the title and for the close, maximise and minimise buttons of a title bar.
        QVERIFY2(box->width() >= QFontMetrics(bold).horizontalAdvance(title) + 100,
            qPrintable(QString::number(box->width())));
        QCOMPARE(box->windowTitle(), title);
        box->close();
    }

    void askingWindowClosedWhileAsked_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("message") << int(platform::ModalQuestion::Message);
        QTest::newRow("open") << int(platform::ModalQuestion::OpenFile);
        QTest::newRow("font") << int(platform::ModalQuestion::Font);
        QTest::newRow("colour") << int(platform::ModalQuestion::Color);
        QTest::newRow("login") << int(platform::ModalQuestion::Login);
    }

    // The real dialog is up when the window that asked is closed and deleted inside the
    // dialog's loop (a close typed ahead): the dialog goes with it, the question counts as
    // cancelled, and nothing frees the dialog a second time.
    void askingWindowClosedWhileAsked()
    {
        QFETCH(int, kind);
        auto *window = new QWidget;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        QPointer<QWidget> asking(window);
        bool openWhileUp = false;
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                openWhileUp = platform::questionOpenIn(asking);
                asking->close();
            },
            Qt::QueuedConnection);
        platform::ModalQuestion q;
        q.kind = platform::ModalQuestion::Kind(kind);
        q.title = "Quillane";
        q.text = "Asked by a window that goes";
        q.style = platform::MsgStyle::YesNoCancel;
        const platform::ModalAnswer answer = platform::ask(q, window);
        QVERIFY(!asking);
        QVERIFY(openWhileUp);
        QVERIFY(!answer.accepted);
        QCOMPARE(answer.button, platform::MsgAnswer::Cancel);
        QVERIFY(!QApplication::activeModalWidget());
    }

    // Nobody answers under the hourglass; nested hourglasses keep it up to the outermost.
    void questionsComeWithTheNormalPointer()
    {
        ScriptedAnswerer answers;
        answers.queueButton(platform::MsgAnswer::Ok);
        {
            // The braces matter: an hourglass ends with its scope, so the pointer can be checked
            // after the inner one and again after the outer.
            platform::Hourglass outer;
            {
                platform::Hourglass inner;
                platform::messageBox("asked while busy", 0, "Quillane");
                // Putting the hourglass aside for the question is temporary; it is back once
                // messageBox returns.
                QCOMPARE(platform::Screen::mousePointer(), int(platform::Screen::Hourglass));
            }
            QCOMPARE(platform::Screen::mousePointer(), int(platform::Screen::Hourglass));
            QVERIFY(QGuiApplication::overrideCursor());
        }
        QCOMPARE(platform::Screen::mousePointer(), int(platform::Screen::Default));
        QVERIFY(!QGuiApplication::overrideCursor());
        QCOMPARE(answers.pointersWhileAsked(), QList<int>{-1});
    }
};

QTEST_MAIN(tst_modal)
#include "tst_modal.moc"
