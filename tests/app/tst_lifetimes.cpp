// Windows closed while something still refers to them: the menus shown after a close, a
// close typed ahead into a question or a print, a browser window closed mid-load.

#include "FrameFixture.h"
#include "HttpTestServer.h"
#include "ScriptedAnswerer.h"

#include "browser/Browser.h"
#include "components/HtmlViewer.h"
#include "components/RichTextControl.h"
#include "document/Printing.h"
#include "search/Search.h"
#include "search/frmFind.h"
#include <QLineEdit>
#include <QPushButton>
#include "i18n/MenuSet.h"
#include "platform/Modal.h"
#include "platform/Printer.h"
#include "platform/IndexedToolBar.h"
#include <QWebEngineView>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPrinter>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Where keys go: the open menu, else the widget with the keyboard, else the frame.
QWidget *keyTarget(QWidget *frame)
{
    if (QWidget *popup = QApplication::activePopupWidget())
        return popup;
    if (QWidget *focus = QApplication::focusWidget())
        return focus;
    return frame;
}

void press(QWidget *frame, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(keyTarget(frame), key, modifiers);
    FrameFixture::settle();
}

QMenu *openMenu() { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); }

// The window-list entries of a shown Window menu.
QStringList windowList(QMenu *menu)
{
    QStringList out;
    for (QAction *a : menu->actions())
        if (!a->isSeparator() && a->text().startsWith(QLatin1Char('&')) && a->isCheckable())
            out << a->text();
    return out;
}

void closeMenus()
{
    while (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    FrameFixture::settle();
}

} // namespace

class tst_Lifetimes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void windowMenuAfterClose_data();
    void windowMenuAfterClose();
    void closeTypedAheadIntoPrompt_data();
    void closeTypedAheadIntoPrompt();
    void closeTypedAheadIntoCommand_data();
    void closeTypedAheadIntoCommand();
    void closeTypedAheadIntoPageQuestion();
    void closeTypedAheadIntoPrint();
    void browserClosedWhileLoading();
    void findInPageNotYetCome();
    void closeTypedAheadIntoPageFind();

private:
    QTemporaryDir m_dir;
};

void tst_Lifetimes::initTestCase() { QVERIFY(m_dir.isValid()); }

void tst_Lifetimes::windowMenuAfterClose_data()
{
    QTest::addColumn<bool>("byKeys");
    QTest::addColumn<int>("languageOfClosed");
    QTest::newRow("Alt+W") << true << -1;
    QTest::newRow("popup") << false << -1;
    // The closed window had switched its menus to another language and back.
    QTest::newRow("after a language switch") << true << 3;
}

