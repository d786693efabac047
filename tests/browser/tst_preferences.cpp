#include "FrameFixture.h"

#include "browser/Browser.h"
#include "settings/Registry.h"
#include "settings/RegistryStore.h"

#include <QTemporaryDir>
#include <QTest>

// The start page and search page of the run come from the stored preferences at start-up.
class tst_preferences : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->path()));
        qputenv("QUILLANE_TEST_CONFIG", "1");
        RegistryStore::reset();
        // With nothing stored the test expects empty strings, so a non-empty start value shows
        // that start-up overwrites the globals in that case too.
        StartPageUrl = SearchPageUrl = QStringLiteral("left over");
    }
    void cleanup()
    {
        RegistryStore::reset();
        qunsetenv("QUILLANE_TEST_CONFIG");
    }

    void frameLoadsTheStoredAddresses_data()
    {
        QTest::addColumn<QString>("start");  // stored "startpage" (empty: not stored)
        QTest::addColumn<QString>("search"); // stored "Search Page"
        QTest::newRow("nothing stored") << ""
                                        << "";
        QTest::newRow("both") << "http://127.0.0.1/home?a=1&b=2"
                              << "file:///tmp/find.htm";
        QTest::newRow("start only") << "about:blank"
                                    << "";
    }

    void frameLoadsTheStoredAddresses()
    {
        QFETCH(QString, start);
        QFETCH(QString, search);
        EnsureApplicationKeys();
        if (!start.isEmpty())
            WriteRegistryValue(PreferencesKeyPath, "startpage", start, 1);
        if (!search.isEmpty())
            WriteRegistryValue(PreferencesKeyPath, "Search Page", search, 1);
        RegistryStore::reset();
        // Building the fixture fills the globals compared below, so the values must be written
        // before this point.
        FrameFixture f;
        QCOMPARE(StartPageUrl, start);
        QCOMPARE(SearchPageUrl, search);
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_MAIN(tst_preferences)
#include "tst_preferences.moc"
