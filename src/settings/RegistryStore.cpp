#include "settings/RegistryStore.h"

#include "settings/RegistryText.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QRandomGenerator>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QtEndian>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <limits>
#include <utility>

std::unique_ptr<RegistryStore> RegistryStore::s_instance;

namespace {

constexpr int kBusyTimeoutMs = 5000;
// How long a write waits for another writer before it is kept for later: enough for another
// copy of the program's transaction, short enough that the screen never stops.
constexpr int kWriteWaitMs = 200;
// Writes kept for later are tried again this often, and the user is told once when they
// are still not saved after kPendingReportMs.
constexpr int kRetryMs = 500;
constexpr int kPendingReportMs = 2000;
// What the last try, when the store is closed, may wait.
constexpr int kFinalWaitMs = 2000;

int firstColumnOf(void *out, int, char **values, char **)
{
    *static_cast<QByteArray *>(out) = values[0] ? values[0] : "";
    return 0;
}

// Plain rowid tables: the integrity check of this SQLite release wrongly reports empty
// texts in WITHOUT ROWID tables as NULL.
const char *const kSchema = "CREATE TABLE IF NOT EXISTS registry_keys("
                            " id INTEGER PRIMARY KEY,"
                            " path TEXT NOT NULL,"
                            " folded_path TEXT NOT NULL UNIQUE"
                            ");"
                            "CREATE TABLE IF NOT EXISTS registry_values("
                            " id INTEGER PRIMARY KEY,"
                            " key_path TEXT NOT NULL REFERENCES registry_keys(folded_path),"
                            " name TEXT NOT NULL,"
                            " folded_name TEXT NOT NULL,"
                            " type INTEGER NOT NULL,"
                            " data BLOB NOT NULL,"
                            " UNIQUE(key_path, folded_name)"
                            ");"
                            "INSERT INTO registry_keys(path, folded_path) VALUES('', '') ON CONFLICT DO NOTHING;";

bool isDamage(int code)
{
    // Extended result codes keep the primary code in the low byte: SQLITE_CORRUPT_INDEX is 779
    // (0x30B), and 0x0B is 11, SQLITE_CORRUPT. Comparing the whole code would miss such variants.
    const int primary = code & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

QString nothingKept()
{
    return QStringLiteral("Quillane goes on with empty preferences and bookmarks; changes made in "
                          "this session will not be kept.");
}

bool isPredefinedRoot(HKEY key) { return key == HKEY_CURRENT_USER; }

// Splits a key path into its parts; empty parts (doubled or outer backslashes) are dropped.
QStringList keyParts(const QString &path) { return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts); }

// Both sides of a comparison must go through this: the folded columns are filled with it and
// searched with it. The unfolded text is stored beside them only to keep the spelling.
QString fold(const QString &text) { return text.toCaseFolded(); }

// The casts come before the shifts because a uchar would otherwise be promoted to a signed int,
// which a first byte of 0x80 or more would overflow. The bytes 00 00 10 00 give 4096.
quint32 bigEndian32(const uchar *p) { return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]; }

// SQLite's checksum of a write-ahead log, carried from one piece to the next.
void walChecksum(bool bigEndianWords, const uchar *data, qsizetype size, quint32 &s0, quint32 &s1)
{
    // Works on pairs of 32-bit words, so size has to be a multiple of 8; a remainder would be left
    // out. Sums wrap at 32 bits. From s0 = s1 = 0, the words 1 and 2 give s0 = 1 and s1 = 3; the
    // words 3 and 4 after them give s0 = 7 and s1 = 14.
    for (qsizetype i = 0; i + 8 <= size; i += 8) {
        const quint32 a = bigEndianWords ? bigEndian32(data + i) : qFromLittleEndian<quint32>(data + i);
        const quint32 b = bigEndianWords ? bigEndian32(data + i + 4) : qFromLittleEndian<quint32>(data + i + 4);
        s0 += a + s1;
        s1 += b + s0;
    }
}

