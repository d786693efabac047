#pragma once

#include "settings/RegistryApi.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// HKEY_CURRENT_USER's tree, kept in one SQLite database per user at
// $XDG_CONFIG_HOME/Quillane/registry.sqlite. Keys are stored with their full path, compared
// without regard to letter case; values with their name, type code and exact data bytes.
//
// Every operation is one transaction (writes begin with BEGIN IMMEDIATE, the database runs
// in WAL mode with a busy timeout), so two running copies of the program never lose each
// other's writes. The database is opened on first use. A file that cannot be opened or is
// damaged is reported once, a damaged one is renamed aside, and the run goes on with an
// empty store in memory. A write-ahead log of another database found beside the file is set
// aside alone, and the store is used.
//
// Reads never wait for a writer. A write that finds the store locked by another program
// waits only a moment; then it is kept in memory (reads see it), tried again in the
// background and before the next operation, and the user is told once what is not saved
// yet. A store the user may read but not write is read and never set aside; what the run
// changes stays in memory, and the user is told once.
class RegistryStore {
public:
    // The store of this run, opened on first use.
    static RegistryStore &instance();
    // Closes the store and forgets every open handle. The next use opens the file again from
    // the location current then (and reports a problem again). Tests use it after pointing
    // XDG_CONFIG_HOME elsewhere; it also makes sure everything is on disk.
    static void reset();

    // Where the file lives now, after the config location of QStandardPaths.
    static QString defaultFilePath();

    // Who tells the user about a store that cannot be used (the frame installs one). A
    // problem found while none is installed is held and handed to the next one installed.
    using ProblemReporter = std::function<void(const QString &text)>;
    static void setProblemReporter(ProblemReporter reporter);

    // The file in use; empty before first use and while the store is in memory.
    QString filePath() const { return m_filePath; }
    bool isInMemory() const { return m_inMemory; }
    // Writes made while the store was locked that are not in the file yet.
    int pendingWrites() const { return int(m_pending.size()); }

    // The operations behind RegistryApi.h.
    qint32 createKey(HKEY key, const QByteArray &subKey, quint32 access, HKEY *result, quint32 *disposition);
    qint32 openKey(HKEY key, const QByteArray &subKey, quint32 access, HKEY *result);
    qint32 queryValue(HKEY key, const QByteArray &valueName, quint32 *type, char *data, quint32 *dataSize);
    qint32 setValue(HKEY key, const QByteArray &valueName, quint32 type, const char *data, quint32 dataSize);
    qint32 closeKey(HKEY key);

    // Several operations as one transaction: the write lock is taken at the start, so a read
    // made inside sees no other copy's write until commit. Operations inside take no
    // transaction of their own. False when the store could not start or end it.
    bool beginTransaction();
    bool commitTransaction();

    // Tries the writes kept while the file was locked once more (the event loop calls it).
    static void retryPendingWrites();

    ~RegistryStore();
    RegistryStore(const RegistryStore &) = delete;
    RegistryStore &operator=(const RegistryStore &) = delete;

private:
    RegistryStore() = default;

    struct Handle {
        QString path;   // as first created, parts joined by backslashes; "" for the root
        QString folded; // the path for comparison
        quint32 access = 0;
    };
    enum class OpenResult { Ok, Damaged, Unusable, ForeignLog };
    // A write that found the file locked, kept until it can be made.
    struct PendingWrite {
        QStringList keyParts; // a key to create, or the key of a value
        bool isValue = false;
        QString name;
        quint32 type = 0;
        QByteArray data;
    };

    bool ensureOpen();
    OpenResult openDatabase(const QString &fileName, QString *problem);
    OpenResult openDatabaseOnce(const QString &fileName, QString *problem, int *code);
    bool openInMemory();
    bool openReadOnlyCopy(const QString &fileName, QString *problem);
    void setForeignLogAside(const QString &fileName, const QString &problem);
    bool lockedOut(int sqliteCode) const;
    void keepPending(const PendingWrite &write);
    bool flushPending(int waitMs);
    void reportPending();
    const PendingWrite *pendingValue(const QString &foldedKey, const QString &foldedName) const;
    bool pendingKey(const QString &foldedPath, QString *storedPath) const;
    int beginWrite();
    void closeDatabase();
    void setDamagedFileAside();
    void report(const QString &text);
    template<typename Op> qint32 run(Op op);
    bool inTransaction() const;
    int beginUnlessInTransaction(bool *own);
    int commitUnlessInTransaction(bool own);
    qint32 failed(int sqliteCode);
    bool lookup(HKEY key, Handle *handle) const;
    HKEY newHandle(const Handle &handle);
    qint32 insertKeyPath(const QStringList &parts, bool *created, QString *storedPath);

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_begin = nullptr;
    sqlite3_stmt *m_readVersion = nullptr;
    sqlite3_stmt *m_commit = nullptr;
    sqlite3_stmt *m_rollback = nullptr;
    sqlite3_stmt *m_insertKey = nullptr;
    sqlite3_stmt *m_selectKey = nullptr;
    sqlite3_stmt *m_selectValue = nullptr;
    sqlite3_stmt *m_upsertValue = nullptr;

    bool m_openTried = false;
    bool m_inMemory = false;
    bool m_outerTransaction = false;
    bool m_reported = false;
    bool m_damageSeen = false;
    bool m_readOnly = false;
    bool m_pendingReported = false;
    QString m_filePath;
    QList<PendingWrite> m_pending;
    QElapsedTimer m_pendingSince;
    QHash<HKEY, Handle> m_handles;
    HKEY m_nextHandle = 1;
    // Keys created by this run, made again in the memory store if the file fails mid-run.
    QList<QStringList> m_createdKeys;

    static std::unique_ptr<RegistryStore> s_instance;
};
