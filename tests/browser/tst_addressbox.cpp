// The address box and the Back and Forward buttons, against a local HTTP server: what is
// selected, what is requested (by the viewer and as the server saw it), what is said.
#include "BrowserSupport.h"
#include "FrameFixture.h"
#include "HttpTestServer.h"

#include "browser/Browser.h"
#include "browser/BrowserBars.h"
#include "browser/BrowserSession.h"
#include "components/HtmlViewer.h"
#include "platform/IndexedToolBar.h"
#include "settings/Registry.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QWebEnginePage>
#include <QLineEdit>
#include <QSet>
#include <QTest>

using namespace browsertest;

namespace {

constexpr int BackButton = 5;
constexpr int ForwardButton = 6;

void typeAddress(frmMDI *frame, const QString &address, bool enter = true)
{
    QLineEdit *edit = frame->URLCombo->lineEdit();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, address);
    if (enter)
        QTest::keyClick(edit, Qt::Key_Return);
}

// Picks an entry from the box's list with the mouse, as a person does.
void pickEntry(QComboBox *box, int index)
{
    box->showPopup();
    QAbstractItemView *view = box->view();
    QVERIFY(waitUntil([&] { return view->isVisible(); }, 5000));
    const QRect rect = view->visualRect(view->model()->index(index, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
}

} // namespace

class TestAddressBox : public QObject {
    Q_OBJECT

private slots:
    void init() { clearStore(); }
    void backAndForward_data();
    void backAndForward();
    void enterRequestsOnce_data();
    void enterRequestsOnce();
    void otherKeysRequestNothing();
    void scriptAndDataAddressesAreRefused_data();
    void scriptAndDataAddressesAreRefused();
    void wordsGoToTheSearchPage_data();
    void wordsGoToTheSearchPage();

private:
    // A browser window whose address box lists `entries` addresses that arrived.
    frmNotePad *browserWithEntries(FrameFixture &f, int entries);
    QString entry(int i) const { return m_server.url(QStringLiteral("/wait?%1").arg(i)); }

    HttpTestServer m_server;
};

frmNotePad *TestAddressBox::browserWithEntries(FrameFixture &f, int entries)
{
    frmNotePad *w = newBrowser(f.frame.get());
    m_server.setHolding(false);
    for (int i = 0; i < entries; ++i) {
        typeAddress(f.frame.get(), entry(i));
        if (!waitUntil([&] {
                return f.frame->URLCombo->count() == i + 1 && statusText(f.frame.get()) == "Layout Complete...";
            }))
            return nullptr;
    }
    // From here on the pages wait, so that no request adds to the list.
    m_server.setHolding(true);
    m_server.resetCounts();
    return w;
}

void TestAddressBox::backAndForward_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("pick");   // the entry picked from the list, or -1
    QTest::addColumn<bool>("typed"); // typed into the box after the pick
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("message");        // "Sorry.  Can't go any further..."
    QTest::addColumn<int>("selected");        // the selected entry afterwards
    QTest::addColumn<QList<int>>("requests"); // the entries requested, in order

    const QList<int> none;
    for (bool typed : {false, true}) {
        const char *t = typed ? ", typed" : "";
        // No entries, and one: neither button can go anywhere.
        for (int button : {BackButton, ForwardButton}) {
            const char *b = button == BackButton ? "Back" : "Forward";
            QTest::addRow("%s, 0 entries%s", b, t) << 0 << -1 << typed << button << true << -1 << none;
            QTest::addRow("%s, 1 entry, none picked%s", b, t) << 1 << -1 << typed << button << true << -1 << none;
            QTest::addRow("%s, 1 entry, picked%s", b, t)
                << 1 << 0 << typed << button << true << (typed ? -1 : 0) << none;
        }
        // Three entries: Back goes to the next-to-last whatever was selected, and asks for
        // it twice (the selection's request and its own).
        for (int pick : {-1, 0, 2})
            QTest::addRow("Back, 3 entries, picked %d%s", pick, t)
                << 3 << pick << typed << BackButton << false << 1 << QList<int>{1, 1};
    }
    // Forward goes one on from a selected entry that is not the last, with one request.
    QTest::newRow("Forward, 3 entries, none picked") << 3 << -1 << false << ForwardButton << true << -1 << none;
    QTest::newRow("Forward, 3 entries, picked 0") << 3 << 0 << false << ForwardButton << false << 1 << QList<int>{1};
    QTest::newRow("Forward, 3 entries, picked last") << 3 << 2 << false << ForwardButton << true << 2 << none;
    QTest::newRow("Forward, 3 entries, picked 0, typed") << 3 << 0 << true << ForwardButton << true << -1 << none;
    QTest::newRow("Forward, 3 entries, picked last, typed") << 3 << 2 << true << ForwardButton << true << -1 << none;
}