// Start, Ctrl+N, the Window menu opened and closed, Ctrl+W, the Window menu again.
void tst_Lifetimes::windowMenuAfterClose()
{
    QFETCH(bool, byKeys);
    QFETCH(int, languageOfClosed);
    FrameFixture f;
    QVERIFY(f.activate());
    QWidget *frame = f.frame.get();
    press(frame, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(f.frame->documentWindows().size(), 2);
    QPointer<frmNotePad> second = f.active();
    if (languageOfClosed >= 0) {
        second->switchLanguage(qint16(languageOfClosed));
        second->switchLanguage(0);
    }

    auto showWindowMenu = [&]() -> QMenu * {
        if (byKeys) {
            press(frame, Qt::Key_W, Qt::AltModifier);
            return openMenu();
        }
        QMenu *menu = f.active()->menus().menu(QStringLiteral("mnuWindow"));
        menu->popup(frame->mapToGlobal(QPoint(20, 20)));
        FrameFixture::settle();
        return menu;
    };

    QMenu *menu = showWindowMenu();
    QVERIFY(menu);
    QCOMPARE(windowList(menu).size(), 2);
    press(frame, Qt::Key_Escape);
    press(frame, Qt::Key_Escape);
    closeMenus();

    press(frame, Qt::Key_W, Qt::ControlModifier);
    QVERIFY(!second);
    QCOMPARE(f.frame->documentWindows().size(), 1);

    menu = showWindowMenu();
    QVERIFY(menu);
    QCOMPARE(windowList(menu), QStringList{QStringLiteral("&1 Untitled")});
    // Shown once more, the list is made anew rather than grown.
    closeMenus();
    menu = showWindowMenu();
    QVERIFY(menu);
    QCOMPARE(windowList(menu).size(), 1);
    closeMenus();
}

void tst_Lifetimes::closeTypedAheadIntoPrompt_data()
{
    QTest::addColumn<bool>("exit");
    QTest::newRow("File > Exit, then Ctrl+W") << true;
    QTest::newRow("Ctrl+W, then Ctrl+W again") << false;
}

// A close typed ahead into a save prompt of the same window is refused: one question, and
// the answer No closes the window (or ends the program) once.
void tst_Lifetimes::closeTypedAheadIntoPrompt()
{
    QFETCH(bool, exit);
    FrameFixture f;
    QVERIFY(f.activate());
    QWidget *frame = f.frame.get();
    QPointer<frmNotePad> first = f.active();
    QTest::keyClicks(first->Text1, QStringLiteral("some text"));
    QSignalSpy ended(f.frame.get(), &frmMDI::programEnded);

    ScriptedAnswerer &answers = f.unexpectedQuestions;
    answers.whileNextAsked([&] { press(frame, Qt::Key_W, Qt::ControlModifier); });
    answers.queueButton(platform::MsgAnswer::No);
    if (exit) {
        press(frame, Qt::Key_F, Qt::AltModifier);
        QVERIFY(openMenu());
        press(frame, Qt::Key_X);
    } else {
        press(frame, Qt::Key_W, Qt::ControlModifier);
    }
    FrameFixture::settle();

    QCOMPARE(answers.questions().size(), 1);
    QVERIFY(answers.questions().first().text.contains(QStringLiteral("Untitled")));
    QVERIFY(!first);
    QCOMPARE(ended.size(), exit ? 1 : 0);
    if (!exit) {
        // The frame lives on and takes the next command.
        press(frame, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(f.frame->documentWindows().size(), 1);
    }
}

void tst_Lifetimes::closeTypedAheadIntoCommand_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("saves");
    // Find Next's "Cannot find": the search then went on in the deleted window.
    QTest::newRow("F3, Cannot find") << int(Qt::Key_F3) << false;
    // Save's dialog for an untitled text: the text was then written from the deleted window.
    QTest::newRow("Ctrl+S, the Save dialog") << int(Qt::Key_S) << true;
}

// A close typed ahead into a question of a command running on the window is refused; the
// command ends on the window, which closes afterwards.
void tst_Lifetimes::closeTypedAheadIntoCommand()
{
    QFETCH(int, key);
    QFETCH(bool, saves);
    FrameFixture f;
    QVERIFY(f.activate());
    QWidget *frame = f.frame.get();
    QPointer<frmNotePad> window = f.active();
    window->Text1->setFocus();
    QTest::keyClicks(window->Text1, QStringLiteral("some text"));
    FindText = QStringLiteral("absent");
    const QString file = m_dir.filePath(QStringLiteral("typedahead.rtf"));

    ScriptedAnswerer &answers = f.unexpectedQuestions;
    answers.whileNextAsked([&] { press(frame, Qt::Key_W, Qt::ControlModifier); });
    if (saves)
        answers.queueFile(file);
    else
        answers.queueButton(platform::MsgAnswer::Ok);
    press(frame, Qt::Key(key), saves ? Qt::ControlModifier : Qt::NoModifier);
    QCOMPARE(answers.questions().size(), 1);
    QVERIFY(window);
    QCOMPARE(QFileInfo::exists(file), saves);

    if (window->state()->Modified == VbTrue)
        answers.queueButton(platform::MsgAnswer::No);
    press(frame, Qt::Key_W, Qt::ControlModifier);
    QVERIFY(!window);
    FindText.clear();
}

// A browser window whose page shows an alert stays open through a close typed ahead into
// the alert; closed afterwards, it goes.
void tst_Lifetimes::closeTypedAheadIntoPageQuestion()
{
    HttpTestServer server;
    QVERIFY(server.isListening());
    FrameFixture f;
    QVERIFY(f.activate());
    QWidget *frame = f.frame.get();
    NewBrowserWindowOn(*f.frame, server.url(QStringLiteral("/other")));
    QPointer<frmNotePad> browser = f.active();
    QVERIFY(browser && browser->isBrowser());
    QTRY_VERIFY_WITH_TIMEOUT(!browser->HTML1->URL().isEmpty(), 20000);

    ScriptedAnswerer &answers = f.unexpectedQuestions;
    bool refused = false;
    answers.whileNextAsked([&] {
        press(frame, Qt::Key_W, Qt::ControlModifier);
        refused = browser && browser->isVisible();
    });
    answers.queueButton(platform::MsgAnswer::Ok);
    browser->HTML1->RequestDoc(server.url(QStringLiteral("/alert")));
    QTRY_COMPARE_WITH_TIMEOUT(answers.questions().size(), 1, 20000);
    QVERIFY(refused);
    QTRY_COMPARE_WITH_TIMEOUT(browser->HTML1->view()->title(), QStringLiteral("after alert"), 20000);

    press(frame, Qt::Key_W, Qt::ControlModifier);
    QVERIFY(!browser);
}

// Ctrl+W typed while the window prints does not take its text away mid-print.
void tst_Lifetimes::closeTypedAheadIntoPrint()
{
    const QString pdf = m_dir.filePath(QStringLiteral("closed.pdf"));
    platform::Printer &printer = platform::Printer::instance();
    printer.device()->setOutputFileName(pdf);
    printer.device()->setOutputFormat(QPrinter::PdfFormat);

    FrameFixture f;
    QVERIFY(f.activate());
    QWidget *frame = f.frame.get();
    QPointer<frmNotePad> window = f.active();
    QString text;
    for (int i = 0; i < 400; ++i)
        text += QStringLiteral("Line %1 of a text printed on several pages.\n").arg(i);
    window->Text1->setPlainText(text);
    window->Text1->setFocus();

    int pages = 0;
    printing::setPageObserver([&](int page, QProgressDialog *) {
        pages = page;
        if (page == 2)
            press(frame, Qt::Key_W, Qt::ControlModifier);
    });
    const auto restore = qScopeGuard([] { printing::setPageObserver({}); });
    PrintDocument(*f.frame, window);
    QVERIFY(pages >= 3);
    QVERIFY(window);
    QVERIFY(QFileInfo(pdf).size() > 0);
    f.unexpectedQuestions.queueButton(platform::MsgAnswer::No);
    press(frame, Qt::Key_W, Qt::ControlModifier);
    QVERIFY(!window);
}

// A browser window closed while its page is still coming; the page comes afterwards, and
// the bars shared by every window go on working for the next one.
void tst_Lifetimes::browserClosedWhileLoading()
{
    HttpTestServer server;
    QVERIFY(server.isListening());
    FrameFixture f;
    QVERIFY(f.activate());
    QWidget *frame = f.frame.get();
    NewBrowserWindowOn(*f.frame, server.url(QStringLiteral("/other")));
    QPointer<frmNotePad> first = f.active();
    QTRY_VERIFY_WITH_TIMEOUT(!first->HTML1->URL().isEmpty() && f.frame->URLCombo->count() > 0, 20000);

    first->HTML1->RequestDoc(server.url(QStringLiteral("/wait")));
    QTRY_COMPARE_WITH_TIMEOUT(server.heldCount(), 1, 20000);
    press(frame, Qt::Key_W, Qt::ControlModifier);
    QVERIFY(!first);
    server.setHolding(false);
    QTest::qWait(200);

    NewBrowserWindowOn(*f.frame, server.url(QStringLiteral("/page")));
    frmNotePad *second = f.active();
    QVERIFY(second && second->isBrowser());
    QTRY_COMPARE_WITH_TIMEOUT(f.frame->URLCombo->count(), 2, 20000);
    // Back walks the shared address list into the window that is left.
    const int before = server.hits(QStringLiteral("/other"));
    // Stop, if the page is still coming (Stop is offered only then).
    if (const QAction *stop = second->menus().action(QStringLiteral("mnuVStop")); stop && stop->isEnabled())
        f.trigger(QStringLiteral("mnuVStop"), second);
    QTest::mouseClick(f.frame->Toolbar2->buttonWidget(5), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(server.hits(QStringLiteral("/other")) > before, 20000);
}

// Find in a browser window whose first page has not come yet: there is nothing to search.
void tst_Lifetimes::findInPageNotYetCome()
{
    HttpTestServer server;
    QVERIFY(server.isListening());
    FrameFixture f;
    QVERIFY(f.activate());
    // The find dialog, opened from the editor window, stays open for the browser window.
    f.trigger(QStringLiteral("mnuSFind"));
    frmFind *dialog = frmFind::instance();
    QVERIFY(dialog && dialog->isVisible());
    NewBrowserWindowOn(*f.frame, server.url(QStringLiteral("/slow")));
    QTRY_COMPARE_WITH_TIMEOUT(server.hits(QStringLiteral("/slow")), 1, 20000);
    dialog->Text1->setText(QStringLiteral("anything"));
    f.unexpectedQuestions.queueButton(platform::MsgAnswer::Ok);
    QTest::mouseClick(dialog->cmdFind, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(f.unexpectedQuestions.questions().size(), 1, 20000);
    QCOMPARE(f.unexpectedQuestions.lastQuestion().text, QStringLiteral("Cannot find \"anything\""));
    FindText.clear();
}

// Two finds in a page, one right after the other: the engine ends the first inside its call
// for the second, and the first's "Cannot find" is asked. A close typed into that message
// closes the window; the engine's call must not go on in the page it belonged to.
void tst_Lifetimes::closeTypedAheadIntoPageFind()
{
    HttpTestServer server;
    QVERIFY(server.isListening());
    FrameFixture f;
    QVERIFY(f.activate());
    QWidget *frame = f.frame.get();
    NewBrowserWindowOn(*f.frame, server.url(QStringLiteral("/other")));
    QPointer<frmNotePad> browser = f.active();
    QVERIFY(browser && browser->isBrowser());
    QTRY_VERIFY_WITH_TIMEOUT(!browser->HTML1->URL().isEmpty(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!browser->HTML1->ReceivedUrl().isEmpty(), 20000);

    FindText = QStringLiteral("absent from the page");
    ScriptedAnswerer &answers = f.unexpectedQuestions;
    answers.whileNextAsked([&] {
        press(frame, Qt::Key_W, Qt::ControlModifier);
        // What the message's own loop does with a window closed in it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    answers.queueButton(platform::MsgAnswer::Ok);
    answers.queueButton(platform::MsgAnswer::Ok);
    // Find Next twice, as the find dialog's button pressed twice quickly.
    FindNextMatch(*f.frame);
    FindNextMatch(*f.frame);
    QTRY_VERIFY_WITH_TIMEOUT(answers.questions().size() >= 1, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!browser, 20000);
    // The second find's answer may come too, or go with its page.
    QTest::qWait(300);
    for (const platform::ModalQuestion &q : answers.questions())
        QCOMPARE(q.text, QStringLiteral("Cannot find \"absent from the page\""));
    answers.clear();
    FindText.clear();
}

QTEST_MAIN(tst_Lifetimes)
#include "tst_lifetimes.moc"
