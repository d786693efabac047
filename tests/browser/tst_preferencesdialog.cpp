#include "FrameFixture.h"

#include "browser/Browser.h"
#include "browser/Form3.h"
#include "settings/Registry.h"
#include "settings/RegistryStore.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The type and bytes stored under a Preferences value; type 0 and no bytes when missing.
QPair<quint32, QByteArray> stored(const char *name)
{
    HKEY key = 0;
    QPair<quint32, QByteArray> out{0, {}};
    if (RegOpenKeyExA(HKEY_CURRENT_USER, PreferencesKeyPath, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return out;
    quint32 size = 0;
    // Asks twice: the call without a buffer yields the type and the size, the second fills an
    // array of that size. A value that is missing leaves the pair at type 0 with no bytes.
    if (RegQueryValueExA(key, name, &out.first, nullptr, &size) == ERROR_SUCCESS) {
        out.second.resize(size);
        RegQueryValueExA(key, name, &out.first, out.second.data(), &size);
    }
    RegCloseKey(key);
    return out;
}

QByteArray text(const char *s) { return QByteArray(s, int(qstrlen(s)) + 1); } // with its zero

} // namespace

class tst_preferencesdialog : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void okCancelAndClose_data();
    void okCancelAndClose();
    void preferencesWhileOpenKeepsTheEdits();
    void enterAndEscDoNothing();

private:
    Form3 *open(FrameFixture &f);
    std::unique_ptr<QTemporaryDir> m_config;
};

void tst_preferencesdialog::init()
{
    m_config = std::make_unique<QTemporaryDir>();
    qputenv("QUILLANE_TEST_CONFIG", "1");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config->path()));
    RegistryStore::reset();
}

// The run's addresses as the frame's load left them, then changed by something else.
static void setRunAddresses()
{
    StartPageUrl = QStringLiteral("http://run.example/start");
    SearchPageUrl = QStringLiteral("http://run.example/search");
}

void tst_preferencesdialog::cleanup()
{
    RegistryStore::reset();
    m_config.reset();
}

// Goes through the menu command and then picks the form up from its static instance. It may be
// called while the form is already open, which is how one test checks that no second form appears.
Form3 *tst_preferencesdialog::open(FrameFixture &f)
{
    f.trigger("mnuVPreferences", f.window(1));
    Form3 *form = Form3::instance();
    // Shown and modeless; nullptr fails the caller's checks.
    if (form && (!form->isVisible() || form->isModal()))
        return nullptr;
    return form;
}

void tst_preferencesdialog::okCancelAndClose_data()
{
    QTest::addColumn<QString>("storedStart"); // null: not stored
    QTest::addColumn<QString>("storedSearch");
    QTest::addColumn<QString>("typedStart"); // null: box left alone
    QTest::addColumn<QString>("typedSearch");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("runStart");
    QTest::addColumn<QString>("runSearch");
    QTest::addColumn<QByteArray>("bytesStart"); // empty: not stored
    QTest::addColumn<QByteArray>("bytesSearch");

    const QString a = QStringLiteral("http://a.example/"), b = QStringLiteral("http://b.example/q?");
    const QString runA = QStringLiteral("http://run.example/start"), runB = QStringLiteral("http://run.example/search");
    QTest::newRow("stored, OK without edits rewrites them") << a << b << QString() << QString() << "ok" << a << b
                                                            << text("http://a.example/") << text("http://b.example/q?");
    QTest::newRow("nothing stored, OK stores empty texts") << QString() << QString() << QString() << QString() << "ok"
                                                           << ""
                                                           << "" << text("") << text("");
    QTest::newRow("typed start page taken as typed")
        << a << b << " new.example " << QString() << "ok"
        << " new.example " << b << text(" new.example ") << text("http://b.example/q?");
    QTest::newRow("both emptied") << a << b << ""
                                  << ""
                                  << "ok"
                                  << ""
                                  << "" << text("") << text("");
    QTest::newRow("Cancel after edits") << a << b << "x"
                                        << "y"
                                        << "cancel" << runA << runB << text("http://a.example/")
                                        << text("http://b.example/q?");
    QTest::newRow("close box after edits") << a << QString() << "x"
                                           << "y"
                                           << "close" << runA << runB << text("http://a.example/") << QByteArray();
}