// Why the write-ahead log beside a database file cannot be that database's own, or an
// empty text. SQLite would replay any log whose frames are whole, whichever database they
// came from, and every value read would then be wrong. Each database of this store carries
// an identity of its own in its header (the application id), and every write transaction
// changes its header, so a log of this store always holds the first page with its identity.
QString foreignLogProblem(const QString &fileName)
{
    QFile wal(fileName + QStringLiteral("-wal"));
    if (!wal.exists() || wal.size() < 32)
        return QString();
    QFile db(fileName);
    const QByteArray head = db.open(QIODevice::ReadOnly) ? db.read(100) : QByteArray();
    if (head.size() < 100)
        return QStringLiteral("its write-ahead log was found without its database");
    if (!wal.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray log = wal.read(qint64(64) << 20);
    const auto *w = reinterpret_cast<const uchar *>(log.constData());
    const quint32 magic = bigEndian32(w);
    if (magic != 0x377f0682 && magic != 0x377f0683)
        return QString(); // not a log SQLite would replay
    const bool bigEndianWords = magic & 1;
    quint32 s0 = 0, s1 = 0;
    walChecksum(bigEndianWords, w, 24, s0, s1);
    if (s0 != bigEndian32(w + 24) || s1 != bigEndian32(w + 28))
        return QString();
    const auto *h = reinterpret_cast<const uchar *>(head.constData());
    const quint32 logPageSize = bigEndian32(w + 8);
    const quint32 dbPageSize = (quint32(h[16]) << 8 | h[17]) == 1 ? 65536 : (quint32(h[16]) << 8 | h[17]);
    const quint32 salt1 = bigEndian32(w + 16), salt2 = bigEndian32(w + 20);
    const QByteArray identity = head.mid(68, 4);
    bool pageSizeChecked = false;
    QByteArray committedIdentity, pendingIdentity;
    for (qsizetype at = 32; at + 24 + qsizetype(logPageSize) <= log.size(); at += 24 + logPageSize) {
        const uchar *frame = w + at;
        if (bigEndian32(frame + 8) != salt1 || bigEndian32(frame + 12) != salt2)
            break;
        walChecksum(bigEndianWords, frame, 8, s0, s1);
        walChecksum(bigEndianWords, frame + 24, logPageSize, s0, s1);
        if (s0 != bigEndian32(frame + 16) || s1 != bigEndian32(frame + 20))
            break;
        // A whole frame that SQLite would replay.
        if (!pageSizeChecked && logPageSize != dbPageSize)
            return QStringLiteral("its write-ahead log belongs to another database");
        pageSizeChecked = true;
        if (bigEndian32(frame) == 1)
            pendingIdentity = QByteArray(reinterpret_cast<const char *>(frame + 24 + 68), 4);
        if (bigEndian32(frame + 4) != 0 && !pendingIdentity.isEmpty()) { // a commit
            committedIdentity = pendingIdentity;
            // A database without an identity yet gets one in its first transaction.
            if (identity != QByteArray(4, '\0') && committedIdentity != identity)
                return QStringLiteral("its write-ahead log belongs to another database");
        }
    }
    return QString();
}

// Resets a prepared statement when it goes out of scope, whatever path is taken.
class StatementUse {
public:
    explicit StatementUse(sqlite3_stmt *s) : m_s(s) { }
    ~StatementUse()
    {
        sqlite3_reset(m_s);
        sqlite3_clear_bindings(m_s);
    }
    StatementUse(const StatementUse &) = delete;
    StatementUse &operator=(const StatementUse &) = delete;

    void bind(int index, const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        // utf8 is gone when this method returns, but the statement runs later, so SQLITE_TRANSIENT
        // makes SQLite take its own copy.
        sqlite3_bind_text(m_s, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    void bind(int index, qint64 number) { sqlite3_bind_int64(m_s, index, number); }
    void bindBlob(int index, const char *data, int size)
    {
        // A zero-length blob, not NULL, when there is no data.
        sqlite3_bind_blob(m_s, index, size > 0 ? data : "", size, SQLITE_TRANSIENT);
    }
    int step() { return sqlite3_step(m_s); }
    QString text(int column) const
    {
        // Valid only after step() returned SQLITE_ROW. The text is fetched before its length, as
        // SQLite may convert the column first and the length must be that of the converted text.
        // The QString is a copy and outlives the reset.
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_s, column));
        return QString::fromUtf8(p, sqlite3_column_bytes(m_s, column));
    }

private:
    sqlite3_stmt *m_s;
};

} // namespace

RegistryStore &RegistryStore::instance()
{
    // Making the object touches no file; that waits for ensureOpen() in the first operation that
    // needs the tables.
    if (!s_instance)
        s_instance.reset(new RegistryStore);
    return *s_instance;
}

// The destructor closes the database, and the handles go with the object. The reporter and a held
// problem are kept outside it and survive.
void RegistryStore::reset() { s_instance.reset(); }

QString RegistryStore::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Quillane/registry.sqlite");
}

RegistryStore::~RegistryStore()
{
    if (!flushPending(kFinalWaitMs))
        qWarning("The settings file is still locked by another program: %d changes are lost.", int(m_pending.size()));
    closeDatabase();
}

void RegistryStore::closeDatabase()
{
    for (sqlite3_stmt **s : {&m_begin, &m_readVersion, &m_commit, &m_rollback, &m_insertKey, &m_selectKey,
             &m_selectValue, &m_upsertValue}) {
        sqlite3_finalize(*s);
        *s = nullptr;
    }
    if (m_db) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}

namespace {
RegistryStore::ProblemReporter g_reporter;
QString g_heldProblem;
} // namespace

void RegistryStore::setProblemReporter(ProblemReporter reporter)
{
    g_reporter = std::move(reporter);
    // The held text is emptied before the reporter runs, so it is handed over once even if the
    // reporter installs another one.
    if (g_reporter && !g_heldProblem.isEmpty())
        g_reporter(std::exchange(g_heldProblem, QString()));
}

void RegistryStore::report(const QString &text)
{
    // The flag belongs to the store object, so a later problem of the same store stays silent,
    // while a new store after reset() may report again.
    if (m_reported)
        return;
    m_reported = true;
    if (g_reporter)
        g_reporter(text);
    else
        g_heldProblem = text;
}

