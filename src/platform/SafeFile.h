#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>

class QIODevice;

// Writing and reading the user's files so that a failure never loses what was there.
namespace platform {

// The outcome of a file operation: 0, or the system's error number and its description
// ("No space left on device", "File name too long").
struct FileStatus {
    int number = 0;
    QString text;
    bool failed() const { return number != 0; }
    static FileStatus ofErrno(int error);
};

// Fills the device with the file's new contents; false when it could not make them (the
// device's own write errors are noticed without it).
using FileWriter = std::function<bool(QIODevice *device)>;

// Replaces the contents of the file at path with what writer produces, and only once all of
// it is on disk: the new contents go to a temporary file beside the old one, are flushed and
// synced, and the temporary file is renamed over the old one. The old file's mode, owner,
// group and extended attributes (ACLs among them) are given to the new one.
//
// A file that cannot be replaced that way without changing what it is (several hard links,
// an owner or group the saver may not give, a folder the saver may not write, a name too
// long for a temporary name beside it) is written in place: its old contents are copied
// aside first, the new ones written over them, and on failure the copy is written back.
//
// While it writes in place, a record of the save is kept in unfinishedSavesFolder(), so that
// when this copy of the program is stopped half-way the next start can offer the old
// contents (see unfinishedSaves()).
//
// Temporary files a stopped save left in the folder (ours by name and owner, and locked by
// no save still running) are removed when a later save there starts.
//
// A new file gets newFileMode less the umask.
//
// On failure the old file is left as it was and the system's reason is returned.
FileStatus writeFileSafely(const QString &path, const FileWriter &writer, int newFileMode = 0666);
struct FileStamp;
// The same, giving the stamp of the file as written (its hash made from the bytes written,
// without reading the file again) in `stamp` when it worked.
FileStatus writeFileSafely(const QString &path, const FileWriter &writer, int newFileMode, FileStamp *stamp);
FileStatus writeFileSafely(const QString &path, const QByteArray &contents, int newFileMode = 0666);

// An in-place save that a copy of the program, stopped since, left unfinished: the file may
// hold part of its new contents and part of its old ones, which are kept whole in copyPath.
struct UnfinishedSave {
    QString path;     // the file that was being saved
    QString copyPath; // its old contents
    QString record;   // the record of the save in unfinishedSavesFolder()
};
// Where the records of in-place saves are kept while the saves run.
QString unfinishedSavesFolder();
// The unfinished saves of copies of the program that no longer run. Records of saves that
// did no harm (stopped before the file was touched, or with the file still holding its old
// contents) are removed on the way, with their copies.
QList<UnfinishedSave> unfinishedSaves();
// Forgets the record of an unfinished save; the copy of the old contents stays.
void forgetUnfinishedSave(const UnfinishedSave &save);

// What a file looked like when it was read or last written, to notice a change by another
// program: its size and modification time, and a hash of its whole contents.
struct FileStamp {
    QString path; // the file it was taken of
    bool exists = false;
    qint64 size = 0;
    qint64 mtimeNs = 0;
    qint64 inode = 0;
    QByteArray hash; // of the contents; empty when they could not be read

    static FileStamp of(const QString &path);
    // True when the file at path is no longer the file this stamp was taken of. A file that
    // has gone since is not counted as changed: a save simply creates it again.
    bool changedOnDisk(const QString &path) const;
};

// Reads a whole regular file of at most limit bytes. Anything else (a folder, a FIFO, a
// device, a socket) is refused before it is opened, so that nothing waits on it; a file
// that grows past the limit while it is read is refused as it passes it.
struct FileContents {
    QByteArray bytes;
    FileStatus status;
    bool tooLarge = false; // the file holds more than limit bytes
    qint64 size = 0;       // the size seen (at least limit + 1 when too large)
    FileStamp stamp;       // of the file as it was read
    bool ok() const { return !status.failed() && !tooLarge; }
};
FileContents readRegularFile(const QString &path, qint64 limit);

// readRegularFile() in two steps: open() makes the checks and opens the file (a failure is
// known at once, from ok()); readAll() then reads the whole file and gives what
// readRegularFile() gives, from the start each time. Its start can be read meanwhile, and
// readAll() may be called on another thread (by one thread at a time); stopped through
// `stop`, it gives ECANCELED.
class OpenedFile {
public:
    static OpenedFile open(const QString &path, qint64 limit);
    OpenedFile(OpenedFile &&other) noexcept;
    OpenedFile &operator=(OpenedFile &&) = delete;
    ~OpenedFile();

    // The file was opened: readAll() will read it (and may still fail).
    bool ok() const { return m_fd >= 0; }
    // Why it was not (see FileContents).
    const FileContents &failure() const { return m_failure; }
    // Its size when it was opened.
    qint64 size() const { return m_size; }
    // The first `bytes` of the file (fewer when it is shorter), without moving on.
    QByteArray head(qsizetype bytes) const;
    FileContents readAll(const std::atomic<bool> *stop = nullptr);

private:
    OpenedFile() = default;
    QString m_path;
    qint64 m_limit = 0;
    int m_fd = -1;
    qint64 m_size = 0;
    FileContents m_failure;
};

} // namespace platform