void TestAddressBox::backAndForward()
{
    QFETCH(int, entries);
    QFETCH(int, pick);
    QFETCH(bool, typed);
    QFETCH(int, button);
    QFETCH(bool, message);
    QFETCH(int, selected);
    QFETCH(QList<int>, requests);

    FrameFixture f;
    frmNotePad *w = browserWithEntries(f, entries);
    QVERIFY(w);
    QComboBox *box = f.frame->URLCombo;
    BrowserBars *bars = &f.frame->browserSession().bars();
    if (pick >= 0) {
        pickEntry(box, pick);
        QCOMPARE(bars->selectedEntry(), pick);
        QCOMPARE(box->currentText(), entry(pick));
        QVERIFY(waitUntil([&] { return m_server.heldCount() == 1; }));
        m_server.resetCounts();
    }
    if (typed)
        QTest::keyClicks(box->lineEdit(), QStringLiteral("x"));
    QCOMPARE(bars->selectedEntry(), typed ? -1 : pick);

    StatusLog log(w, f.frame.get());
    if (message)
        f.unexpectedQuestions.queueButton(platform::MsgAnswer::Ok);
    f.frame->Toolbar2->click(button);
    if (message) {
        const platform::ModalQuestion q = f.unexpectedQuestions.lastQuestion();
        QCOMPARE(q.kind, platform::ModalQuestion::Message);
        QCOMPARE(q.text, QStringLiteral("Sorry.  Can't go any further..."));
        QCOMPARE(q.title, QStringLiteral("Quillane"));
        QCOMPARE(q.style, platform::MsgStyle::OkOnly);
    } else {
        QVERIFY(f.unexpectedQuestions.questions().isEmpty());
    }
    QCOMPARE(bars->selectedEntry(), selected);
    QStringList wanted;
    for (int i : requests)
        wanted << entry(i);
    QCOMPARE(log.requested, wanted);
    if (!requests.isEmpty()) {
        QCOMPARE(box->currentText(), entry(requests.last()));
        QCOMPARE(BrowserWindow::of(w)->mousePointer(), 13);
        // The server sees the page the last request asked for; a request replaced at once
        // may never reach it.
        QVERIFY(waitUntil(
            [&] { return pageRequests(m_server).contains(QStringLiteral("/wait?%1").arg(requests.last())); }));
        const QStringList seen = pageRequests(m_server);
        QCOMPARE(
            QSet<QString>(seen.begin(), seen.end()), QSet<QString>{QStringLiteral("/wait?%1").arg(requests.last())});
        QVERIFY(seen.size() <= requests.size());
    } else {
        QCoreApplication::processEvents();
        QCOMPARE(pageRequests(m_server), QStringList());
    }
    // Nothing was added to the list meanwhile.
    QCOMPARE(box->count(), entries);
    m_server.setHolding(false);
}

void TestAddressBox::enterRequestsOnce_data()
{
    QTest::addColumn<bool>("equalToAnEntry");
    QTest::newRow("text of an entry") << true;
    QTest::newRow("new text") << false;
}

