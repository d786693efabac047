// Bookmarks: the stored form, the Bookmark menu of new browser windows, Add to bookmark,
// the visited-address list, and two running copies adding at once.
#include "BrowserSupport.h"
#include "FrameFixture.h"
#include "HttpTestServer.h"

#include "browser/Bookmarks.h"
#include "browser/Browser.h"
#include "components/HtmlViewer.h"
#include "i18n/MenuSet.h"
#include "settings/Registry.h"
#include "settings/RegistryApi.h"
#include "settings/RegistryStore.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QSet>
#include <QTest>

using namespace browsertest;

namespace {

// Checks bookmarks from both ends: through the menus of real browser windows and through the raw
// bytes in the store. Values are seeded before a window is made, because a window's bookmark items
// are filled at its making and stay as they are afterwards. A page is loaded from the local server
// by typing its address, mnuBAdd stores it, and a later window shows the result. The last test
// uses no window: two child processes report ready, get a line each, and their combined result is
// read back.
const QString Bookmarks = QString::fromLatin1(BookmarkKeyPath);

// The exact bytes and type of a stored value; empty when there is none.
QByteArray storedBytes(const QString &name, quint32 *type = nullptr)
{
    HKEY key = 0;
    // A key that can't be opened ends here with an empty result and leaves *type as the caller had
    // it.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, BookmarkKeyPath, 0, KEY_ACCESS_MASK, &key) != ERROR_SUCCESS)
        return {};
    quint32 t = 0;
    quint32 size = 0;
    QByteArray out;
    // The first call passes no buffer and only learns the size, which counts the terminating zero;
    // the second fills a buffer of exactly that size. A missing value skips both, so the result is
    // empty, while a stored empty text gives one zero byte.
    if (RegQueryValueExA(key, name.toLatin1(), &t, nullptr, &size) == ERROR_SUCCESS) {
        out.resize(size);
        RegQueryValueExA(key, name.toLatin1(), &t, out.data(), &size);
    }
    RegCloseKey(key);
    if (type)
        *type = t;
    return out;
}

// Goes through MenuSet::itemText because QAction::text holds ampersands doubled; the lists can
// then be compared with plain addresses.
QStringList itemTexts(const QList<QAction *> &items)
{
    QStringList out;
    for (QAction *a : items)
        out << i18n::MenuSet::itemText(a);
    return out;
}

// Return only starts the request. Callers wait for "Layout Complete..." before they add the page.
void typeAddress(frmMDI *frame, const QString &address)
{
    QLineEdit *edit = frame->URLCombo->lineEdit();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, address);
    QTest::keyClick(edit, Qt::Key_Return);
}

} // namespace

class TestBookmarks : public QObject {
    Q_OBJECT

private slots:
    void init() { clearStore(); }
    void storedStates_data();
    void storedStates();
    void addAtTheLimitStoresNothing();
    void visitedList();
    void addressWithAmpersandsShowsWholeAndIsRequestedExactly();
    void twoCopiesAddingAtOnceLoseNone();

private:
    HttpTestServer m_server;
};

void TestBookmarks::storedStates_data()
{
    QTest::addColumn<QString>("number");   // "BookmarksNumber", or "none" for no value
    QTest::addColumn<int>("stored");       // Bookmark1 .. BookmarkN hold "u1" .. "uN"
    QTest::addColumn<QStringList>("menu"); // the bookmark items of a new window
    QTest::addColumn<int>("next");         // the number the next Add uses
    QTest::newRow("none") << "none" << 0 << QStringList{""} << 1;
    QTest::newRow("three") << "3" << 3 << QStringList{"u3", "u1", "u2"} << 4;
    // A count that is no usable number: the consecutive stored values count.
    QTest::newRow("abc") << "abc" << 3 << QStringList{"u3", "u1", "u2"} << 4;
    QTest::newRow("-2") << "-2" << 2 << QStringList{"u2", "u1"} << 3;
    QTest::newRow("40000") << "40000" << 3 << QStringList{"u3", "u1", "u2"} << 4;
}

