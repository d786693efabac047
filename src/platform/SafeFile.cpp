#include "platform/SafeFile.h"

#include "platform/Parallel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr qint64 ReadChunk = 1 << 20;
// The contents hash is a hash of the hashes of blocks of this size, so that several threads
// can make it at once. BLAKE2b: as sound as SHA-256 and more than twice as fast here.
constexpr qint64 HashBlock = qint64(4) << 20;
// A temporary file of ours that is still empty may have been made a moment ago by a save
// that has not locked it yet: only older ones are taken for left over.
constexpr qint64 FreshTemporarySeconds = 10;

// Closes a descriptor when it goes out of scope unless it was closed (and checked) first.
struct Fd {
    int fd = -1;
    explicit Fd(int f = -1) : fd(f) { }
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int release()
    {
        const int f = fd;
        fd = -1;
        return f;
    }
    // Closes and reports the error close() gives (a delayed write error on some systems).
    int close()
    {
        const int f = release();
        return f >= 0 && ::close(f) != 0 ? errno : 0;
    }
};

int writeAllTo(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(qMin<qint64>(size, qint64(1) << 30)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        data += n;
        size -= n;
    }
    return 0;
}

QByteArray hashOfBlocks(const std::vector<QByteArray> &blocks);

// A write-only device on a descriptor with a buffer of its own, which keeps the system's
// error number of the first failed write and fails every write after it.
class FdDevice : public QIODevice {
public:
    explicit FdDevice(int fd) : m_fd(fd)
    {
        m_buffer.reserve(Capacity);
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    // Writes out what is buffered; false when that or an earlier write failed.
    bool flushBuffer()
    {
        if (m_error == 0 && !m_buffer.isEmpty()) {
            m_error = writeAllTo(m_fd, m_buffer.constData(), m_buffer.size());
            if (m_error != 0)
                setErrorString(FileStatus::ofErrno(m_error).text);
            else
                wroteOut(m_buffer.size());
        }
        m_buffer.clear();
        return m_error == 0;
    }
    int error() const { return m_error; }
    qint64 written() const { return m_written; }
    bool isSequential() const override { return true; }
    // The contents hash of everything written (as FileStamp keeps it), so that the stamp of
    // a file just saved needs no second read of it.
    QByteArray contentsHash()
    {
        if (m_inBlock > 0)
            m_blocks.push_back(m_block.result());
        m_inBlock = 0;
        m_block.reset();
        return hashOfBlocks(m_blocks);
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        if (m_error != 0)
            return -1;
        hash(data, size);
        if (m_buffer.size() + size > Capacity && !flushBuffer())
            return -1;
        if (size >= Capacity) {
            m_error = writeAllTo(m_fd, data, size);
            if (m_error != 0) {
                setErrorString(FileStatus::ofErrno(m_error).text);
                return -1;
            }
            wroteOut(size);
        } else {
            m_buffer.append(data, size);
        }
        m_written += size;
        return size;
    }

private:
    void hash(const char *data, qint64 size)
    {
        while (size > 0) {
            const qint64 n = qMin(size, HashBlock - m_inBlock);
            m_block.addData(QByteArrayView(data, n));
            m_inBlock += n;
            data += n;
            size -= n;
            if (m_inBlock == HashBlock) {
                m_blocks.push_back(m_block.result());
                m_block.reset();
                m_inBlock = 0;
            }
        }
    }

    // Starts writing what reached the file to the disk, every few megabytes, without
    // waiting for it: the sync at the end then waits only for the last of it, not for the
    // whole file. Only a hint: where the system cannot, the sync does all of it.
    void wroteOut(qint64 size)
    {
        m_flushed += size;
        if (m_flushed - m_started >= StartWriteBack) {
            ::sync_file_range(m_fd, m_started, m_flushed - m_started, SYNC_FILE_RANGE_WRITE);
            m_started = m_flushed;
        }
    }

    static constexpr qsizetype Capacity = 64 * 1024;
    static constexpr qint64 StartWriteBack = qint64(8) << 20;
    int m_fd;
    int m_error = 0;
    qint64 m_written = 0;
    qint64 m_flushed = 0; // of the bytes written, those handed to the file
    qint64 m_started = 0; // of those, the ones the disk was asked to take
    QByteArray m_buffer;
    QCryptographicHash m_block{QCryptographicHash::Blake2b_256};
    qint64 m_inBlock = 0; // bytes of the block being hashed
    std::vector<QByteArray> m_blocks;
};

// Runs the writer into the descriptor and makes sure everything reached the disk.
FileStatus writeInto(int fd, const FileWriter &writer, qint64 *written, QByteArray *hash)
{
    FdDevice device(fd);
    const bool made = writer(&device);
    const bool flushed = device.flushBuffer();
    if (!flushed)
        return FileStatus::ofErrno(device.error());
    if (!made)
        return FileStatus::ofErrno(EIO);
    if (written)
        *written = device.written();
    if (hash)
        *hash = device.contentsHash();
    return {};
}

int syncFd(int fd)
{
    while (::fsync(fd) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

// Copies what the source descriptor holds from its start into the destination, from its
// start.
int copyContents(int from, int to)
{
    if (::lseek(from, 0, SEEK_SET) < 0 || ::lseek(to, 0, SEEK_SET) < 0)
        return errno;
    QByteArray chunk(ReadChunk, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(from, chunk.data(), size_t(chunk.size()));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return 0;
        if (const int e = writeAllTo(to, chunk.constData(), n))
            return e;
    }
}

// Temporary files beside a document: the new contents while they are written, and the old
// contents while a file is written in place.
const QByteArray TemporaryPrefix(".quillane-");
const QByteArray OldContentsPrefix(".quillane-old-");
constexpr int RandomLetters = 8;

const char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

QByteArray randomName(const QByteArray &prefix, const QByteArray &suffix)
{
    QByteArray name(prefix);
    for (int i = 0; i < RandomLetters; ++i)
        name += Letters[QRandomGenerator::global()->bounded(int(sizeof Letters) - 1)];
    return name + suffix;
}

// True for the name of a temporary file of new contents (".quillane-" and eight letters).
bool isTemporaryName(const char *name)
{
    if (std::strncmp(name, TemporaryPrefix.constData(), size_t(TemporaryPrefix.size())) != 0)
        return false;
    const char *rest = name + TemporaryPrefix.size();
    if (std::strlen(rest) != size_t(RandomLetters))
        return false;
    for (const char *c = rest; *c; ++c)
        if (!std::strchr(Letters, *c))
            return false;
    return true;
}

// Creates a file of a new name in the folder, locked for as long as the descriptor is open
// so that no other save takes it for left over; the descriptor, or -1 with errno set.
int createTemporary(int dirFd, mode_t mode, QByteArray *name, const QByteArray &prefix = TemporaryPrefix,
    const QByteArray &suffix = QByteArray())
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = randomName(prefix, suffix);
        const int fd = ::openat(dirFd, name->constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
        if (fd >= 0) {
            ::flock(fd, LOCK_EX | LOCK_NB);
            return fd;
        }
        if (errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Removes the temporary files a stopped save left in the folder: named as ours, owned by
// this user, and locked by no save that still runs (a save holds the lock on its temporary
// file from the moment it makes it until it is renamed or removed).
void removeLeftTemporaries(int dirFd)
{
    DIR *dir = ::fdopendir(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir)
        return;
    const uid_t me = ::geteuid();
    while (const dirent *entry = ::readdir(dir)) {
        if (!isTemporaryName(entry->d_name))
            continue;
        struct stat named;
        if (::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)
            || named.st_uid != me)
            continue;
        Fd fd(::openat(dirFd, entry->d_name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK));
        struct stat st;
        if (fd.fd < 0 || ::flock(fd.fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd.fd, &st) != 0 || st.st_ino != named.st_ino
            || st.st_dev != named.st_dev)
            continue;
        // Made a moment ago by a save that has not locked it yet.
        if (st.st_size == 0 && ::time(nullptr) - st.st_mtime < FreshTemporarySeconds)
            continue;
        ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

QString unfinishedSavesFolderPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Quillane/unfinished-saves");
}

// The folder of the records of in-place saves, made when missing; -1 when it cannot be.
int openUnfinishedSavesFolder(bool create)
{
    const QByteArray folder = QFile::encodeName(unfinishedSavesFolderPath());
    if (create) {
        QDir().mkpath(QFileInfo(QFile::decodeName(folder)).path());
        ::mkdir(folder.constData(), 0700); // what it lists is the user's own
    }
    return ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// A record of an in-place save while it runs: which file is written over and where its old
// contents are kept, so that the next start can offer them when this copy of the program is
// stopped half-way. It is locked while the save runs. Its first byte tells the step: 'C'
// while the old contents are copied (the file itself is untouched), 'W' once the new ones
// are written over them.
class SaveRecord {
public:
    ~SaveRecord() { finish(); }
    void start(const QByteArray &target, const QByteArray &copy)
    {
        m_dir.fd = openUnfinishedSavesFolder(true);
        if (m_dir.fd < 0)
            return;
        m_fd.fd = createTemporary(m_dir.fd, 0600, &m_name, QByteArray(), QByteArrayLiteral(".save"));
        if (m_fd.fd < 0)
            return;
        const QByteArray text = 'C' + target + '\0' + copy + '\0';
        if (writeAllTo(m_fd.fd, text.constData(), text.size()) != 0 || syncFd(m_fd.fd) != 0) {
            finish();
            return;
        }
        syncFd(m_dir.fd);
    }
    void writing()
    {
        if (m_fd.fd >= 0 && (::pwrite(m_fd.fd, "W", 1, 0) != 1 || syncFd(m_fd.fd) != 0))
            finish();
    }
    // The save ended, well or with the user told where the old contents are.
    void finish()
    {
        if (m_fd.fd >= 0) {
            ::unlinkat(m_dir.fd, m_name.constData(), 0);
            m_fd.close();
        }
    }

private:
    Fd m_dir;
    Fd m_fd;
    QByteArray m_name;
};

// True when both files hold the same bytes.
bool sameContents(const QByteArray &a, const QByteArray &b)
{
    Fd fa(::open(a.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    Fd fb(::open(b.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat sa, sb;
    if (fa.fd < 0 || fb.fd < 0 || ::fstat(fa.fd, &sa) != 0 || ::fstat(fb.fd, &sb) != 0 || !S_ISREG(sa.st_mode)
        || !S_ISREG(sb.st_mode) || sa.st_size != sb.st_size)
        return false;
    QByteArray ca(ReadChunk, Qt::Uninitialized), cb(ReadChunk, Qt::Uninitialized);
    for (qint64 at = 0; at < sa.st_size;) {
        const ssize_t na = ::pread(fa.fd, ca.data(), size_t(ca.size()), at);
        const ssize_t nb = ::pread(fb.fd, cb.data(), size_t(cb.size()), at);
        if (na <= 0 || na != nb || std::memcmp(ca.constData(), cb.constData(), size_t(na)) != 0)
            return false;
        at += na;
    }
    return true;
}

// The contents hash of what the block hashes were made of.
QByteArray hashOfBlocks(const std::vector<QByteArray> &blocks)
{
    QCryptographicHash all(QCryptographicHash::Blake2b_256);
    for (const QByteArray &h : blocks)
        all.addData(h);
    return all.result();
}

QByteArray contentHash(const char *data, qint64 size)
{
    const qint64 count = (size + HashBlock - 1) / HashBlock;
    std::vector<QByteArray> blocks(static_cast<size_t>(count));
    const int threads =
        int(qMin<qint64>(threadsFor(qsizetype(size), qsizetype(4) * HashBlock), qMax<qint64>(count, 1)));
    runInParallel(threads, [&](int t) {
        for (qint64 b = t; b < count; b += threads)
            blocks[size_t(b)] =
                QCryptographicHash::hash(QByteArrayView(data + b * HashBlock, qMin(HashBlock, size - b * HashBlock)),
                    QCryptographicHash::Blake2b_256);
    });
    return hashOfBlocks(blocks);
}

// The contents hash of the first size bytes of an open file, read by several threads for a
// big one; empty when they could not be read.
QByteArray fileHash(int fd, qint64 size)
{
    const qint64 count = (size + HashBlock - 1) / HashBlock;
    std::vector<QByteArray> blocks(static_cast<size_t>(count));
    const int threads =
        int(qMin<qint64>(threadsFor(qsizetype(size), qsizetype(4) * HashBlock), qMax<qint64>(count, 1)));
    std::vector<char> failed(size_t(threads), 0);
    runInParallel(threads, [&](int t) {
        QByteArray buffer(qsizetype(qMin(HashBlock, qMax<qint64>(size, 1))), Qt::Uninitialized);
        for (qint64 b = t; b < count && !failed[size_t(t)]; b += threads) {
            const qint64 from = b * HashBlock;
            const qint64 length = qMin(HashBlock, size - from);
            qint64 got = 0;
            while (got < length) {
                const ssize_t n = ::pread(fd, buffer.data() + got, size_t(length - got), from + got);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                got += n;
            }
            if (got != length)
                failed[size_t(t)] = 1;
            else
                blocks[size_t(b)] = QCryptographicHash::hash(
                    QByteArrayView(buffer.constData(), length), QCryptographicHash::Blake2b_256);
        }
    });
    for (char f : failed)
        if (f)
            return QByteArray();
    return hashOfBlocks(blocks);
}

// Gives the temporary file every extended attribute of the original (ACLs are kept as
// attributes too). False when one of them could not be given.
bool copyAttributes(const QByteArray &from, int to)
{
    ssize_t size = ::listxattr(from.constData(), nullptr, 0);
    if (size <= 0)
        return size == 0 || errno == ENOTSUP || errno == ENODATA;
    QByteArray names(size, Qt::Uninitialized);
    size = ::listxattr(from.constData(), names.data(), size_t(names.size()));
    if (size < 0)
        return false;
    names.truncate(size);
    for (const QByteArray &attr : names.split('\0')) {
        if (attr.isEmpty())
            continue;
        const ssize_t length = ::getxattr(from.constData(), attr.constData(), nullptr, 0);
        if (length < 0)
            return false;
        QByteArray value(length, Qt::Uninitialized);
        const ssize_t got = ::getxattr(from.constData(), attr.constData(), value.data(), size_t(value.size()));
        if (got < 0 || ::fsetxattr(to, attr.constData(), value.constData(), size_t(got), 0) != 0)
            return false;
    }
    return true;
}

enum class Replaced { Done, Failed, WriteInPlace };

// Writes a temporary file beside the target and renames it over the target. WriteInPlace
// when that would change what the file is, before anything was written.
Replaced replaceFile(int dirFd, const QByteArray &path, const QByteArray &name, const struct stat *old,
    const FileWriter &writer, int newFileMode, FileStatus *status, QByteArray *hash)
{
    QByteArray tempName;
    // A new file gets its mode less the umask; an old one its own, set below.
    Fd fd(createTemporary(dirFd, old ? 0600 : mode_t(newFileMode), &tempName));
    if (fd.fd < 0) {
        const int e = errno;
        // ENOENT: the folder exists (it is open) but takes no new files, as in /proc.
        if (old && (e == ENAMETOOLONG || e == EACCES || e == EPERM || e == EROFS || e == ENOENT))
            return Replaced::WriteInPlace;
        *status = FileStatus::ofErrno(e);
        return Replaced::Failed;
    }
    auto discard = [&] {
        fd.close();
        ::unlinkat(dirFd, tempName.constData(), 0);
    };
    if (old) {
        // Owner and group first: changing them clears the set-id bits of the mode.
        const bool same = ::fchown(fd.fd, old->st_uid, old->st_gid) == 0 && ::fchmod(fd.fd, old->st_mode & 07777) == 0
            && copyAttributes(path, fd.fd);
        if (!same) {
            discard();
            return Replaced::WriteInPlace;
        }
    }
    *status = writeInto(fd.fd, writer, nullptr, hash);
    if (!status->failed())
        if (const int e = syncFd(fd.fd))
            *status = FileStatus::ofErrno(e);
    if (!status->failed())
        if (const int e = fd.close())
            *status = FileStatus::ofErrno(e);
    if (status->failed()) {
        discard();
        return Replaced::Failed;
    }
    if (::renameat(dirFd, tempName.constData(), dirFd, name.constData()) != 0) {
        *status = FileStatus::ofErrno(errno);
        ::unlinkat(dirFd, tempName.constData(), 0);
        return Replaced::Failed;
    }
    syncFd(dirFd); // the rename itself; some file systems cannot sync a folder
    return Replaced::Done;
}

// A copy of the old contents, where it can be made: beside the file, else in the folder of
// the records of unfinished saves (which outlives a restart, unlike the temporary folder),
// else in the temporary folder. The empty file is made first and recorded, and only then
// filled, so that a copy of the program stopped at any step leaves nothing unknown behind.
// The descriptor, or -1 with the error.
int makeCopyAside(int dirFd, const QByteArray &folder, const QByteArray &target, int original, QByteArray *copyPath,
    SaveRecord *record, int *error)
{
    QByteArray name;
    int dir = dirFd;
    Fd otherDir;
    int fd = createTemporary(dirFd, 0600, &name, OldContentsPrefix);
    if (fd >= 0) {
        *copyPath = folder + '/' + name;
    } else {
        const QByteArray places[] = {
            QFile::encodeName(unfinishedSavesFolderPath()), QFile::encodeName(QDir::tempPath())};
        for (const QByteArray &place : places) {
            otherDir.fd = &place == &places[0] ? openUnfinishedSavesFolder(true)
                                               : ::open(place.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (otherDir.fd < 0)
                continue;
            fd = createTemporary(otherDir.fd, 0600, &name, OldContentsPrefix);
            if (fd >= 0) {
                dir = otherDir.fd;
                *copyPath = place + '/' + name;
                break;
            }
            otherDir.close();
        }
        if (fd < 0) {
            *error = errno;
            return -1;
        }
    }
    record->start(target, *copyPath);
    int e = copyContents(original, fd);
    if (e == 0)
        e = syncFd(fd);
    if (e != 0) {
        ::close(fd);
        ::unlinkat(dir, name.constData(), 0);
        record->finish();
        *error = e;
        return -1;
    }
    return fd;
}

FileStatus writeInPlace(int dirFd, const QByteArray &folder, const QByteArray &name, const struct stat &old,
    const FileWriter &writer, QByteArray *hash)
{
    Fd fd(::openat(dirFd, name.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.fd < 0)
        return FileStatus::ofErrno(errno);
    ::fcntl(fd.fd, F_SETFL, ::fcntl(fd.fd, F_GETFL) & ~O_NONBLOCK);

    QByteArray copyPath;
    int error = 0;
    SaveRecord record;
    const QByteArray absoluteFolder =
        folder.startsWith('/') ? folder : QFile::encodeName(QDir::currentPath()) + '/' + folder;
    Fd copy(makeCopyAside(dirFd, absoluteFolder, absoluteFolder + '/' + name, fd.fd, &copyPath, &record, &error));
    if (copy.fd < 0)
        return FileStatus::ofErrno(error);
    auto removeCopy = [&] {
        ::unlink(copyPath.constData());
        copy.close();
        record.finish();
    };
    // From here on the file may be part new and part old until the end.
    record.writing();

    qint64 written = 0;
    FileStatus status;
    if (::lseek(fd.fd, 0, SEEK_SET) < 0)
        status = FileStatus::ofErrno(errno);
    if (!status.failed())
        status = writeInto(fd.fd, writer, &written, hash);
    if (!status.failed() && ::ftruncate(fd.fd, written) != 0)
        status = FileStatus::ofErrno(errno);
    if (!status.failed())
        if (const int e = syncFd(fd.fd))
            status = FileStatus::ofErrno(e);
    if (!status.failed()) {
        if (const int e = fd.close())
            status = FileStatus::ofErrno(e);
        else {
            removeCopy();
            return status;
        }
    }

    // Put the old contents back.
    if (fd.fd < 0)
        fd.fd = ::openat(dirFd, name.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    int e = fd.fd >= 0 ? copyContents(copy.fd, fd.fd) : errno;
    if (e == 0 && ::ftruncate(fd.fd, old.st_size) != 0)
        e = errno;
    if (e == 0)
        e = syncFd(fd.fd);
    if (e == 0) {
        removeCopy();
        return status;
    }
    status.text += QStringLiteral("\nThe old contents are kept in %1.").arg(QFile::decodeName(copyPath));
    record.finish(); // the person is told where the copy is
    return status;
}

} // namespace

FileStatus FileStatus::ofErrno(int error)
{
    FileStatus s;
    s.number = error != 0 ? error : EIO;
    s.text = QString::fromLocal8Bit(std::strerror(s.number));
    return s;
}

FileStatus writeFileSafely(const QString &path, const FileWriter &writer, int newFileMode)
{
    return writeFileSafely(path, writer, newFileMode, nullptr);
}

FileStatus writeFileSafely(const QString &path, const FileWriter &writer, int newFileMode, FileStamp *stamp)
{
    QByteArray target = QFile::encodeName(path);
    if (target.isEmpty())
        return FileStatus::ofErrno(ENOENT);
    // Through a symbolic link to the file it names, so that the link stays.
    struct stat st;
    if (::lstat(target.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char *real = ::realpath(target.constData(), nullptr)) {
            target = real;
            ::free(real);
        }
    }
    const bool exists = ::stat(target.constData(), &st) == 0;
    if (!exists && errno != ENOENT)
        return FileStatus::ofErrno(errno);
    if (exists && S_ISDIR(st.st_mode))
        return FileStatus::ofErrno(EISDIR);
    if (exists && !S_ISREG(st.st_mode)) {
        FileStatus s = FileStatus::ofErrno(EINVAL);
        s.text = QStringLiteral("Not a regular file");
        return s;
    }
    if (exists && ::access(target.constData(), W_OK) != 0)
        return FileStatus::ofErrno(errno);
    // The files of the kernel's interfaces look like files but take no documents: a write
    // there fails half-way with a meaningless error, or changes how the system runs.
    struct statfs fs;
    if (exists && ::statfs(target.constData(), &fs) == 0
        && (fs.f_type == 0x9fa0 /* proc */ || fs.f_type == 0x62656572 /* sysfs */)) {
        FileStatus s = FileStatus::ofErrno(EACCES);
        s.text = QStringLiteral("It is a file of the running system (in /proc or /sys), which cannot hold a document.");
        return s;
    }

    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
    const QByteArray name = slash < 0 ? target : target.mid(slash + 1);
    if (name.size() > NAME_MAX)
        return FileStatus::ofErrno(ENAMETOOLONG);
    Fd dirFd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.fd < 0)
        return FileStatus::ofErrno(errno);

    const bool folderWritable = ::faccessat(dirFd.fd, ".", W_OK, 0) == 0;
    if (folderWritable)
        removeLeftTemporaries(dirFd.fd);
    const bool inPlace = exists && (st.st_nlink > 1 || !folderWritable);
    QByteArray hash;
    // The stamp of what was just written: the file's size, time and inode as they are now,
    // with the hash of the bytes that went into it.
    const auto stampWritten = [&](const FileStatus &status) {
        if (!stamp || status.failed())
            return status;
        *stamp = FileStamp();
        stamp->path = path;
        struct stat now;
        if (::fstatat(dirFd.fd, name.constData(), &now, 0) == 0 && S_ISREG(now.st_mode)) {
            stamp->exists = true;
            stamp->size = now.st_size;
            stamp->mtimeNs = qint64(now.st_mtim.tv_sec) * 1000000000 + now.st_mtim.tv_nsec;
            stamp->inode = qint64(now.st_ino);
            stamp->hash = hash;
        }
        return status;
    };
    if (!inPlace) {
        FileStatus status;
        switch (replaceFile(dirFd.fd, target, name, exists ? &st : nullptr, writer, newFileMode, &status, &hash)) {
        case Replaced::Done:
        case Replaced::Failed: return stampWritten(status);
        case Replaced::WriteInPlace: break;
        }
    }
    return stampWritten(writeInPlace(dirFd.fd, folder, name, st, writer, &hash));
}

FileStatus writeFileSafely(const QString &path, const QByteArray &contents, int newFileMode)
{
    return writeFileSafely(
        path, [&](QIODevice *device) { return device->write(contents) == contents.size(); }, newFileMode);
}

QString unfinishedSavesFolder() { return unfinishedSavesFolderPath(); }

QList<UnfinishedSave> unfinishedSaves()
{
    QList<UnfinishedSave> found;
    Fd dirFd(openUnfinishedSavesFolder(false));
    if (dirFd.fd < 0)
        return found;
    DIR *dir = ::fdopendir(::openat(dirFd.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir)
        return found;
    const QByteArray folder = QFile::encodeName(unfinishedSavesFolderPath());
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!name.endsWith(".save") || name.startsWith('.'))
            continue;
        Fd fd(::openat(dirFd.fd, entry->d_name, O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK));
        struct stat st;
        // Locked: the save still runs.
        if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd.fd, LOCK_EX | LOCK_NB) != 0)
            continue;
        QByteArray text(qsizetype(qMin<qint64>(st.st_size, 1 << 16)), Qt::Uninitialized);
        const ssize_t n = ::pread(fd.fd, text.data(), size_t(text.size()), 0);
        text.truncate(n < 0 ? 0 : n);
        const QList<QByteArray> parts = text.mid(1).split('\0');
        const bool wellFormed = text.size() > 1 && parts.size() >= 2 && !parts[0].isEmpty() && !parts[1].isEmpty();
        const QByteArray target = wellFormed ? parts[0] : QByteArray();
        const QByteArray copy = wellFormed ? parts[1] : QByteArray();
        struct stat copyStat;
        const bool copyThere = wellFormed && ::lstat(copy.constData(), &copyStat) == 0 && S_ISREG(copyStat.st_mode);
        // Stopped while copying: the file itself was not touched yet. Or the file holds its
        // old contents whole: nothing was lost.
        if (copyThere && (text[0] != 'W' || sameContents(target, copy)))
            ::unlink(copy.constData());
        else if (copyThere) {
            found.append({QFile::decodeName(target), QFile::decodeName(copy), QFile::decodeName(folder + '/' + name)});
            continue;
        }
        ::unlinkat(dirFd.fd, entry->d_name, 0);
    }
    ::closedir(dir);
    return found;
}

void forgetUnfinishedSave(const UnfinishedSave &save)
{
    if (!save.record.isEmpty())
        ::unlink(QFile::encodeName(save.record).constData());
}

FileStamp FileStamp::of(const QString &path)
{
    FileStamp stamp;
    stamp.path = path;
    const QByteArray name = QFile::encodeName(path);
    Fd fd(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st;
    if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return stamp;
    stamp.exists = true;
    stamp.size = st.st_size;
    stamp.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.inode = qint64(st.st_ino);
    stamp.hash = fileHash(fd.fd, st.st_size);
    return stamp;
}

bool FileStamp::changedOnDisk(const QString &path) const
{
    if (!exists)
        return false;
    const FileStamp now = of(path);
    if (!now.exists)
        return false;
    if (now.size != size)
        return true;
    // The contents tell, whatever the size and time say: a change within the time's
    // resolution, or one whose time was set back, is still a change.
    if (!hash.isEmpty() && !now.hash.isEmpty())
        return now.hash != hash;
    return now.mtimeNs != mtimeNs || now.inode != inode;
}

OpenedFile::OpenedFile(OpenedFile &&other) noexcept
    : m_path(std::move(other.m_path)), m_limit(other.m_limit), m_fd(std::exchange(other.m_fd, -1)),
      m_size(other.m_size), m_failure(std::move(other.m_failure))
{ }

OpenedFile::~OpenedFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

OpenedFile OpenedFile::open(const QString &path, qint64 limit)
{
    OpenedFile file;
    file.m_path = path;
    file.m_limit = limit;
    FileContents &result = file.m_failure;
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    auto refuse = [&](const struct stat &s) {
        if (S_ISDIR(s.st_mode))
            return FileStatus::ofErrno(EISDIR);
        FileStatus status = FileStatus::ofErrno(EINVAL);
        if (S_ISFIFO(s.st_mode))
            status.text = QStringLiteral("It is a pipe (FIFO), not a file.");
        else if (S_ISCHR(s.st_mode) || S_ISBLK(s.st_mode))
            status.text = QStringLiteral("It is a device, not a file.");
        else if (S_ISSOCK(s.st_mode))
            status.text = QStringLiteral("It is a socket, not a file.");
        else
            status.text = QStringLiteral("Not a regular file");
        return status;
    };
    // Only a regular file is opened at all: opening a FIFO or a device can wait forever or
    // act on the device.
    if (::stat(name.constData(), &st) != 0) {
        result.status = FileStatus::ofErrno(errno);
        return file;
    }
    if (!S_ISREG(st.st_mode)) {
        result.status = refuse(st);
        return file;
    }
    if (st.st_size > limit) {
        result.tooLarge = true;
        result.size = st.st_size;
        return file;
    }
    // Without blocking, in case another file was put in its place since.
    Fd fd(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.fd < 0) {
        result.status = FileStatus::ofErrno(errno);
        return file;
    }
    if (::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        result.status = refuse(st);
        return file;
    }
    ::fcntl(fd.fd, F_SETFL, ::fcntl(fd.fd, F_GETFL) & ~O_NONBLOCK);
    file.m_size = st.st_size;
    file.m_fd = fd.release();
    return file;
}

QByteArray OpenedFile::head(qsizetype bytes) const
{
    QByteArray out;
    if (m_fd < 0)
        return out;
    out.resize(qsizetype(qMin<qint64>(bytes, m_size)));
    qsizetype at = 0;
    while (at < out.size()) {
        const ssize_t n = ::pread(m_fd, out.data() + at, size_t(out.size() - at), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        at += n;
    }
    out.truncate(at);
    return out;
}

FileContents OpenedFile::readAll(const std::atomic<bool> *stop)
{
    if (m_fd < 0)
        return m_failure;
    FileContents result;
    const int fd = m_fd;
    const qint64 limit = m_limit;
    const auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
    const auto refuseStopped = [&] {
        result.status = FileStatus::ofErrno(ECANCELED);
        return result;
    };
    struct stat st;
    if (::fstat(fd, &st) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
        result.status = FileStatus::ofErrno(errno);
        return result;
    }

    // The limit holds while reading too: the file may grow, and some report no size. Whole
    // chunks are asked for, since some files of the system refuse odd lengths.
    QByteArray bytes;
    bytes.reserve(qsizetype(qMin<qint64>(st.st_size, limit) + ReadChunk));
    qint64 total = 0;
    // A big file: the size it has now is read by several threads at once, which take in
    // the fresh memory much faster than one; the loop below reads whatever follows.
    const int threads = platform::threadsFor(qsizetype(st.st_size), qsizetype(16) << 20);
    if (threads > 1 && st.st_size <= limit) {
        const qint64 size = st.st_size;
        bytes.resize(qsizetype(size));
        char *const into = bytes.data();
        std::vector<int> errors(size_t(threads), 0);
        std::vector<qint64> got(size_t(threads), 0);
        runInParallel(threads, [&](int i) {
            // Whole chunks, as below.
            const qint64 from = size * i / threads / ReadChunk * ReadChunk;
            const qint64 to = i + 1 == threads ? size : size * (i + 1) / threads / ReadChunk * ReadChunk;
            qint64 at = from;
            while (at < to && !stopped()) {
                const ssize_t n = ::pread(fd, into + at, size_t(qMin<qint64>(to - at, ReadChunk)), at);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    errors[size_t(i)] = errno;
                if (n <= 0)
                    break;
                at += n;
            }
            got[size_t(i)] = at - from;
        });
        if (stopped())
            return refuseStopped();
        for (int i = 0; i < threads; ++i) {
            if (errors[size_t(i)] != 0) {
                result.status = FileStatus::ofErrno(errors[size_t(i)]);
                return result;
            }
        }
        // All of it came: go on after it. Shorter than it was (it shrank meanwhile): read
        // it again from the start, one chunk after the other.
        bool whole = true;
        for (int i = 0; i < threads; ++i) {
            const qint64 from = size * i / threads / ReadChunk * ReadChunk;
            const qint64 to = i + 1 == threads ? size : size * (i + 1) / threads / ReadChunk * ReadChunk;
            whole = whole && got[size_t(i)] == to - from;
        }
        if (whole) {
            total = size;
            if (::lseek(fd, size, SEEK_SET) < 0) {
                result.status = FileStatus::ofErrno(errno);
                return result;
            }
        } else {
            bytes.clear();
        }
    }
    for (;;) {
        if (stopped())
            return refuseStopped();
        const qsizetype at = bytes.size();
        bytes.resize(at + qsizetype(ReadChunk));
        const ssize_t n = ::read(fd, bytes.data() + at, size_t(ReadChunk));
        if (n < 0) {
            bytes.resize(at);
            if (errno == EINTR)
                continue;
            result.status = FileStatus::ofErrno(errno);
            return result;
        }
        bytes.resize(at + n);
        if (n == 0)
            break;
        total += n;
        if (total > limit) {
            result.tooLarge = true;
            result.size = total;
            return result;
        }
    }
    result.size = total;
    // The file as it is now that it was read: what the caller holds is what is on disk.
    if (::fstat(fd, &st) == 0) {
        result.stamp.path = m_path;
        result.stamp.exists = true;
        result.stamp.size = st.st_size;
        result.stamp.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        result.stamp.inode = qint64(st.st_ino);
        result.stamp.hash = contentHash(bytes.constData(), bytes.size());
    }
    result.bytes = std::move(bytes);
    return result;
}

FileContents readRegularFile(const QString &path, qint64 limit) { return OpenedFile::open(path, limit).readAll(); }

} // namespace platform