// Return with the text of an entry is one request, not a pick and a request.
void TestAddressBox::enterRequestsOnce()
{
    QFETCH(bool, equalToAnEntry);
    FrameFixture f;
    frmNotePad *w = browserWithEntries(f, 2);
    QVERIFY(w);
    StatusLog log(w, f.frame.get());
    const QString address = equalToAnEntry ? entry(0) : entry(7);
    typeAddress(f.frame.get(), address);
    QCOMPARE(log.requested, QStringList{address});
    QCOMPARE(BrowserWindow::of(w)->mousePointer(), 13);
    QCOMPARE(f.frame->browserSession().bars().selectedEntry(), -1);
    QVERIFY(waitUntil([&] { return m_server.heldCount() == 1; }));
    m_server.setHolding(false);
    QVERIFY(waitForStatus(f.frame.get(), QStringLiteral("Layout Complete...")));
    QCOMPARE(pageRequests(m_server), QStringList{address.mid(address.indexOf(QLatin1String("/wait")))});
    QCOMPARE(log.requested, QStringList{address});
    QCOMPARE(BrowserWindow::of(w)->mousePointer(), 0);
    // The list gains the document's address when it arrives.
    QCOMPARE(f.frame->URLCombo->count(), 3);
    QCOMPARE(f.frame->URLCombo->itemText(2), address);
}

void TestAddressBox::otherKeysRequestNothing()
{
    FrameFixture f;
    frmNotePad *w = browserWithEntries(f, 1);
    QVERIFY(w);
    StatusLog log(w, f.frame.get());
    typeAddress(f.frame.get(), entry(0), false);
    QTest::keyClick(f.frame->URLCombo->lineEdit(), Qt::Key_Tab);
    QTest::keyClick(f.frame->URLCombo->lineEdit(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    QCOMPARE(log.requested, QStringList());
    QCOMPARE(BrowserWindow::of(w)->mousePointer(), 0);
    // Typing did not complete the text.
    typeAddress(f.frame.get(), m_server.url(QStringLiteral("/wa")), false);
    QCOMPARE(f.frame->URLCombo->currentText(), m_server.url(QStringLiteral("/wa")));
    m_server.setHolding(false);
}

// A javascript: address would run in the page shown, with its rights; a data: address
// would pose as a page of its own. Typed or pasted into the box, neither is opened.
void TestAddressBox::scriptAndDataAddressesAreRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("how"); // "typed", "pasted", or typed and then "refresh"
    QTest::addColumn<QString>("scheme");
    const QString script = QStringLiteral("javascript:document.title='ran'");
    QTest::newRow("javascript typed") << script << "typed"
                                      << "javascript";
    QTest::newRow("javascript pasted, spaces and capitals") << "  JavaScript:document.title='ran'"
                                                            << "pasted"
                                                            << "javascript";
    QTest::newRow("javascript pasted, a tab inside") << "java\tscript:document.title='ran'"
                                                     << "pasted"
                                                     << "javascript";
    QTest::newRow("javascript pasted, a line break first") << "\n" + script << "pasted"
                                                           << "javascript";
    QTest::newRow("javascript inside view-source") << "view-source:" + script << "typed"
                                                   << "javascript";
    QTest::newRow("javascript, then Refresh") << script << "refresh"
                                              << "javascript";
    QTest::newRow("data typed") << "data:text/html,<title>ran</title><script>document.title='ran'</script>"
                                << "typed"
                                << "data";
    QTest::newRow("data pasted") << "DATA:text/html;base64,PHRpdGxlPnJhbjwvdGl0bGU+"
                                 << "pasted"
                                 << "data";
}

void TestAddressBox::scriptAndDataAddressesAreRefused()
{
    QFETCH(QString, text);
    QFETCH(QString, how);
    QFETCH(QString, scheme);
    m_server.setHolding(false);
    FrameFixture f;
    frmNotePad *w = newBrowser(f.frame.get());
    typeAddress(f.frame.get(), m_server.url(QStringLiteral("/page")));
    QVERIFY(waitForStatus(f.frame.get(), QStringLiteral("Layout Complete...")));
    m_server.resetCounts();
    StatusLog log(w, f.frame.get());
    QLineEdit *edit = f.frame->URLCombo->lineEdit();
    if (how == QLatin1String("pasted")) {
        QGuiApplication::clipboard()->setText(text);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QVERIFY(f.frame->URLCombo->currentText().contains(QLatin1String("script:"), Qt::CaseInsensitive)
            || f.frame->URLCombo->currentText().contains(QLatin1String("data:"), Qt::CaseInsensitive));
        QTest::keyClick(edit, Qt::Key_Return);
    } else {
        typeAddress(f.frame.get(), text, how == QLatin1String("typed"));
        if (how == QLatin1String("refresh"))
            f.trigger(QStringLiteral("mnuVRefresh"), w);
    }
    QCOMPARE(statusText(f.frame.get()), QStringLiteral("The address box does not open %1: addresses.").arg(scheme));
    QCOMPARE(log.requested, QStringList());
    QCOMPARE(BrowserWindow::of(w)->mousePointer(), 0);
    QCOMPARE(w->HTML1->URL(), m_server.url(QStringLiteral("/page")));
    // Nothing ran in the page, and it was not replaced.
    QTest::qWait(200);
    QCOMPARE(w->HTML1->page()->title(), QStringLiteral("Test page"));
    QVERIFY(pageText(w->HTML1->page()).contains(QLatin1String("Hello page")));
    QCOMPARE(pageRequests(m_server), QStringList());
}

// Words are no address: they go to the search page when its address has a place (%s) for
// them, else a message says so. Host names with a dot, "localhost" and IP addresses stay
// addresses.
void TestAddressBox::wordsGoToTheSearchPage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("searchHasPlace");
    QTest::addColumn<QString>("requested"); // the path the server is asked for; empty: a message
    QTest::newRow("words") << "cheap flights" << true << "/echo?q=cheap%20flights&x=1";
    QTest::newRow("one word, no dot") << "intranet" << true << "/echo?q=intranet&x=1";
    QTest::newRow("words after a colon") << "note: read this" << true << "/echo?q=note%3A%20read%20this&x=1";
    QTest::newRow("spaces around and between") << "  two   words " << true << "/echo?q=two%20words&x=1";
    QTest::newRow("signs in the words") << "a&b=c #1" << true << "/echo?q=a%26b%3Dc%20%231&x=1";
    QTest::newRow("no place for words") << "cheap flights" << false << "";
    QTest::newRow("an IP address and port") << "127.0.0.1:PORT/echo?ip" << true << "/echo?ip";
    QTest::newRow("localhost and port") << "localhost:PORT/echo?local" << true << "/echo?local";
    QTest::newRow("a full address") << "http://127.0.0.1:PORT/echo?full" << true << "/echo?full";
}