bool RegistryStore::ensureOpen()
{
    if (m_openTried)
        return m_db != nullptr;
    m_openTried = true;

    const QString fileName = defaultFilePath();
    const QString folder = QFileInfo(fileName).absolutePath();
    QString problem;
    if (!QDir().mkpath(folder)) {
        report(QStringLiteral("The settings folder \"%1\" cannot be created. %2")
                   .arg(QDir::toNativeSeparators(folder), nothingKept()));
        return openInMemory();
    }
    // A file this user may read but not write is read, and never set aside: its permissions
    // are not damage.
    const QByteArray file = QFile::encodeName(fileName);
    const auto writable = [](const QByteArray &name) { return ::access(name.constData(), W_OK) == 0; };
    const auto exists = [](const QByteArray &name) { return ::access(name.constData(), F_OK) == 0; };
    if (exists(file)) {
        if (::access(file.constData(), R_OK) != 0) {
            report(QStringLiteral("The settings file \"%1\" cannot be read: its permissions do not allow it. It "
                                  "has been left as it is. %2")
                       .arg(QDir::toNativeSeparators(fileName), nothingKept()));
            return openInMemory();
        }
        const QByteArray wal = file + "-wal", shm = file + "-shm";
        const bool canWrite = writable(file)
            && (writable(QFile::encodeName(folder)) || (exists(wal) && writable(wal) && exists(shm) && writable(shm)));
        if (!canWrite) {
            if (!openReadOnlyCopy(fileName, &problem)) {
                report(QStringLiteral("The settings file \"%1\" cannot be opened: %2. It has been left as it is. %3")
                           .arg(QDir::toNativeSeparators(fileName), problem, nothingKept()));
                return openInMemory();
            }
            report(QStringLiteral("The settings file \"%1\" can be read but not written: its permissions, or its "
                                  "folder's, do not allow it. Quillane uses the preferences and bookmarks kept in "
                                  "it, but changes made in this session will not be kept.")
                       .arg(QDir::toNativeSeparators(fileName)));
            return true;
        }
    }
    OpenResult result = openDatabase(fileName, &problem);
    if (result == OpenResult::ForeignLog) {
        closeDatabase();
        setForeignLogAside(fileName, problem);
        result = openDatabase(fileName, &problem);
        if (result == OpenResult::ForeignLog)
            result = OpenResult::Unusable;
    }
    switch (result) {
    case OpenResult::Ok:
        m_filePath = fileName;
        sqlite3_busy_timeout(m_db, kWriteWaitMs);
        return true;
    case OpenResult::Damaged:
        closeDatabase();
        m_filePath = fileName;
        setDamagedFileAside();
        return m_db != nullptr;
    case OpenResult::Unusable:
    case OpenResult::ForeignLog:
        closeDatabase();
        report(QStringLiteral("The settings file \"%1\" cannot be opened: %2. %3")
                   .arg(QDir::toNativeSeparators(fileName), problem, nothingKept()));
        return openInMemory();
    }
    return false;
}

// Reads the file without writing anything beside it, into the store in memory.
bool RegistryStore::openReadOnlyCopy(const QString &fileName, QString *problem)
{
    // A log of another database is not read; nor is a log SQLite cannot reach without
    // writing beside the file (the second way reads the file alone).
    const bool foreignLog = !foreignLogProblem(fileName).isEmpty();
    const QByteArray path = QUrl::toPercentEncoding(fileName, "/");
    for (const char *mode : {"mode=ro", "immutable=1"}) {
        if (foreignLog && std::strcmp(mode, "mode=ro") == 0)
            continue;
        sqlite3 *ro = nullptr;
        const QByteArray uri = "file:" + path + '?' + mode;
        int rc = sqlite3_open_v2(
            uri.constData(), &ro, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
        QByteArray verdict;
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(ro, "PRAGMA quick_check(1);", firstColumnOf, &verdict, nullptr);
        if (rc == SQLITE_OK && verdict != "ok")
            rc = SQLITE_CORRUPT;
        if (rc == SQLITE_OK && openInMemory()) {
            sqlite3_backup *backup = sqlite3_backup_init(m_db, "main", ro, "main");
            rc = backup ? sqlite3_backup_step(backup, -1) : sqlite3_errcode(m_db);
            sqlite3_backup_finish(backup);
            if (rc == SQLITE_DONE) {
                sqlite3_close(ro);
                m_readOnly = true;
                return true;
            }
        }
        *problem = QString::fromUtf8(ro ? sqlite3_errmsg(ro) : sqlite3_errstr(rc));
        sqlite3_close(ro);
    }
    return false;
}

// Moves a write-ahead log that belongs to another database out of the way of this one,
// which stays in use with every value it holds.
void RegistryStore::setForeignLogAside(const QString &fileName, const QString &problem)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = fileName + QStringLiteral(".foreign-") + stamp;
    for (int n = 2; QFile::exists(aside + QStringLiteral("-wal")); ++n)
        aside = fileName + QStringLiteral(".foreign-%1-%2").arg(stamp).arg(n);
    const QString wal = fileName + QStringLiteral("-wal");
    if (!QFile::rename(wal, aside + QStringLiteral("-wal")))
        return; // opening again finds it and gives up on the file
    // The index of the log goes with it: it describes that log only.
    const QString shm = fileName + QStringLiteral("-shm");
    if (QFile::exists(shm) && !QFile::rename(shm, aside + QStringLiteral("-shm")))
        QFile::remove(shm);
    const QString kept =
        QFile::exists(fileName) ? QStringLiteral(" The preferences and bookmarks in the file are kept.") : QString();
    report(QStringLiteral("The write-ahead log beside the settings file \"%1\" cannot be used: %2, and would change "
                          "every value read. It has been set aside as \"%3\".%4")
               .arg(QDir::toNativeSeparators(fileName), problem,
                   QDir::toNativeSeparators(aside + QStringLiteral("-wal")), kept));
}