void TestBookmarks::storedStates()
{
    QFETCH(QString, number);
    QFETCH(int, stored);
    QFETCH(QStringList, menu);
    QFETCH(int, next);
    // For "none" the value is left out altogether, which is a different state from an empty text.
    if (number != QLatin1String("none"))
        storeText(Bookmarks, QStringLiteral("BookmarksNumber"), number);
    for (int i = 1; i <= stored; ++i)
        storeText(Bookmarks, QStringLiteral("Bookmark%1").arg(i), QStringLiteral("u%1").arg(i));

    FrameFixture f;
    frmNotePad *w = newBrowser(f.frame.get());
    const QList<QAction *> items = w->menus().arrayItems(QStringLiteral("mnuBookmarkName"));
    QCOMPARE(itemTexts(items), menu);
    // The menu reads Add, the separator, the bookmarks, then the hidden visited list.
    QMenu *bookmarkMenu = w->menus().menu(QStringLiteral("mnuBookmark"));
    QStringList order;
    for (QAction *a : bookmarkMenu->actions())
        order << a->objectName();
    QStringList expectedOrder{"mnuBAdd", "mnuSepbook"};
    // The items are numbered from 0, and there is at least one, so the visited list's separator
    // comes after mnuBookmarkName0 even when no bookmark is stored.
    for (int i = 0; i < menu.size(); ++i)
        expectedOrder << QStringLiteral("mnuBookmarkName%1").arg(i);
    expectedOrder << "mnuFileArray0";
    QCOMPARE(order, expectedOrder);

    // Add stores N+1 as text with its terminating zero, and the address beside it.
    const QString page = m_server.url("/page");
    typeAddress(f.frame.get(), page);
    QVERIFY(waitForStatus(f.frame.get(), QStringLiteral("Layout Complete...")));
    f.trigger(QStringLiteral("mnuBAdd"), w);
    quint32 type = 0;
    // In the "abc" row with three values, the add replaces the unusable count with "4" and a zero
    // byte and writes the address to Bookmark4.
    QCOMPARE(storedBytes(QStringLiteral("BookmarksNumber"), &type), QByteArray::number(next) + '\0');
    // Type 1 is REG_SZ, the registry's plain string type.
    QCOMPARE(type, 1u);
    QCOMPARE(storedBytes(QStringLiteral("Bookmark%1").arg(next), &type), page.toLatin1() + '\0');
    QCOMPARE(type, 1u);
    // The add must leave the older bookmarks byte for byte as they were.
    for (int i = 1; i <= stored; ++i)
        QCOMPARE(storedBytes(QStringLiteral("Bookmark%1").arg(i)), QStringLiteral("u%1").arg(i).toLatin1() + '\0');
    // This window's bookmark items stay; the address joins its visited list.
    QCOMPARE(itemTexts(w->menus().arrayItems(QStringLiteral("mnuBookmarkName"))), menu);
    // Item 0 of mnuFileArray is the separator with its empty text; addresses start at item 1.
    QCOMPARE(itemTexts(w->menus().arrayItems(QStringLiteral("mnuFileArray"))), QStringList({"", page}));

    // A window made afterwards lists the new bookmark first.
    frmNotePad *later = newBrowser(f.frame.get());
    // value(0) gives an empty string for an empty list, so a missing item fails the comparison
    // instead of stopping the program.
    QCOMPARE(itemTexts(later->menus().arrayItems(QStringLiteral("mnuBookmarkName"))).value(0), page);
    // Clicking a bookmark requests it with the busy pointer.
    StatusLog log(later, f.frame.get());
    later->menus().action(QStringLiteral("mnuBookmarkName0"))->trigger();
    QCOMPARE(log.requested.value(0), page);
    QCOMPARE(BrowserWindow::of(later)->mousePointer(), 13);
    QVERIFY(waitForStatus(f.frame.get(), QStringLiteral("Layout Complete...")));
    QCOMPARE(BrowserWindow::of(later)->mousePointer(), 0);
}