void TestAddressBox::wordsGoToTheSearchPage()
{
    QFETCH(QString, text);
    QFETCH(bool, searchHasPlace);
    QFETCH(QString, requested);
    m_server.setHolding(false);
    text.replace(QLatin1String("PORT"), QString::number(m_server.port()));
    // As the Preferences dialog stores it; the frame reads it at start-up.
    storeText(QString::fromLatin1(PreferencesKeyPath), QStringLiteral("Search Page"),
        m_server.url(searchHasPlace ? QStringLiteral("/echo?q=%s&x=1") : QStringLiteral("/echo")));
    FrameFixture f;
    frmNotePad *w = newBrowser(f.frame.get());
    QVERIFY(waitUntil([&] { return !w->HTML1->page()->url().isEmpty(); }));
    m_server.resetCounts();
    StatusLog log(w, f.frame.get());
    if (requested.isEmpty())
        f.unexpectedQuestions.queueButton(platform::MsgAnswer::Ok);
    typeAddress(f.frame.get(), text);
    if (requested.isEmpty()) {
        const platform::ModalQuestion q = f.unexpectedQuestions.lastQuestion();
        QCOMPARE(q.kind, platform::ModalQuestion::Message);
        QVERIFY2(q.text.startsWith(QStringLiteral("\"cheap flights\" is not an address.")), qPrintable(q.text));
        QCOMPARE(q.title, QStringLiteral("Quillane"));
        QCOMPARE(log.requested, QStringList());
        QCOMPARE(BrowserWindow::of(w)->mousePointer(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(pageRequests(m_server), QStringList());
        return;
    }
    QVERIFY(waitForStatus(f.frame.get(), QStringLiteral("Layout Complete...")));
    QCOMPARE(pageRequests(m_server), QStringList{requested});
    QCOMPARE(log.requested.size(), 1);
}

int main(int argc, char **argv)
{
    prepareEnvironment();
    QApplication app(argc, argv);
    TestAddressBox test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_addressbox.moc"