RegistryStore::OpenResult RegistryStore::openDatabase(const QString &fileName, QString *problem)
{
    // Some steps of opening (switching a fresh file to WAL above all) report "locked" at
    // once instead of waiting while another copy opens the same file: try again for as long
    // as the busy timeout would have waited.
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        int code = SQLITE_OK;
        const OpenResult result = openDatabaseOnce(fileName, problem, &code);
        // Other results return at once, success included, as code then stays SQLITE_OK. A file
        // still busy after 5000 ms comes back as Unusable, since busy is not damage.
        if ((code & 0xFF) != SQLITE_BUSY || waited.elapsed() >= kBusyTimeoutMs)
            return result;
        // The failed try may have left a connection and some statements, which the next try would
        // overwrite and leak.
        closeDatabase();
        QThread::msleep(10);
    }
}

RegistryStore::OpenResult RegistryStore::openDatabaseOnce(const QString &fileName, QString *problem, int *code)
{
    const bool inMemory = fileName == QLatin1String(":memory:");
    if (!inMemory) {
        *problem = foreignLogProblem(fileName);
        if (!problem->isEmpty())
            return OpenResult::ForeignLog;
        // A new file is readable by its owner only: it lists the user's pages and folders.
        const int fd = ::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
    }
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(fileName.toUtf8().constData(), &m_db, flags, nullptr);
    auto failure = [&](int err) {
        *code = err;
        *problem = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(err));
        return isDamage(err) ? OpenResult::Damaged : OpenResult::Unusable;
    };
    if (rc != SQLITE_OK)
        return failure(rc);
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);

    // WAL lets readers go on while another copy writes; NORMAL syncs at checkpoints only,
    // which in WAL mode still never damages the database.
    // The mode is kept in the file, so only the first opening of a fresh file switches it.
    QByteArray mode;
    const auto firstColumn = [](void *out, int, char **values, char **) {
        *static_cast<QByteArray *>(out) = values[0] ? values[0] : "";
        return 0;
    };
    rc = sqlite3_exec(m_db, "PRAGMA journal_mode;", firstColumn, &mode, nullptr);
    if (rc == SQLITE_OK && mode != "wal")
        rc = sqlite3_exec(m_db, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(m_db, "PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return failure(rc);

    // A file cut short can still pass the header check; the quick check reads every page
    // (a few at most for this store).
    QByteArray verdict;
    rc = sqlite3_exec(m_db, "PRAGMA quick_check(1);", firstColumn, &verdict, nullptr);
    if (rc != SQLITE_OK)
        return failure(rc);
    if (verdict != "ok") {
        *problem = QString::fromUtf8(verdict);
        return OpenResult::Damaged;
    }

    // A store made before needs no write to be opened, so that it opens while another
    // program holds its write lock.
    QByteArray tables, id, root;
    rc = sqlite3_exec(m_db,
        "SELECT count(*) FROM sqlite_master WHERE type = 'table' "
        "AND name IN ('registry_keys', 'registry_values');",
        firstColumn, &tables, nullptr);
    if (rc == SQLITE_OK && tables == "2")
        rc = sqlite3_exec(m_db, "PRAGMA application_id;", firstColumn, &id, nullptr);
    if (rc == SQLITE_OK && tables == "2")
        rc = sqlite3_exec(
            m_db, "SELECT count(*) FROM registry_keys WHERE folded_path = '';", firstColumn, &root, nullptr);
    if (rc != SQLITE_OK)
        return failure(rc);
    const bool made = tables == "2" && id.toLongLong() != 0 && root == "1";
    if (!made)
        rc = sqlite3_exec(m_db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr);
    if (!made && rc == SQLITE_OK)
        rc = sqlite3_exec(m_db, kSchema, nullptr, nullptr, nullptr);
    if (!made && rc == SQLITE_OK) {
        // The database's identity, against which its write-ahead log is checked.
        QByteArray id;
        rc = sqlite3_exec(m_db, "PRAGMA application_id;", firstColumn, &id, nullptr);
        if (rc == SQLITE_OK && id.toLongLong() == 0) {
            const QByteArray set = "PRAGMA application_id = "
                + QByteArray::number(QRandomGenerator::global()->bounded(1, 0x7fffffff)) + ';';
            rc = sqlite3_exec(m_db, set.constData(), nullptr, nullptr, nullptr);
        }
    }
    if (!made && rc == SQLITE_OK)
        rc = sqlite3_exec(m_db, "COMMIT;", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        const OpenResult result = failure(rc);
        sqlite3_exec(m_db, "ROLLBACK;", nullptr, nullptr, nullptr);
        return result;
    }

    struct {
        sqlite3_stmt **stmt;
        const char *sql;
    } const statements[] = {
        {&m_begin, "BEGIN IMMEDIATE"},
        {&m_readVersion, "PRAGMA user_version"},
        {&m_commit, "COMMIT"},
        {&m_rollback, "ROLLBACK"},
        {&m_insertKey,
            "INSERT INTO registry_keys(path, folded_path) VALUES(?1, ?2) "
            "ON CONFLICT(folded_path) DO NOTHING"},
        {&m_selectKey, "SELECT path FROM registry_keys WHERE folded_path = ?1"},
        {&m_selectValue, "SELECT type, data FROM registry_values WHERE key_path = ?1 AND folded_name = ?2"},
        {&m_upsertValue,
            "INSERT INTO registry_values(key_path, name, folded_name, type, data) "
            "VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT(key_path, folded_name) "
            "DO UPDATE SET type = excluded.type, data = excluded.data"},
    };
    for (const auto &s : statements) {
        rc = sqlite3_prepare_v3(m_db, s.sql, -1, SQLITE_PREPARE_PERSISTENT, s.stmt, nullptr);
        if (rc != SQLITE_OK)
            return failure(rc);
    }
    return OpenResult::Ok;
}

// Begins a write transaction that also changes the database's header, so that the
// transaction's part of the write-ahead log carries the first page and with it the
// database's identity.
int RegistryStore::beginWrite()
{
    int step = sqlite3_step(m_begin);
    sqlite3_reset(m_begin);
    // No transaction is open if this fails. If a later step fails, one is, and the caller has to
    // pass the code to failed(), which rolls it back.
    if (step != SQLITE_DONE)
        return step;
    step = sqlite3_step(m_readVersion);
    const qint64 version = step == SQLITE_ROW ? sqlite3_column_int64(m_readVersion, 0) : 0;
    sqlite3_reset(m_readVersion);
    if (step != SQLITE_ROW)
        return step;
    // The number itself has no meaning; it only has to differ from the last one so that the header
    // page is written. The mask keeps it in range: 2147483647 is followed by 0.
    const QByteArray set = "PRAGMA user_version = " + QByteArray::number((version + 1) & 0x7fffffff) + ';';
    const int rc = sqlite3_exec(m_db, set.constData(), nullptr, nullptr, nullptr);
    // Success is given as SQLITE_DONE, so that callers test it just like the result of a step.
    return rc == SQLITE_OK ? SQLITE_DONE : rc;
}

bool RegistryStore::openInMemory()
{
    closeDatabase();
    // Stays set for the life of the store, so run() never tries to set a file aside for a store in
    // memory.
    m_inMemory = true;
    m_filePath.clear();
    QString problem;
    if (openDatabase(QStringLiteral(":memory:"), &problem) != OpenResult::Ok) {
        closeDatabase();
        return false;
    }
    // Keys this run made before the file failed are made again, so that the rest of the run
    // can still keep its preferences and bookmarks.
    for (const QStringList &parts : std::as_const(m_createdKeys))
        insertKeyPath(parts, nullptr, nullptr);
    return true;
}

void RegistryStore::setDamagedFileAside()
{
    const QString fileName = m_filePath;
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = fileName + QStringLiteral(".damaged-") + stamp;
    // Two files set aside within the same second would get the same name; the second ends in -2,
    // the next in -3.
    for (int n = 2; QFile::exists(aside); ++n)
        aside = fileName + QStringLiteral(".damaged-%1-%2").arg(stamp).arg(n);

    // A log found without its database is set aside alone.
    const bool mainThere = QFile::exists(fileName);
    // The main file is renamed first. If that fails, the log is left beside it, so the two are not
    // separated.
    if (!mainThere || QFile::rename(fileName, aside)) {
        // The write-ahead log belongs to the damaged file: kept with it, and never replayed
        // into the new file that the next session creates.
        for (const char *suffix : {"-wal", "-shm"}) {
            const QString part = fileName + QLatin1String(suffix);
            if (QFile::exists(part))
                QFile::rename(part, aside + QLatin1String(suffix));
        }
        const QString kept = mainThere ? aside : aside + QStringLiteral("-wal");
        report(QStringLiteral("The settings file \"%1\" is damaged and cannot be read. It has been "
                              "kept as \"%2\". %3")
                   .arg(QDir::toNativeSeparators(fileName), QDir::toNativeSeparators(kept), nothingKept()));
    } else {
        report(QStringLiteral("The settings file \"%1\" is damaged and cannot be read; it has been "
                              "left as it is. %2")
                   .arg(QDir::toNativeSeparators(fileName), nothingKept()));
    }
    openInMemory();
}

qint32 RegistryStore::failed(int sqliteCode)
{
    // Rolls back whatever transaction is open, including one begun by beginTransaction(): a failed
    // operation inside undoes the earlier ones too, and commitTransaction() then returns false.
    if (m_db && !sqlite3_get_autocommit(m_db)) {
        sqlite3_step(m_rollback);
        sqlite3_reset(m_rollback);
    }
    // Only leaves a mark. The database cannot be closed here, as the failing operation still holds
    // its statements; run() acts on the mark once the operation has returned.
    if (isDamage(sqliteCode))
        m_damageSeen = true;
    return ERROR_REGISTRY_IO_FAILED;
}

// Runs one operation; when it finds the file damaged, sets the file aside and runs the
// operation once more on the store in memory.
template<typename Op> qint32 RegistryStore::run(Op op)
{
    if (!ensureOpen())
        return ERROR_REGISTRY_IO_FAILED;
    // Writes kept while the file was locked go first, in their order.
    if (!m_pending.isEmpty() && !inTransaction())
        flushPending(0);
    m_damageSeen = false;
    qint32 rc = op();
    if (m_damageSeen && !m_inMemory) {
        m_damageSeen = false;
        closeDatabase();
        setDamagedFileAside();
        rc = m_db ? op() : ERROR_REGISTRY_IO_FAILED;
    }
    return rc;
}

bool RegistryStore::lookup(HKEY key, Handle *handle) const
{
    // The root has no entry in m_handles. It is built here with an empty path and every access
    // right, so it works without being opened first.
    if (isPredefinedRoot(key)) {
        *handle = Handle{QString(), QString(), KEY_ACCESS_MASK};
        return true;
    }
    const auto it = m_handles.constFind(key);
    if (it == m_handles.constEnd())
        return false;
    *handle = it.value();
    return true;
}

HKEY RegistryStore::newHandle(const Handle &handle)
{
    // Skips 0, the root's number and numbers still in use, which matters once the counter has
    // passed 0xFFFFFFFF and started again at 0. The first handle given out is 1.
    while (m_nextHandle == 0 || isPredefinedRoot(m_nextHandle) || m_handles.contains(m_nextHandle))
        ++m_nextHandle;
    const HKEY key = m_nextHandle++;
    m_handles.insert(key, handle);
    return key;
}

// Inserts the key with every key above it, inside the caller's transaction (or its own
// statement transactions when there is none).
qint32 RegistryStore::insertKeyPath(const QStringList &parts, bool *created, QString *storedPath)
{
    // For the parts A, B and C this inserts A, A\B and A\B\C in turn; rows already there are left
    // as they are. Without parts the loop does nothing and the select below finds the root's row.
    for (qsizetype i = 1; i <= parts.size(); ++i) {
        const QString path = parts.first(i).join(QLatin1Char('\\'));
        StatementUse insert(m_insertKey);
        insert.bind(1, path);
        insert.bind(2, fold(path));
        const int rc = insert.step();
        if (rc != SQLITE_DONE)
            return failed(rc);
        // An insert that met an existing row counts no changes, so the last one tells whether the
        // key itself is new; new keys above it do not count.
        if (created && i == parts.size())
            *created = sqlite3_changes(m_db) > 0;
    }
    // The path is read back because an existing key keeps the spelling it was first created with,
    // which may differ in letter case from parts.
    if (storedPath) {
        StatementUse select(m_selectKey);
        select.bind(1, fold(parts.join(QLatin1Char('\\'))));
        const int rc = select.step();
        if (rc != SQLITE_ROW)
            return failed(rc);
        *storedPath = select.text(0);
    }
    return ERROR_SUCCESS;
}

qint32 RegistryStore::createKey(HKEY key, const QByteArray &subKey, quint32 access, HKEY *result, quint32 *disposition)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = 0;
    Handle parent;
    if (!lookup(key, &parent))
        return ERROR_INVALID_HANDLE;
    const QStringList parts = keyParts(parent.path) + keyParts(registrytext::decode(subKey));

    bool created = false;
    QString storedPath;
    const qint32 rc = run([&]() -> qint32 {
        // Most keys are there already: found by a read, which never waits for a writer.
        const QString folded = fold(parts.join(QLatin1Char('\\')));
        if (pendingKey(folded, &storedPath))
            return ERROR_SUCCESS;
        if (!inTransaction()) {
            StatementUse select(m_selectKey);
            select.bind(1, folded);
            const int found = select.step();
            if (found == SQLITE_ROW) {
                storedPath = select.text(0);
                return ERROR_SUCCESS;
            }
            if (found != SQLITE_DONE)
                return failed(found);
        }
        bool own = false;
        int step = m_pending.isEmpty() ? beginUnlessInTransaction(&own) : SQLITE_BUSY;
        if (lockedOut(step)) {
            PendingWrite key;
            key.keyParts = parts;
            keepPending(key);
            created = true;
            storedPath = parts.join(QLatin1Char('\\'));
            return ERROR_SUCCESS;
        }
        if (step != SQLITE_DONE)
            return failed(step);
        if (const qint32 code = insertKeyPath(parts, &created, &storedPath); code != ERROR_SUCCESS)
            return code;
        step = commitUnlessInTransaction(own);
        return step == SQLITE_DONE ? ERROR_SUCCESS : failed(step);
    });
    if (rc != ERROR_SUCCESS)
        return rc;
    if (!m_createdKeys.contains(parts))
        m_createdKeys.append(parts);
    *result = newHandle(Handle{storedPath, fold(storedPath), access});
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

qint32 RegistryStore::openKey(HKEY key, const QByteArray &subKey, quint32 access, HKEY *result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = 0;
    Handle parent;
    if (!lookup(key, &parent))
        return ERROR_INVALID_HANDLE;
    const QString path = (keyParts(parent.path) + keyParts(registrytext::decode(subKey))).join(QLatin1Char('\\'));

    QString storedPath;
    const qint32 rc = run([&]() -> qint32 {
        if (pendingKey(fold(path), &storedPath))
            return ERROR_SUCCESS;
        StatementUse select(m_selectKey);
        select.bind(1, fold(path));
        const int step = select.step();
        if (step == SQLITE_DONE)
            return ERROR_FILE_NOT_FOUND;
        if (step != SQLITE_ROW)
            return failed(step);
        storedPath = select.text(0);
        return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS)
        return rc;
    *result = newHandle(Handle{storedPath, fold(storedPath), access});
    return ERROR_SUCCESS;
}

qint32 RegistryStore::queryValue(HKEY key, const QByteArray &valueName, quint32 *type, char *data, quint32 *dataSize)
{
    Handle handle;
    if (!lookup(key, &handle))
        return ERROR_INVALID_HANDLE;
    if (!(handle.access & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    if (data && !dataSize)
        return ERROR_INVALID_PARAMETER;
    const QString folded = fold(registrytext::decode(valueName));

    return run([&]() -> qint32 {
        const auto answer = [&](quint32 storedType, const void *bytes, quint32 size) -> qint32 {
            if (type)
                *type = storedType;
            if (data) {
                if (*dataSize < size) {
                    *dataSize = size;
                    return ERROR_MORE_DATA;
                }
                if (size > 0)
                    std::memcpy(data, bytes, size);
            }
            if (dataSize)
                *dataSize = size;
            return ERROR_SUCCESS;
        };
        // A write not in the file yet is what this run reads.
        if (const PendingWrite *kept = pendingValue(handle.folded, folded))
            return answer(kept->type, kept->data.constData(), quint32(kept->data.size()));
        StatementUse select(m_selectValue);
        select.bind(1, handle.folded);
        select.bind(2, folded);
        const int step = select.step();
        if (step == SQLITE_DONE)
            return ERROR_FILE_NOT_FOUND;
        if (step != SQLITE_ROW)
            return failed(step);
        const auto size = quint32(sqlite3_column_bytes(m_selectValue, 1));
        const qint32 code =
            answer(quint32(sqlite3_column_int64(m_selectValue, 0)), sqlite3_column_blob(m_selectValue, 1), size);
        if (code != ERROR_SUCCESS)
            return code;
        if (dataSize)
            *dataSize = size;
        return ERROR_SUCCESS;
    });
}

qint32 RegistryStore::setValue(HKEY key, const QByteArray &valueName, quint32 type, const char *data, quint32 dataSize)
{
    Handle handle;
    if (!lookup(key, &handle))
        return ERROR_INVALID_HANDLE;
    if (!(handle.access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    if ((!data && dataSize > 0) || dataSize > quint32(std::numeric_limits<int>::max()))
        return ERROR_INVALID_PARAMETER;
    const QString name = registrytext::decode(valueName);

    return run([&]() -> qint32 {
        bool own = false;
        // Never ahead of the writes kept before it.
        int step = m_pending.isEmpty() || inTransaction() ? beginUnlessInTransaction(&own) : SQLITE_BUSY;
        if (lockedOut(step)) {
            keepPending(PendingWrite{keyParts(handle.path), true, name, type, QByteArray(data, int(dataSize))});
            return ERROR_SUCCESS;
        }
        if (step != SQLITE_DONE)
            return failed(step);
        {
            StatementUse select(m_selectKey);
            select.bind(1, handle.folded);
            step = select.step();
            if (step == SQLITE_DONE) {
                failed(SQLITE_OK); // only rolls back
                return ERROR_KEY_DELETED;
            }
            if (step != SQLITE_ROW)
                return failed(step);
        }
        {
            StatementUse upsert(m_upsertValue);
            upsert.bind(1, handle.folded);
            upsert.bind(2, name);
            upsert.bind(3, fold(name));
            upsert.bind(4, qint64(type));
            upsert.bindBlob(5, data, int(dataSize));
            step = upsert.step();
            if (step != SQLITE_DONE)
                return failed(step);
        }
        step = commitUnlessInTransaction(own);
        return step == SQLITE_DONE ? ERROR_SUCCESS : failed(step);
    });
}

bool RegistryStore::inTransaction() const { return m_db && !sqlite3_get_autocommit(m_db); }

int RegistryStore::beginUnlessInTransaction(bool *own)
{
    *own = !inTransaction();
    // Inside a caller's transaction nothing is begun and SQLITE_DONE stands for success. own then
    // tells the matching commit to leave the ending to the caller.
    return *own ? beginWrite() : SQLITE_DONE;
}

int RegistryStore::commitUnlessInTransaction(bool own)
{
    if (!own)
        return SQLITE_DONE;
    // A commit that fails can leave the transaction open, so callers pass the code to failed() to
    // roll it back.
    const int step = sqlite3_step(m_commit);
    sqlite3_reset(m_commit);
    return step;
}

bool RegistryStore::beginTransaction()
{
    if (!ensureOpen() || inTransaction())
        return false;
    // While the file is locked the operations go one by one into the writes kept for later.
    if (!m_pending.isEmpty() && !flushPending(0))
        return false;
    const int step = beginWrite();
    if (lockedOut(step))
        return false;
    m_outerTransaction = step == SQLITE_DONE;
    if (!m_outerTransaction)
        failed(step);
    return m_outerTransaction;
}

bool RegistryStore::commitTransaction()
{
    if (!m_outerTransaction)
        return false;
    // Cleared before the outcome is known, so each successful begin allows one commit call,
    // whether it succeeds or not.
    m_outerTransaction = false;
    // An operation inside that failed has rolled everything back already.
    if (!inTransaction())
        return false;
    const int step = sqlite3_step(m_commit);
    sqlite3_reset(m_commit);
    if (step == SQLITE_DONE)
        return true;
    failed(step);
    return false;
}

qint32 RegistryStore::closeKey(HKEY key)
{
    if (isPredefinedRoot(key))
        return ERROR_SUCCESS;
    // A handle can be closed once; a second close finds no entry and gives ERROR_INVALID_HANDLE.
    // The stored key is not touched.
    return m_handles.remove(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

bool RegistryStore::lockedOut(int sqliteCode) const
{
    const int primary = sqliteCode & 0xFF;
    return (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) && !m_inMemory;
}

namespace {
bool g_retryScheduled = false;

// Tries the kept writes again from the event loop, for as long as some are left.
void scheduleRetry()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (g_retryScheduled || !app || QThread::currentThread() != app->thread())
        return;
    g_retryScheduled = true;
    QTimer::singleShot(kRetryMs, app, [] {
        g_retryScheduled = false;
        RegistryStore::retryPendingWrites();
    });
}
} // namespace

void RegistryStore::retryPendingWrites()
{
    if (!s_instance || s_instance->m_pending.isEmpty())
        return;
    RegistryStore &store = *s_instance;
    if (store.inTransaction()) {
        scheduleRetry();
        return;
    }
    if (!store.flushPending(0)) {
        if (store.m_pendingSince.elapsed() >= kPendingReportMs)
            store.reportPending();
        scheduleRetry();
    }
}

void RegistryStore::keepPending(const PendingWrite &write)
{
    if (m_pending.isEmpty())
        m_pendingSince.start();
    m_pending.append(write);
    scheduleRetry();
}

bool RegistryStore::flushPending(int waitMs)
{
    if (m_pending.isEmpty())
        return true;
    if (!m_db || inTransaction())
        return false;
    sqlite3_busy_timeout(m_db, waitMs);
    int step = beginWrite();
    sqlite3_busy_timeout(m_db, kWriteWaitMs);
    if (step != SQLITE_DONE) {
        failed(lockedOut(step) ? SQLITE_OK : step);
        return false;
    }
    for (const PendingWrite &write : std::as_const(m_pending)) {
        if (!write.isValue) {
            if (insertKeyPath(write.keyParts, nullptr, nullptr) != ERROR_SUCCESS)
                return false; // rolled back
            continue;
        }
        StatementUse upsert(m_upsertValue);
        upsert.bind(1, fold(write.keyParts.join(QLatin1Char('\\'))));
        upsert.bind(2, write.name);
        upsert.bind(3, fold(write.name));
        upsert.bind(4, qint64(write.type));
        upsert.bindBlob(5, write.data.constData(), int(write.data.size()));
        step = upsert.step();
        if (step != SQLITE_DONE) {
            failed(step);
            return false;
        }
    }
    step = sqlite3_step(m_commit);
    sqlite3_reset(m_commit);
    if (step != SQLITE_DONE) {
        failed(step);
        return false;
    }
    m_pending.clear();
    return true;
}

void RegistryStore::reportPending()
{
    if (m_pendingReported)
        return;
    m_pendingReported = true;
    QStringList what;
    for (const PendingWrite &write : std::as_const(m_pending)) {
        const QString item =
            write.keyParts.join(QLatin1Char('\\')) + (write.isValue ? QLatin1Char('\\') + write.name : QString());
        if (!what.contains(item))
            what.append(item);
    }
    const QString text = QStringLiteral("The settings file \"%1\" is locked by another program, so these changes "
                                        "are not saved yet: %2. Quillane saves them as soon as the file is free.")
                             .arg(QDir::toNativeSeparators(m_filePath), what.join(QStringLiteral(", ")));
    if (g_reporter)
        g_reporter(text);
    else
        g_heldProblem = text;
}

const RegistryStore::PendingWrite *RegistryStore::pendingValue(
    const QString &foldedKey, const QString &foldedName) const
{
    for (auto it = m_pending.crbegin(); it != m_pending.crend(); ++it)
        if (it->isValue && fold(it->name) == foldedName && fold(it->keyParts.join(QLatin1Char('\\'))) == foldedKey)
            return &*it;
    return nullptr;
}

bool RegistryStore::pendingKey(const QString &foldedPath, QString *storedPath) const
{
    for (const PendingWrite &write : m_pending) {
        for (qsizetype i = 1; i <= write.keyParts.size() && !write.isValue; ++i) {
            const QString path = write.keyParts.first(i).join(QLatin1Char('\\'));
            if (fold(path) == foldedPath) {
                *storedPath = path;
                return true;
            }
        }
    }
    return false;
}