void TestBookmarks::addAtTheLimitStoresNothing()
{
    // Only the count is stored, with no bookmark beside it: a count at the limit is still usable
    // and is not replaced by counting the values.
    storeText(Bookmarks, QStringLiteral("BookmarksNumber"), QString::number(MaxBookmarks));
    FrameFixture f;
    frmNotePad *w = newBrowser(f.frame.get());
    typeAddress(f.frame.get(), m_server.url("/page"));
    QVERIFY(waitForStatus(f.frame.get(), QStringLiteral("Layout Complete...")));
    // The answer has to be queued before the trigger, since the message is asked while the command
    // runs.
    f.unexpectedQuestions.queueButton(platform::MsgAnswer::Ok);
    f.trigger(QStringLiteral("mnuBAdd"), w);
    QVERIFY(f.unexpectedQuestions.lastQuestion().text.contains(QLatin1String("32767")));
    QCOMPARE(storedBytes(QStringLiteral("BookmarksNumber")), QByteArray("32767") + '\0');
    QCOMPARE(storedBytes(QStringLiteral("Bookmark32768")), QByteArray());
    // The one item is the separator: an add that was refused doesn't reach the visited list
    // either.
    QCOMPARE(w->menus().arrayItems(QStringLiteral("mnuFileArray")).size(), 1);
}

void TestBookmarks::visitedList()
{
    FrameFixture f;
    frmNotePad *a = newBrowser(f.frame.get());
    QAction *separator = a->menus().action(QStringLiteral("mnuFileArray0"));
    // An empty address adds nothing and leaves the separator hidden (but is stored).
    f.trigger(QStringLiteral("mnuBAdd"), a);
    QVERIFY(!separator->isVisible());
    QCOMPARE(BrowserWindow::of(a)->VisitedCount, 0);
    QCOMPARE(storedBytes(QStringLiteral("Bookmark1")), QByteArray(1, '\0'));

    typeAddress(f.frame.get(), m_server.url("/page"));
    QVERIFY(waitForStatus(f.frame.get(), QStringLiteral("Layout Complete...")));
    f.trigger(QStringLiteral("mnuBAdd"), a);
    f.trigger(QStringLiteral("mnuBAdd"), a);
    QVERIFY(separator->isVisible());
    QCOMPARE(BrowserWindow::of(a)->VisitedCount, 1);
    QCOMPARE(
        itemTexts(a->menus().arrayItems(QStringLiteral("mnuFileArray"))), QStringList({"", m_server.url("/page")}));
    QCOMPARE(storedBytes(QStringLiteral("BookmarksNumber")), QByteArray("3") + '\0');

    // A second window keeps a list of its own.
    frmNotePad *b = newBrowser(f.frame.get());
    typeAddress(f.frame.get(), m_server.url("/other"));
    QVERIFY(waitForStatus(f.frame.get(), QStringLiteral("Layout Complete...")));
    f.trigger(QStringLiteral("mnuBAdd"), b);
    QCOMPARE(
        itemTexts(b->menus().arrayItems(QStringLiteral("mnuFileArray"))), QStringList({"", m_server.url("/other")}));
    QCOMPARE(BrowserWindow::of(a)->VisitedCount, 1);
    // Nor do the other window's bookmark items change.
    QCOMPARE(itemTexts(a->menus().arrayItems(QStringLiteral("mnuBookmarkName"))), QStringList{""});

    // A click on a visited item requests it; the pointer stays.
    StatusLog log(b, f.frame.get());
    b->menus().action(QStringLiteral("mnuFileArray1"))->trigger();
    QCOMPARE(log.requested, QStringList{m_server.url("/other")});
    QCOMPARE(BrowserWindow::of(b)->mousePointer(), 0);
    QVERIFY(waitForStatus(f.frame.get(), QStringLiteral("Layout Complete...")));
}