void tst_preferencesdialog::okCancelAndClose()
{
    QFETCH(QString, storedStart);
    QFETCH(QString, storedSearch);
    QFETCH(QString, typedStart);
    QFETCH(QString, typedSearch);
    QFETCH(QString, button);
    QFETCH(QString, runStart);
    QFETCH(QString, runSearch);
    QFETCH(QByteArray, bytesStart);
    QFETCH(QByteArray, bytesSearch);

    FrameFixture f;
    // Comes after the frame is built, because loading the frame sets the same globals and would
    // overwrite these addresses.
    setRunAddresses();
    const QString prefs = QString::fromLatin1(PreferencesKeyPath);
    if (!storedStart.isNull())
        WriteRegistryValue(prefs, QStringLiteral("startpage"), storedStart, 1);
    if (!storedSearch.isNull())
        WriteRegistryValue(prefs, QStringLiteral("Search Page"), storedSearch, 1);

    Form3 *form = open(f);
    QVERIFY(form);
    // The boxes show what is stored, not the run's addresses.
    QCOMPARE(form->Text1->text(), storedStart.isNull() ? QString() : storedStart);
    QCOMPARE(form->Text2->text(), storedSearch.isNull() ? QString() : storedSearch);
    if (!typedStart.isNull()) {
        // Selecting and deleting first makes the typed text replace the loaded one. With an empty
        // typed text, this step alone does the work.
        form->Text1->selectAll();
        QTest::keyClick(form->Text1, Qt::Key_Delete);
        QTest::keyClicks(form->Text1, typedStart);
    }
    if (!typedSearch.isNull()) {
        form->Text2->selectAll();
        QTest::keyClick(form->Text2, Qt::Key_Delete);
        QTest::keyClicks(form->Text2, typedSearch);
    }
    if (button == "ok")
        QTest::mouseClick(form->PrefButtonOk, Qt::LeftButton);
    else if (button == "cancel")
        QTest::mouseClick(form->PrefCancel, Qt::LeftButton);
    else
        QVERIFY(form->close());
    FrameFixture::settle();
    // Checked after events have settled; the second opening further down then has to build a new
    // form and not find the old one.
    QVERIFY(!Form3::instance());

    QCOMPARE(StartPageUrl, runStart);
    QCOMPARE(SearchPageUrl, runSearch);
    const auto start = stored("startpage");
    const auto search = stored("Search Page");
    // Compares raw bytes, closing zero included, so a text stored without its terminator fails
    // here.
    QCOMPARE(start.second, bytesStart);
    QCOMPARE(search.second, bytesSearch);
    if (!bytesStart.isEmpty())
        QCOMPARE(start.first, REG_SZ);
    if (!bytesSearch.isEmpty())
        QCOMPARE(search.first, REG_SZ);

    // The next opening loads the stored values again.
    form = open(f);
    QVERIFY(form);
    QCOMPARE(form->Text1->text(), QString::fromLatin1(bytesStart.left(qMax(0, int(bytesStart.size()) - 1))));
}

void tst_preferencesdialog::preferencesWhileOpenKeepsTheEdits()
{
    FrameFixture f;
    WriteRegistryValue(
        QString::fromLatin1(PreferencesKeyPath), QStringLiteral("startpage"), QStringLiteral("http://a.example/"), 1);
    Form3 *form = open(f);
    QVERIFY(form);
    QTest::keyClicks(form->Text1, "more");
    WriteRegistryValue(QString::fromLatin1(PreferencesKeyPath), QStringLiteral("startpage"),
        QStringLiteral("http://changed.example/"), 1);
    QCOMPARE(open(f), form);
    QCOMPARE(form->Text1->text(), QStringLiteral("http://a.example/more"));
}

void tst_preferencesdialog::enterAndEscDoNothing()
{
    FrameFixture f;
    setRunAddresses();
    QPointer<Form3> form = open(f);
    QVERIFY(form);
    QTest::keyClicks(form->Text1, "typed");
    // In either box, on the dialog, and with the focus on a button: nothing is pressed.
    const QList<QPointer<QWidget>> targets{form->Text1, form->Text2, form.data(), form->PrefButtonOk, form->PrefCancel};
    for (const QPointer<QWidget> &target : targets) {
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            QVERIFY(target);
            const QString name = target->objectName();
            target->setFocus();
            QTest::keyClick(target, key);
            FrameFixture::settle();
            QVERIFY2(form && form->isVisible(), qPrintable(name));
        }
    }
    QCOMPARE(Form3::instance(), form.data());
    QCOMPARE(form->Text1->text(), QStringLiteral("typed"));
    QCOMPARE(StartPageUrl, QStringLiteral("http://run.example/start"));
    QCOMPARE(stored("startpage").second, QByteArray());
}

QTEST_MAIN(tst_preferencesdialog)
#include "tst_preferencesdialog.moc"
