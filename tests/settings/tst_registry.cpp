#include "ScriptedAnswerer.h"
#include "settings/Registry.h"
#include "settings/RegistryStore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <future>
#include <limits>
#include <memory>
#include <thread>
#include <utility>

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

Q_DECLARE_METATYPE(QVariant)

namespace {

// The same paths as QString for the calls that take one; the Reg... functions get the original
// narrow constants.
const QString kPreferences = QString::fromLatin1(PreferencesKeyPath);
const QString kBookmark = QString::fromLatin1(BookmarkKeyPath);

// A second connection straight to the database file, to look at what is really stored.
class RawDatabase {
public:
    // Opens without SQLITE_OPEN_CREATE, so a missing file gives a warning instead of a new empty
    // database. The connection also sees committed rows that are still in the write-ahead log, so
    // a test can look while the store is open.
    explicit RawDatabase(const QString &fileName)
    {
        if (sqlite3_open_v2(fileName.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            qWarning("cannot open %s", qPrintable(fileName));
    }
    // SQLite refuses to close a connection that still has statements, which is why both readers
    // below finalize theirs on every path.
    ~RawDatabase() { sqlite3_close(m_db); }

    // The stored type and bytes of a value; type -1 when there is no such value.
    QPair<qint64, QByteArray> value(const QString &keyPath, const QString &name) const
    {
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(
            m_db, "SELECT type, data FROM registry_values WHERE key_path = ?1 AND folded_name = ?2", -1, &s, nullptr);
        const QByteArray k = keyPath.toCaseFolded().toUtf8();
        const QByteArray n = name.toCaseFolded().toUtf8();
        sqlite3_bind_text(s, 1, k.constData(), int(k.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 2, n.constData(), int(n.size()), SQLITE_TRANSIENT);
        QPair<qint64, QByteArray> out{-1, {}};
        if (sqlite3_step(s) == SQLITE_ROW)
            out = {sqlite3_column_int64(s, 0),
                QByteArray(static_cast<const char *>(sqlite3_column_blob(s, 1)), sqlite3_column_bytes(s, 1))};
        sqlite3_finalize(s);
        return out;
    }
    QString scalar(const char *sql) const
    {
        sqlite3_stmt *s = nullptr;
        QString out;
        if (sqlite3_prepare_v2(m_db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
        return out;
    }

private:
    sqlite3 *m_db = nullptr;
};

// A file that cannot be opened gives the same empty array as an empty file, so a test that depends
// on the content should also check its size.
QByteArray readFile(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates or replaces the file, but its folder must exist. A failed check here returns only from
// this helper: the test is marked as failed, yet the caller runs on.
void writeFile(const QString &name, const QByteArray &data)
{
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), data.size());
}

// Stores raw bytes the way another program could have.
qint32 storeRaw(const QString &keyPath, const QString &name, quint32 type, const QByteArray &data)
{
    HKEY key = 0;
    // The key must exist already. Otherwise the handle comes back as 0 and the write below returns
    // ERROR_INVALID_HANDLE. Going through RegSetValueExA avoids the type filter and the
    // conversions of SetRegistryValue, so any type and any bytes can be stored.
    RegOpenKeyExA(HKEY_CURRENT_USER, keyPath.toUtf8(), 0, KEY_ACCESS_MASK, &key);
    const qint32 rc = RegSetValueExA(key, name.toUtf8(), type, data.constData(), quint32(data.size()));
    RegCloseKey(key);
    return rc;
}

} // namespace

class tst_registry : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void missingKeyReadsEmptyAndLosesWrites();
    void roundTrip_data();
    void roundTrip();
    void unsupportedTypeStoresNothing_data();
    void unsupportedTypeStoresNothing();
    void valuesOfOtherPrograms_data();
    void valuesOfOtherPrograms();
    void keyPathsIgnoreLetterCase();
    void handlesBehaveLikeThePlatform();
    void outsideTextIsOnlyData_data();
    void outsideTextIsOnlyData();
    void valuesOutliveTheRun();
    void damagedFileIsSetAside_data();
    void damagedFileIsSetAside();
    void damageFoundWhileRunning();
    void foreignLogIsSetAsideAlone_data();
    void foreignLogIsSetAsideAlone();
    void newFileIsTheOwnersOnly();
    void unusableLocationFallsBackToMemory_data();
    void unusableLocationFallsBackToMemory();
    void twoProcessesKeepEveryWrite();
    void writeWaitsForAnotherWriter();
    void lockedStoreIsReadAndWritesWait();
    void storeOfOtherPermissions_data();
    void storeOfOtherPermissions();

private:
    // Where the store is expected, built from m_dir and not asked of the store. It keeps naming
    // this folder even while a test points XDG_CONFIG_HOME elsewhere.
    QString storeFile() const { return m_dir->path() + QStringLiteral("/Quillane/registry.sqlite"); }
    void fillStore(int values);

    // Held by pointer so that init() can make a new folder for each run and cleanup() can delete
    // it at a chosen moment.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_registry::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Has to be set before anything touches the store, because the location is taken from this
    // variable when the store is opened.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->path()));
    RegistryStore::reset();
    // RegistryResult is global and would otherwise carry the last value of the previous test into
    // this one.
    RegistryResult = QVariant();
    // As the frame does: a problem of the store is told to the user in a message box.
    RegistryStore::setProblemReporter([](const QString &text) {
        platform::messageBox(text, platform::MsgStyle::Exclamation, QStringLiteral("Quillane"));
    });
}

void tst_registry::cleanup()
{
    // The store is closed before the folder goes, so that no open database is left behind in a
    // deleted folder.
    RegistryStore::reset();
    m_dir.reset();
}

void tst_registry::fillStore(int values)
{
    EnsureApplicationKeys();
    for (int i = 1; i <= values; ++i)
        WriteRegistryValue(kBookmark, QStringLiteral("Bookmark%1").arg(i),
            QStringLiteral("http://www.example.org/some/longer/address/%1.html").arg(i), 1);
    RegistryStore::reset(); // closes the store, so everything is in the main file
}

void tst_registry::missingKeyReadsEmptyAndLosesWrites()
{
    ScriptedAnswerer answers; // nothing here may ask anything

    RegistryResult = QStringLiteral("left over");
    ReadRegistryValue(kPreferences, QStringLiteral("startpage"));
    QVERIFY(!RegistryResult.isValid());
    QCOMPARE(RegistryResult.toString(), QString());
    QCOMPARE(RegistryResult.toInt(), 0);

    WriteRegistryValue(kPreferences, QStringLiteral("startpage"), QStringLiteral("http://a.example/"), 1);
    ReadRegistryValue(kPreferences, QStringLiteral("startpage"));
    QVERIFY(!RegistryResult.isValid());
    HKEY key = 77;
    QCOMPARE(RegOpenKeyExA(HKEY_CURRENT_USER, PreferencesKeyPath, 0, KEY_ACCESS_MASK, &key), ERROR_FILE_NOT_FOUND);
    QCOMPARE(key, HKEY(0));

    // Once the start-up step has made the keys, a missing value still reads empty and a
    // write is kept; keys nobody created still lose their writes.
    EnsureApplicationKeys();
    RegistryResult = QStringLiteral("left over");
    ReadRegistryValue(kBookmark, QStringLiteral("BookmarksNumber"));
    QVERIFY(!RegistryResult.isValid());
    WriteRegistryValue(kPreferences, QStringLiteral("startpage"), QStringLiteral("http://a.example/"), 1);
    ReadRegistryValue(kPreferences, QStringLiteral("startpage"));
    QCOMPARE(RegistryResult, QVariant(QStringLiteral("http://a.example/")));
    WriteRegistryValue(QStringLiteral("Software\\Quillane\\Other"), QStringLiteral("x"), 1, 1);
    ReadRegistryValue(QStringLiteral("Software\\Quillane\\Other"), QStringLiteral("x"));
    QVERIFY(!RegistryResult.isValid());
}

void tst_registry::roundTrip_data()
{
    // Each row gives the value written, its registry type (1 for text, 4 for a number), the exact
    // bytes expected in the file, the variant read back and what toInt() makes of that.
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QVariant>("read");
    QTest::addColumn<int>("asNumber");

    const QString address = QStringLiteral("http://www.example.org/start.html");
    QTest::newRow("text") << QVariant(address) << 1 << (address.toUtf8() + '\0') << QVariant(address) << 0;
    // The length 3 takes in the zero that ends the literal, so the bytes are '1', '2', 0. The
    // number comes back as text, since the type asked for decides and not the type of the variant.
    QTest::newRow("number as text") << QVariant(12) << 1 << QByteArray("12", 3) << QVariant(QStringLiteral("12")) << 12;
    // Empty text still occupies one byte, its terminating zero.
    QTest::newRow("empty text") << QVariant(QString()) << 1 << QByteArray(1, '\0') << QVariant(QString()) << 0;
    QTest::newRow("empty value as text") << QVariant() << 1 << QByteArray(1, '\0') << QVariant(QString()) << 0;
    const QString wide = QStringLiteral("Grüße aus 東京 – 5 €");
    QTest::newRow("non-ASCII text") << QVariant(wide) << 1 << (wide.toUtf8() + '\0') << QVariant(wide) << 0;
    // -5 is 0xFFFFFFFB, and the lowest byte is stored first: FB FF FF FF.
    QTest::newRow("negative number") << QVariant(-5) << 4 << QByteArray("\xFB\xFF\xFF\xFF", 4) << QVariant(-5) << -5;
    QTest::newRow("byte order") << QVariant(0x12345678) << 4 << QByteArray("\x78\x56\x34\x12", 4)
                                << QVariant(0x12345678) << 0x12345678;
    // The lower limit of the range, 0x80000000; it must not turn positive or be refused on the way
    // through.
    QTest::newRow("smallest number") << QVariant(std::numeric_limits<qint32>::min()) << 4
                                     << QByteArray("\x00\x00\x00\x80", 4)
                                     << QVariant(std::numeric_limits<qint32>::min())
                                     << std::numeric_limits<qint32>::min();
    QTest::newRow("digits as number") << QVariant(QStringLiteral("42")) << 4 << QByteArray("\x2A\0\0\0", 4)
                                      << QVariant(42) << 42;
    // 2.5 lies halfway between 2 and 3. Rounding halves away from zero would store 3.
    QTest::newRow("fraction rounds to even") << QVariant(2.5) << 4 << QByteArray("\x02\0\0\0", 4) << QVariant(2) << 2;
}

// Checks one write at three levels: the value read back, the type and size the Reg... functions
// report, and the bytes in the database.
void tst_registry::roundTrip()
{
    QFETCH(QVariant, written);
    QFETCH(int, type);
    QFETCH(QByteArray, stored);
    QFETCH(QVariant, read);
    QFETCH(int, asNumber);

    EnsureApplicationKeys();
    WriteRegistryValue(kBookmark, QStringLiteral("Bookmark1"), written, type);
    ReadRegistryValue(kBookmark, QStringLiteral("Bookmark1"));
    // The type is compared separately because two variants holding integers of different width can
    // still count as equal.
    QCOMPARE(RegistryResult.typeId(), read.typeId());
    QCOMPARE(RegistryResult, read);
    QCOMPARE(RegistryResult.toInt(), asNumber);

    // The platform's view: type and size with the terminating zero counted.
    HKEY key = 0;
    QCOMPARE(RegOpenKeyExA(HKEY_CURRENT_USER, BookmarkKeyPath, 0, KEY_ACCESS_MASK, &key), ERROR_SUCCESS);
    quint32 storedType = 0;
    quint32 size = 0;
    // A null data pointer asks for type and size only, so no buffer is needed.
    QCOMPARE(RegQueryValueExA(key, "Bookmark1", &storedType, nullptr, &size), ERROR_SUCCESS);
    QCOMPARE(storedType, quint32(type));
    QCOMPARE(size, quint32(stored.size()));
    RegCloseKey(key);

    // And the bytes in the database file.
    const auto raw = RawDatabase(storeFile()).value(kBookmark, QStringLiteral("Bookmark1"));
    // The store is still open here, so the row may be in the log and not yet in the main file; the
    // second connection finds it either way.
    QCOMPARE(raw.first, qint64(type));
    QCOMPARE(raw.second, stored);
}

void tst_registry::unsupportedTypeStoresNothing_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("none (0)") << 0;
    QTest::newRow("expandable text (2)") << 2;
    QTest::newRow("binary (3)") << 3;
    QTest::newRow("seven") << 7;
    QTest::newRow("negative") << -1;
}

// SetRegistryValue answers ERROR_SUCCESS for these types although it writes nothing, so the return
// code alone says little. The stored state is checked for a new name and for one that already has
// a value.
void tst_registry::unsupportedTypeStoresNothing()
{
    QFETCH(int, type);
    EnsureApplicationKeys();
    HKEY key = 0;
    QCOMPARE(RegOpenKeyExA(HKEY_CURRENT_USER, BookmarkKeyPath, 0, KEY_ACCESS_MASK, &key), ERROR_SUCCESS);
    QCOMPARE(SetRegistryValue(key, QStringLiteral("fresh"), type, QStringLiteral("data")), ERROR_SUCCESS);
    QCOMPARE(SetRegistryValue(key, QStringLiteral("kept"), 1, QStringLiteral("old")), ERROR_SUCCESS);
    // Must neither replace nor delete the old text; it is read again at the end.
    QCOMPARE(SetRegistryValue(key, QStringLiteral("kept"), type, QStringLiteral("new")), ERROR_SUCCESS);
    RegCloseKey(key);

    ReadRegistryValue(kBookmark, QStringLiteral("fresh"));
    QVERIFY(!RegistryResult.isValid());
    // -1 is the mark for "no such row" here, also in the run where the requested type is itself
    // -1.
    QCOMPARE(RawDatabase(storeFile()).value(kBookmark, QStringLiteral("fresh")).first, qint64(-1));
    ReadRegistryValue(kBookmark, QStringLiteral("kept"));
    QCOMPARE(RegistryResult, QVariant(QStringLiteral("old")));
}

void tst_registry::valuesOfOtherPrograms_data()
{
    QTest::addColumn<uint>("type");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("code");
    QTest::addColumn<QVariant>("value"); // the out-variant starts as "before"

    const QVariant before(QStringLiteral("before"));
    QTest::newRow("binary") << 3u << QByteArray("\x01\x02\x00\x03", 4) << -1 << before;
    QTest::newRow("expandable text") << 2u << QByteArray("%HOME%", 7) << -1 << before;
    QTest::newRow("number of eight bytes") << 4u << QByteArray(8, '\x01') << ERROR_MORE_DATA << before;
    QTest::newRow("number of two bytes") << 4u << QByteArray("\x05\x01", 2) << 0 << QVariant(0x105);
    QTest::newRow("text without zero") << 1u << QByteArray("abc") << 0 << QVariant(QStringLiteral("abc"));
    QTest::newRow("text with inner zero") << 1u << QByteArray("ab\0cd", 6) << 0 << QVariant(QStringLiteral("ab"));
    QTest::newRow("empty data as text") << 1u << QByteArray() << 0 << QVariant(QString());
    QTest::newRow("code page 1252") << 1u << QByteArray("caf\xE9 \x80\x93x\x94\x9F", 11) << 0
                                    << QVariant(QStringLiteral("café €“x”Ÿ"));
    QTest::newRow("unassigned 1252 bytes") << 1u << QByteArray("\x81\x8D\x8F\x90\x9D", 6) << 0
                                           << QVariant(QStringLiteral("\u0081\u008D\u008F\u0090\u009D"));
    QTest::newRow("UTF-8 cut short") << 1u << QByteArray("ab\xC3", 4) << 0 << QVariant(QStringLiteral("abÃ"));
}

void tst_registry::valuesOfOtherPrograms()
{
    QFETCH(uint, type);
    QFETCH(QByteArray, data);
    QFETCH(int, code);
    QFETCH(QVariant, value);

    EnsureApplicationKeys();
    QCOMPARE(storeRaw(kBookmark, QStringLiteral("foreign"), type, data), ERROR_SUCCESS);

    HKEY key = 0;
    QCOMPARE(RegOpenKeyExA(HKEY_CURRENT_USER, BookmarkKeyPath, 0, KEY_ACCESS_MASK, &key), ERROR_SUCCESS);
    QVariant out(QStringLiteral("before"));
    QCOMPARE(QueryRegistryValue(key, QStringLiteral("foreign"), out), code);
    QCOMPARE(out, value);
    RegCloseKey(key);

    RegistryResult = QStringLiteral("left over");
    ReadRegistryValue(kBookmark, QStringLiteral("foreign"));
    // The two read paths differ on failure: QueryRegistryValue leaves its argument alone, while
    // ReadRegistryValue clears the global, so "left over" must not survive.
    QCOMPARE(RegistryResult, code == 0 ? value : QVariant());
    // A lossy conversion would put question marks in place of characters it cannot map; none of
    // the rows contains one itself.
    QVERIFY(!RegistryResult.toString().contains(QLatin1Char('?')));
}

void tst_registry::keyPathsIgnoreLetterCase()
{
    HKEY key = 0;
    quint32 disposition = 0;
    QCOMPARE(
        RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Quillane\\Preferences", 0, KEY_ACCESS_MASK, &key, &disposition),
        ERROR_SUCCESS);
    QCOMPARE(disposition, REG_CREATED_NEW_KEY);
    RegCloseKey(key);
    QCOMPARE(
        RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\quillane\\PREFERENCES", 0, KEY_ACCESS_MASK, &key, &disposition),
        ERROR_SUCCESS);
    QCOMPARE(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(key);

    // Parents were made with the key; a key can also be made below an open one.
    QCOMPARE(RegOpenKeyExA(HKEY_CURRENT_USER, "software", 0, KEY_ACCESS_MASK, &key), ERROR_SUCCESS);
    HKEY child = 0;
    QCOMPARE(RegCreateKeyExA(key, "Quillane\\preferences\\Bookmark", 0, KEY_ACCESS_MASK, &child, &disposition),
        ERROR_SUCCESS);
    QCOMPARE(disposition, REG_CREATED_NEW_KEY);
    RegCloseKey(child);
    RegCloseKey(key);

    WriteRegistryValue(
        QStringLiteral("SOFTWARE\\QUILLANE\\PREFERENCES\\BOOKMARK"), QStringLiteral("BookmarksNumber"), 3, 1);
    ReadRegistryValue(QStringLiteral("software\\quillane\\preferences\\bookmark"), QStringLiteral("BOOKMARKSNUMBER"));
    QCOMPARE(RegistryResult, QVariant(QStringLiteral("3")));
    WriteRegistryValue(kBookmark, QStringLiteral("bookmarksnumber"), 4, 1); // replaces, whatever the case
    ReadRegistryValue(kBookmark, QStringLiteral("BookmarksNumber"));
    QCOMPARE(RegistryResult, QVariant(QStringLiteral("4")));

    // Letter case beyond ASCII folds too.
    CreateRegistryKey(QStringLiteral("Software\\Ärger\\Élan"), HKEY_CURRENT_USER);
    WriteRegistryValue(QStringLiteral("SOFTWARE\\ärger\\éLAN"), QStringLiteral("Öl"), QStringLiteral("x"), 1);
    ReadRegistryValue(QStringLiteral("software\\ÄRGER\\ÉLAN"), QStringLiteral("öL"));
    QCOMPARE(RegistryResult, QVariant(QStringLiteral("x")));

    // Root, Software, Quillane, Preferences, Bookmark, Ärger, Élan; one value in Bookmark.
    RawDatabase raw(storeFile());
    QCOMPARE(raw.scalar("SELECT count(*) FROM registry_keys"), QStringLiteral("7"));
    QCOMPARE(raw.scalar("SELECT count(*) FROM registry_values"), QStringLiteral("2"));
}

void tst_registry::handlesBehaveLikeThePlatform()
{
    // Closing the null handle, or one twice, is harmless.
    QCOMPARE(RegCloseKey(0), ERROR_INVALID_HANDLE);
    // Closing a predefined root succeeds and does not use it up: it is opened from again just
    // below.
    QCOMPARE(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    quint32 size = 0;
    QCOMPARE(RegQueryValueExA(0, "x", nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    QCOMPARE(RegSetValueExA(0, "x", REG_SZ, "a", 2), ERROR_INVALID_HANDLE);
    QVariant out(5);
    // On a bad handle the out-variant keeps its 5, the same rule as for values that cannot be
    // read.
    QCOMPARE(QueryRegistryValue(0, QStringLiteral("x"), out), ERROR_INVALID_HANDLE);
    QCOMPARE(out, QVariant(5));

    EnsureApplicationKeys();
    HKEY key = 0;
    QCOMPARE(RegOpenKeyExA(HKEY_CURRENT_USER, PreferencesKeyPath, 0, KEY_ACCESS_MASK, &key), ERROR_SUCCESS);
    QVERIFY(key != 0);
    QCOMPARE(SetRegistryValue(key, QStringLiteral("startpage"), 1, QStringLiteral("http://b.example/")), ERROR_SUCCESS);

    // A buffer too small reports the size needed and copies nothing.
    char buffer[4] = {'-', '-', '-', '-'};
    size = sizeof buffer;
    quint32 type = 0;
    QCOMPARE(RegQueryValueExA(key, "startpage", &type, buffer, &size), ERROR_MORE_DATA);
    // The address has 17 characters and its terminating zero makes 18, against the 4 bytes
    // offered. The type is reported as well, so a caller can allocate and ask again.
    QCOMPARE(size, quint32(sizeof "http://b.example/"));
    QCOMPARE(type, REG_SZ);
    QCOMPARE(QByteArray(buffer, 4), QByteArray("----"));
    QCOMPARE(RegQueryValueExA(key, "no such value", &type, nullptr, &size), ERROR_FILE_NOT_FOUND);

    QCOMPARE(RegCloseKey(key), ERROR_SUCCESS);
    // A closed handle stays invalid for closing and for writing alike, so a stale copy cannot
    // reach the key any more.
    QCOMPARE(RegCloseKey(key), ERROR_INVALID_HANDLE);
    QCOMPARE(RegSetValueExA(key, "startpage", REG_SZ, "x", 2), ERROR_INVALID_HANDLE);

    // A handle opened for reading only cannot write.
    QCOMPARE(RegOpenKeyExA(HKEY_CURRENT_USER, PreferencesKeyPath, 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
    QCOMPARE(RegSetValueExA(key, "startpage", REG_SZ, "x", 2), ERROR_ACCESS_DENIED);
    RegCloseKey(key);

    // A number that is not one is refused rather than stored as 0.
    QCOMPARE(RegOpenKeyExA(HKEY_CURRENT_USER, PreferencesKeyPath, 0, KEY_ACCESS_MASK, &key), ERROR_SUCCESS);
    QCOMPARE(SetRegistryValue(key, QStringLiteral("n"), 4, QStringLiteral("twelve")), ERROR_INVALID_PARAMETER);
    // 2^40 does not fit into 32 bits. Cutting it down would leave 0, which would look like a real
    // value.
    QCOMPARE(SetRegistryValue(key, QStringLiteral("n"), 4, QVariant(qint64(1) << 40)), ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
    // Neither refused write may leave a row behind, and the neighbouring startpage value must be
    // unharmed.
    ReadRegistryValue(kPreferences, QStringLiteral("n"));
    QVERIFY(!RegistryResult.isValid());
    ReadRegistryValue(kPreferences, QStringLiteral("startpage"));
    QCOMPARE(RegistryResult, QVariant(QStringLiteral("http://b.example/")));
}

void tst_registry::outsideTextIsOnlyData_data()
{
    QTest::addColumn<QString>("text");
    // Each text is used as a value name, as data and as part of a key path, so every place where
    // it could reach SQL is covered.
    QTest::newRow("quote and drop") << QStringLiteral("x'); DROP TABLE registry_values; --");
    QTest::newRow("double quote") << QStringLiteral("a\" OR \"1\"=\"1");
    // As a LIKE pattern this would also match Bookmark1, the neighbour that the test writes first.
    QTest::newRow("like wildcards") << QStringLiteral("Book%_");
    QTest::newRow("semicolons and NUL-free bytes") << QStringLiteral("; PRAGMA journal_mode=DELETE; \x01");
}

void tst_registry::outsideTextIsOnlyData()
{
    QFETCH(QString, text);
    EnsureApplicationKeys();
    // A neighbour that a wildcard or a broken quote would also hit.
    WriteRegistryValue(kBookmark, QStringLiteral("Bookmark1"), QStringLiteral("neighbour"), 1);

    WriteRegistryValue(kBookmark, text, text, 1);
    ReadRegistryValue(kBookmark, text);
    QCOMPARE(RegistryResult, QVariant(text));

    // None of the texts holds a backslash, so this adds exactly one level below Software.
    const QString keyPath = QStringLiteral("Software\\") + text;
    CreateRegistryKey(keyPath, HKEY_CURRENT_USER);
    WriteRegistryValue(keyPath, QStringLiteral("v"), text, 1);
    ReadRegistryValue(keyPath, QStringLiteral("v"));
    QCOMPARE(RegistryResult, QVariant(text));

    ReadRegistryValue(kBookmark, QStringLiteral("Bookmark1"));
    QCOMPARE(RegistryResult, QVariant(QStringLiteral("neighbour")));
    RawDatabase raw(storeFile());
    // The neighbour, the value named by the text, and "v" in the key named by the text.
    QCOMPARE(raw.scalar("SELECT count(*) FROM registry_values"), QStringLiteral("3"));
    // The last row of the table tries to switch this mode; "wal" shows that it was never run as a
    // statement.
    QCOMPARE(raw.scalar("PRAGMA journal_mode"), QStringLiteral("wal"));
}

void tst_registry::valuesOutliveTheRun()
{
    ScriptedAnswerer answers;
    EnsureApplicationKeys();
    WriteRegistryValue(kPreferences, QStringLiteral("Search Page"), QStringLiteral("http://search.example/?q="), 1);
    WriteRegistryValue(kPreferences, QStringLiteral("count"), 7, 4);
    // Empty names, texts and data must not upset the check made when the file is opened.
    WriteRegistryValue(kPreferences, QString(), QString(), 1);
    QCOMPARE(storeRaw(kPreferences, QStringLiteral("nothing"), REG_BINARY, QByteArray()), ERROR_SUCCESS);
    // Stands for the end of the program. The reads below open the file again without
    // EnsureApplicationKeys, so the keys themselves must have been stored too.
    RegistryStore::reset();

    QVERIFY(QFile::exists(storeFile()));
    QCOMPARE(RegistryStore::defaultFilePath(), storeFile());
    ReadRegistryValue(kPreferences, QStringLiteral("Search Page"));
    QCOMPARE(RegistryResult, QVariant(QStringLiteral("http://search.example/?q=")));
    QCOMPARE(RegistryStore::instance().filePath(), storeFile());
    QVERIFY(!RegistryStore::instance().isInMemory());
    ReadRegistryValue(kPreferences, QStringLiteral("count"));
    QCOMPARE(RegistryResult, QVariant(7));
    ReadRegistryValue(kPreferences, QString());
    QCOMPARE(RegistryResult, QVariant(QString()));
}

void tst_registry::damagedFileIsSetAside_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("garbage") << QStringLiteral("garbage");
    QTest::newRow("truncated") << QStringLiteral("truncated");
    QTest::newRow("pages overwritten") << QStringLiteral("pages overwritten");
}

void tst_registry::damagedFileIsSetAside()
{
    QFETCH(QString, damage);
    fillStore(300);
    // fillStore has closed the store, so these bytes are the complete database. They are also what
    // the file set aside is compared with later.
    QByteArray bytes = readFile(storeFile());
    QVERIFY2(bytes.size() > 8 * 4096, "the store should span several pages");
    if (damage == QLatin1String("garbage")) {
        for (char &c : bytes)
            c = char(QRandomGenerator::global()->bounded(256));
    } else if (damage == QLatin1String("truncated")) {
        // The extra 100 bytes make the cut fall inside a page and not on a page boundary.
        bytes.truncate(bytes.size() / 2 + 100);
    } else {
        // Header intact, the pages after the first two overwritten.
        for (qsizetype i = 2 * 4096; i < bytes.size(); ++i)
            bytes[i] = char(0xA5);
    }
    writeFile(storeFile(), bytes);

    ScriptedAnswerer answers;
    // One answer for the single message expected; the counts below check that later calls ask
    // nothing more.
    answers.queueButton(platform::MsgAnswer::Ok);
    EnsureApplicationKeys();
    ReadRegistryValue(kBookmark, QStringLiteral("Bookmark1"));
    QVERIFY(!RegistryResult.isValid());
    QCOMPARE(answers.questions().size(), 1);
    const platform::ModalQuestion message = answers.lastQuestion();
    QCOMPARE(message.style, 48);
    QCOMPARE(message.title, QStringLiteral("Quillane"));
    QVERIFY2(message.text.contains(QStringLiteral("damaged")), qPrintable(message.text));

    // The damaged file is kept aside, byte for byte, and named in the message.
    const QStringList aside = QDir(m_dir->path() + QStringLiteral("/Quillane"))
                                  .entryList({QStringLiteral("registry.sqlite.damaged-*")}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    const QString asidePath = m_dir->path() + QStringLiteral("/Quillane/") + aside.first();
    QCOMPARE(readFile(asidePath), bytes);
    QVERIFY2(message.text.contains(asidePath), qPrintable(message.text));
    // The damaged file is moved and not copied, and no new one takes its place during this run.
    QVERIFY(!QFile::exists(storeFile()));

    // The run goes on in memory: keys made at start-up take writes; no second message.
    QVERIFY(RegistryStore::instance().isInMemory());
    WriteRegistryValue(kBookmark, QStringLiteral("Bookmark1"), QStringLiteral("http://new.example/"), 1);
    ReadRegistryValue(kBookmark, QStringLiteral("Bookmark1"));
    QCOMPARE(RegistryResult, QVariant(QStringLiteral("http://new.example/")));
    QCOMPARE(answers.questions().size(), 1);

    // The next run starts a fresh file and leaves the damaged one alone.
    RegistryStore::reset();
    EnsureApplicationKeys();
    WriteRegistryValue(kBookmark, QStringLiteral("Bookmark1"), QStringLiteral("http://next.example/"), 1);
    RegistryStore::reset();
    ReadRegistryValue(kBookmark, QStringLiteral("Bookmark1"));
    QCOMPARE(RegistryResult, QVariant(QStringLiteral("http://next.example/")));
    QVERIFY(!RegistryStore::instance().isInMemory());
    QCOMPARE(answers.questions().size(), 1);
    QCOMPARE(readFile(asidePath), bytes);
}

void tst_registry::foreignLogIsSetAsideAlone_data()
{
    QTest::addColumn<bool>("withDatabase");
    QTest::newRow("log of another store") << true;
    QTest::newRow("log without its database") << false;
}

// A write-ahead log left beside the file by another store would be replayed into it and
// every value read would be wrong: the log alone is set aside, the store stays in use.
void tst_registry::foreignLogIsSetAsideAlone()
{
    QFETCH(bool, withDatabase);
    EnsureApplicationKeys();
    WriteRegistryValue(kBookmark, QStringLiteral("Bookmark1"), QStringLiteral("http://ours.example/"), 1);
    RegistryStore::reset(); // everything goes into the file; no log stays
    QVERIFY(!QFile::exists(storeFile() + QStringLiteral("-wal")));

    // Another store's log, taken while that store is open and its writes are in the log.
    QTemporaryDir other;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(other.path()));
    EnsureApplicationKeys();
    for (int i = 1; i <= 20; ++i)
        WriteRegistryValue(
            kBookmark, QStringLiteral("Bookmark1"), QStringLiteral("http://theirs.example/%1").arg(i), 1);
    const QByteArray theirLog = readFile(other.path() + QStringLiteral("/Quillane/registry.sqlite-wal"));
    QVERIFY(theirLog.size() > 32 + 4096);
    RegistryStore::reset();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->path()));

    if (!withDatabase)
        QVERIFY(QFile::remove(storeFile()));
    writeFile(storeFile() + QStringLiteral("-wal"), theirLog);

    ScriptedAnswerer answers;
    answers.queueButton(platform::MsgAnswer::Ok);
    EnsureApplicationKeys();
    ReadRegistryValue(kBookmark, QStringLiteral("Bookmark1"));
    if (withDatabase)
        QCOMPARE(RegistryResult, QVariant(QStringLiteral("http://ours.example/")));
    else
        QVERIFY(!RegistryResult.isValid());
    QCOMPARE(answers.questions().size(), 1);
    const QString text = answers.lastQuestion().text;
    QVERIFY2(!text.contains(QStringLiteral("damaged")), qPrintable(text));
    QVERIFY(!RegistryStore::instance().isInMemory());
    // The log is kept aside as it was, and named; nothing else is moved.
    const QDir folder(m_dir->path() + QStringLiteral("/Quillane"));
    const QStringList logs = folder.entryList({QStringLiteral("registry.sqlite.foreign-*-wal")}, QDir::Files);
    QCOMPARE(logs.size(), 1);
    QCOMPARE(readFile(folder.filePath(logs.first())), theirLog);
    QVERIFY2(text.contains(folder.filePath(logs.first())), qPrintable(text));
    QCOMPARE(folder.entryList({QStringLiteral("*damaged*")}, QDir::Files), QStringList());

    // The store takes writes and keeps them for the next run, with no further word.
    WriteRegistryValue(kBookmark, QStringLiteral("Bookmark2"), QStringLiteral("http://later.example/"), 1);
    RegistryStore::reset();
    ReadRegistryValue(kBookmark, QStringLiteral("Bookmark2"));
    QCOMPARE(RegistryResult, QVariant(QStringLiteral("http://later.example/")));
    QCOMPARE(answers.questions().size(), 1);
}

// The store lists the user's pages and folders: only its owner may read it.
void tst_registry::newFileIsTheOwnersOnly()
{
    EnsureApplicationKeys();
    WriteRegistryValue(kBookmark, QStringLiteral("Bookmark1"), QStringLiteral("http://ours.example/"), 1);
    for (const QString &suffix : {QString(), QStringLiteral("-wal")}) {
        QFileInfo info(storeFile() + suffix);
        QVERIFY2(info.exists(), qPrintable(info.filePath()));
        QCOMPARE(int(info.permissions()
                     & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                         | QFileDevice::WriteOther)),
            0);
    }
}

void tst_registry::damageFoundWhileRunning()
{
    fillStore(300);
    ScriptedAnswerer answers;
    EnsureApplicationKeys(); // opened and checked: the file was sound then
    QVERIFY(!RegistryStore::instance().isInMemory());

    // Now the pages holding the values go bad on disk, and another copy commits a change,
    // so that this copy has to read the pages from the file again.
    QByteArray bytes = readFile(storeFile());
    for (qsizetype i = 6 * 4096; i < bytes.size(); ++i)
        bytes[i] = char(0x5A);
    {
        QFile f(storeFile());
        QVERIFY(f.open(QIODevice::ReadWrite));
        QCOMPARE(f.write(bytes), bytes.size());
    }
    sqlite3 *other = nullptr;
    QCOMPARE(sqlite3_open(storeFile().toUtf8().constData(), &other), SQLITE_OK);
    QCOMPARE(
        sqlite3_exec(other, "INSERT INTO registry_keys(path, folded_path) VALUES('X', 'x')", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(other);

    answers.queueButton(platform::MsgAnswer::Ok);
    ReadRegistryValue(kBookmark, QStringLiteral("Bookmark150"));
    QVERIFY(!RegistryResult.isValid());
    QCOMPARE(answers.questions().size(), 1);
    QVERIFY2(answers.lastQuestion().text.contains(QStringLiteral("damaged")), qPrintable(answers.lastQuestion().text));
    QVERIFY(RegistryStore::instance().isInMemory());
    QVERIFY(!QFile::exists(storeFile()));

    // The keys this run made are there again, so the rest of the run keeps its writes.
    WriteRegistryValue(kBookmark, QStringLiteral("Bookmark1"), QStringLiteral("http://kept.example/"), 1);
    ReadRegistryValue(kBookmark, QStringLiteral("Bookmark1"));
    QCOMPARE(RegistryResult, QVariant(QStringLiteral("http://kept.example/")));
}

void tst_registry::unusableLocationFallsBackToMemory_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("expected");
    QTest::newRow("file is a folder") << QStringLiteral("folder") << QStringLiteral("cannot be opened");
    QTest::newRow("folder is a file") << QStringLiteral("file") << QStringLiteral("cannot be created");
}

void tst_registry::unusableLocationFallsBackToMemory()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, expected);
    // mkpath makes a folder that carries the file's own name. In the other case a plain file takes
    // the name of the folder the store needs.
    if (obstacle == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(storeFile()));
    else
        writeFile(m_dir->path() + QStringLiteral("/Quillane"), "not a folder");

    ScriptedAnswerer answers;
    answers.queueButton(platform::MsgAnswer::Ok);
    EnsureApplicationKeys();
    WriteRegistryValue(kPreferences, QStringLiteral("startpage"), QStringLiteral("http://c.example/"), 1);
    ReadRegistryValue(kPreferences, QStringLiteral("startpage"));
    // The write is kept although nothing can be saved, because the keys were made in the store
    // held in memory.
    QCOMPARE(RegistryResult, QVariant(QStringLiteral("http://c.example/")));
    QCOMPARE(answers.questions().size(), 1);
    QVERIFY2(answers.lastQuestion().text.contains(expected), qPrintable(answers.lastQuestion().text));
    QCOMPARE(answers.lastQuestion().style, 48);
    QCOMPARE(answers.lastQuestion().title, QStringLiteral("Quillane"));
    QVERIFY(RegistryStore::instance().isInMemory());
    // Nothing was moved or replaced.
    if (obstacle == QLatin1String("folder"))
        QVERIFY(QFileInfo(storeFile()).isDir());
    else
        QCOMPARE(readFile(m_dir->path() + QStringLiteral("/Quillane")), QByteArray("not a folder"));
}

void tst_registry::twoProcessesKeepEveryWrite()
{
    // Two other copies and this one write into the same key of a fresh store at once.
    constexpr int perWriter = 2000;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->path());
    QProcess writers[2];
    const QString prefixes[2] = {QStringLiteral("A"), QStringLiteral("B")};
    for (int w = 0; w < 2; ++w) {
        writers[w].setProcessEnvironment(env);
        writers[w].start(QStringLiteral(REGISTRY_WRITER_PATH), {prefixes[w], QString::number(perWriter)});
    }
    for (QProcess &p : writers) {
        QVERIFY(p.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(p.canReadLine() || p.state() != QProcess::Running, 20000);
        QCOMPARE(p.readLine(), QByteArray("ready\n"));
    }
    for (QProcess &p : writers)
        p.write("go\n");

    EnsureApplicationKeys();
    for (int i = 1; i <= perWriter; ++i)
        WriteRegistryValue(kBookmark, QStringLiteral("C%1").arg(i), QStringLiteral("value of C%1").arg(i), 1);

    for (QProcess &p : writers) {
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    }

    RegistryStore::reset();
    for (const QString &prefix : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}) {
        for (int i = 1; i <= perWriter; ++i) {
            const QString name = prefix + QString::number(i);
            ReadRegistryValue(kBookmark, name);
            QCOMPARE(RegistryResult, QVariant(QStringLiteral("value of ") + name));
        }
    }
    QCOMPARE(RawDatabase(storeFile()).scalar("SELECT count(*) FROM registry_values"), QString::number(3 * perWriter));
}

void tst_registry::writeWaitsForAnotherWriter()
{
    ScriptedAnswerer answers;
    EnsureApplicationKeys();
    ReadRegistryValue(kBookmark, QStringLiteral("x")); // the store is open before the lock is taken

    // Another copy holds the write lock for a moment; the write waits for it instead of failing.
    std::promise<void> locked;
    std::thread other([&locked, file = storeFile()] {
        sqlite3 *db = nullptr;
        sqlite3_open(file.toUtf8().constData(), &db);
        sqlite3_exec(db, "BEGIN IMMEDIATE; INSERT INTO registry_keys(path, folded_path) VALUES('Other', 'other');",
            nullptr, nullptr, nullptr);
        locked.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    });
    locked.get_future().wait();
    WriteRegistryValue(kBookmark, QStringLiteral("BookmarksNumber"), QStringLiteral("1"), 1);
    CreateRegistryKey(QStringLiteral("Software\\Later"), HKEY_CURRENT_USER);
    other.join();

    ReadRegistryValue(kBookmark, QStringLiteral("BookmarksNumber"));
    QCOMPARE(RegistryResult, QVariant(QStringLiteral("1")));
    HKEY key = 0;
    QCOMPARE(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Later", 0, KEY_ACCESS_MASK, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    QCOMPARE(RegOpenKeyExA(HKEY_CURRENT_USER, "other", 0, KEY_ACCESS_MASK, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

// Another program holds the store's write lock (BEGIN EXCLUSIVE) with a change of its own
// not committed: start-up reads what is there, writes are kept and reach the file once the
// lock ends, and the user is told once what is not saved yet.
void tst_registry::lockedStoreIsReadAndWritesWait()
{
    fillStore(3);
    WriteRegistryValue(kPreferences, QStringLiteral("startpage"), QStringLiteral("http://old.example/"), 1);
    RegistryStore::reset();

    int ready[2];
    QVERIFY(::pipe(ready) == 0);
    fflush(nullptr);
    const pid_t holder = fork();
    if (holder == 0) {
        sqlite3 *db = nullptr;
        if (sqlite3_open(storeFile().toUtf8().constData(), &db) != SQLITE_OK
            || sqlite3_exec(db, "BEGIN EXCLUSIVE; INSERT INTO registry_keys(path, folded_path) VALUES('Held', 'held');",
                   nullptr, nullptr, nullptr)
                != SQLITE_OK)
            _exit(1);
        (void)!::write(ready[1], "s", 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    bool holding = true;
    const auto stopHolder = qScopeGuard([&] {
        if (std::exchange(holding, false)) {
            ::kill(holder, SIGKILL);
            ::waitpid(holder, nullptr, 0);
        }
    });
    char c = 0;
    QCOMPARE(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);

    ScriptedAnswerer answers;
    answers.queueButton(platform::MsgAnswer::Ok);
    EnsureApplicationKeys();
    ReadRegistryValue(kBookmark, QStringLiteral("Bookmark2"));
    QCOMPARE(RegistryResult, QVariant(QStringLiteral("http://www.example.org/some/longer/address/2.html")));
    ReadRegistryValue(kPreferences, QStringLiteral("startpage"));
    QCOMPARE(RegistryResult, QVariant(QStringLiteral("http://old.example/")));
    QVERIFY(!RegistryStore::instance().isInMemory());
    QCOMPARE(answers.questions().size(), 0);

    WriteRegistryValue(kPreferences, QStringLiteral("startpage"), QStringLiteral("http://new.example/"), 1);
    CreateRegistryKey(QStringLiteral("Software\\Quillane\\Later"), HKEY_CURRENT_USER);
    ReadRegistryValue(kPreferences, QStringLiteral("startpage"));
    QCOMPARE(RegistryResult, QVariant(QStringLiteral("http://new.example/")));
    QVERIFY(RegistryStore::instance().pendingWrites() > 0);

    // Told once, from the event loop, what is not saved yet.
    QTRY_COMPARE_WITH_TIMEOUT(answers.questions().size(), 1, 10000);
    const QString text = answers.lastQuestion().text;
    QVERIFY2(text.contains(QStringLiteral("locked")) && text.contains(QStringLiteral("Preferences\\startpage"))
            && text.contains(storeFile()),
        qPrintable(text));
    QCOMPARE(RawDatabase(storeFile()).value(kPreferences, QStringLiteral("startpage")).second,
        QByteArray("http://old.example/") + '\0');

    // The lock ends: the writes reach the file with no further word.
    holding = false;
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    QTRY_COMPARE_WITH_TIMEOUT(RegistryStore::instance().pendingWrites(), 0, 10000);
    QCOMPARE(RawDatabase(storeFile()).value(kPreferences, QStringLiteral("startpage")).second,
        QByteArray("http://new.example/") + '\0');
    QCOMPARE(RawDatabase(storeFile())
                 .scalar("SELECT path FROM registry_keys WHERE folded_path = 'software\\quillane\\later'"),
        QStringLiteral("Software\\Quillane\\Later"));
    QCOMPARE(answers.questions().size(), 1);
}

void tst_registry::storeOfOtherPermissions_data()
{
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("told");
    QTest::newRow("file 0444, folder 0555") << 0444 << 0555 << true << QStringLiteral("can be read but not written");
    QTest::newRow("file 0444, folder 0755") << 0444 << 0755 << true << QStringLiteral("can be read but not written");
    QTest::newRow("file 0000") << 0000 << 0755 << false << QStringLiteral("cannot be read: its permissions");
}

// A store its user may read but not write is read; one its user may not read is not taken
// for damaged. Neither is ever moved. Made real by a child process that dropped root's rights.
void tst_registry::storeOfOtherPermissions()
{
    QFETCH(int, fileMode);
    QFETCH(int, folderMode);
    QFETCH(bool, readable);
    QFETCH(QString, told);
    fillStore(3);
    const QString folder = m_dir->path() + QStringLiteral("/Quillane");
    const QStringList filesBefore = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    const QByteArray bytes = readFile(storeFile());
    const uid_t user = geteuid() == 0 ? 65534 : geteuid();
    if (geteuid() != 0 && fileMode == 0)
        QSKIP("needs root to drop its rights");
    QVERIFY(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755) == 0);
    for (const QString &name : QStringList{folder, storeFile()})
        QVERIFY(::chown(QFile::encodeName(name).constData(), user, user) == 0 || geteuid() != 0);
    QVERIFY(::chmod(QFile::encodeName(storeFile()).constData(), mode_t(fileMode)) == 0);
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)) == 0);

    int out[2];
    QVERIFY(::pipe(out) == 0);
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        ::close(out[0]);
        if (geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0))
            _exit(3);
        QStringList messages;
        RegistryStore::setProblemReporter([&](const QString &text) { messages << text; });
        RegistryStore::reset();
        EnsureApplicationKeys();
        ReadRegistryValue(kBookmark, QStringLiteral("Bookmark2"));
        const QString read = RegistryResult.toString();
        WriteRegistryValue(kBookmark, QStringLiteral("Bookmark2"), QStringLiteral("http://new.example/"), 1);
        ReadRegistryValue(kBookmark, QStringLiteral("Bookmark2"));
        const QString after = RegistryResult.toString();
        RegistryStore::reset();
        const QByteArray report = (QStringList{read, after} + messages).join(QLatin1Char('\n')).toUtf8();
        (void)!::write(out[1], report.constData(), size_t(report.size()));
        _exit(0);
    }
    ::close(out[1]);
    QByteArray report;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, n);
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const QStringList lines = QString::fromUtf8(report).split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 3); // one message
    QCOMPARE(lines[0], readable ? QStringLiteral("http://www.example.org/some/longer/address/2.html") : QString());
    QCOMPARE(lines[1], QStringLiteral("http://new.example/")); // the rest of the run has it
    QVERIFY2(lines[2].contains(told) && lines[2].contains(storeFile()) && !lines[2].contains(QStringLiteral("damaged")),
        qPrintable(lines[2]));
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    // Nothing was moved (SQLite's own index and log of a reader may stay beside it).
    QStringList filesAfter = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    filesAfter.removeAll(QStringLiteral("registry.sqlite-wal"));
    filesAfter.removeAll(QStringLiteral("registry.sqlite-shm"));
    QCOMPARE(filesAfter, filesBefore);
    QCOMPARE(readFile(storeFile()), bytes);
}

QTEST_MAIN(tst_registry)
#include "tst_registry.moc"