void TestBookmarks::addressWithAmpersandsShowsWholeAndIsRequestedExactly()
{
    const QString target = QStringLiteral("/echo/R&D?a=1&b=2");
    const QString address = m_server.url(target);
    FrameFixture f;
    frmNotePad *w = newBrowser(f.frame.get());
    typeAddress(f.frame.get(), address);
    QVERIFY(waitForStatus(f.frame.get(), QStringLiteral("Layout Complete...")));
    f.trigger(QStringLiteral("mnuBAdd"), w);
    QCOMPARE(storedBytes(QStringLiteral("Bookmark1")), address.toLatin1() + '\0');

    frmNotePad *later = newBrowser(f.frame.get());
    for (QAction *item : {later->menus().action(QStringLiteral("mnuBookmarkName0")),
             w->menus().action(QStringLiteral("mnuFileArray1"))}) {
        QVERIFY(item);
        // "&&" shows as one "&", so the menu shows the address whole.
        QCOMPARE(item->text(), QString(address).replace(QLatin1Char('&'), QLatin1String("&&")));
        QCOMPARE(i18n::MenuSet::itemText(item), address);
    }
    m_server.resetCounts();
    later->menus().action(QStringLiteral("mnuBookmarkName0"))->trigger();
    QVERIFY(waitForStatus(f.frame.get(), QStringLiteral("Layout Complete...")));
    QCOMPARE(pageRequests(m_server), QStringList{target});
    QCOMPARE(later->HTML1->URL(), address);
}

void TestBookmarks::twoCopiesAddingAtOnceLoseNone()
{
    EnsureApplicationKeys();
    RegistryStore::reset();
    const int each = 100;
    QList<QProcess *> copies;
    for (const char *prefix : {"first-", "second-"}) {
        auto *p = new QProcess(this);
        p->setProgram(QStringLiteral(BOOKMARK_ADDER_PATH));
        p->setArguments({QString::fromLatin1(prefix), QString::number(each)});
        p->start();
        QVERIFY(p->waitForStarted());
        copies << p;
    }
    // The line may already have been read in, and waitForReadyRead waits for new data only, so
    // canReadLine is asked first.
    for (QProcess *p : copies)
        QVERIFY(p->canReadLine() || p->waitForReadyRead(20000));
    // Both start adding at once (a QProcess writes only when asked to wait for it).
    for (QProcess *p : copies)
        p->write("go\n");
    for (QProcess *p : copies)
        QVERIFY(p->waitForBytesWritten(5000));
    for (QProcess *p : copies) {
        QVERIFY(p->waitForFinished(60000));
        // The child's exit code counts the adds that stored nothing, so 0 means all 100 of its
        // adds got a number.
        QCOMPARE(p->exitCode(), 0);
    }
    // Two copies with 100 adds each must leave "200"; had both used the same number once, the
    // count would end lower.
    QCOMPARE(storedBytes(QStringLiteral("BookmarksNumber")), QByteArray::number(2 * each) + '\0');
    QSet<QString> seen;
    for (int i = 1; i <= 2 * each; ++i) {
        QByteArray v = storedBytes(QStringLiteral("Bookmark%1").arg(i));
        // Drops the terminating zero, so that the text compares with the names below.
        v.chop(1);
        seen.insert(QString::fromLatin1(v));
    }
    // There are 200 slots and 200 different expected texts, so finding them all proves that each
    // was stored exactly once and none was overwritten.
    for (int i = 1; i <= each; ++i) {
        QVERIFY(seen.contains(QStringLiteral("first-%1").arg(i)));
        QVERIFY(seen.contains(QStringLiteral("second-%1").arg(i)));
    }
}

int main(int argc, char **argv)
{
    // Runs ahead of QApplication so that the environment is in place when the application starts.
    // The test object is made after the application and therefore destroyed before it.
    prepareEnvironment();
    QApplication app(argc, argv);
    TestBookmarks test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_bookmarks.moc"
