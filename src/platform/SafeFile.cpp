#include "platform/SafeFile.h"

#include "platform/Parallel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform {

namespace {

// Files up to this size are also told apart by a hash of their contents, which catches a
// change that kept the size within the modification time's resolution.
constexpr qint64 HashedFileSize = 1 << 20;
constexpr qint64 ReadChunk = 1 << 20;

// Closes a descriptor when it goes out of scope unless it was closed (and checked) first.
struct Fd {
    int fd = -1;
    explicit Fd(int f = -1) : fd(f) {}
    ~Fd() { if (fd >= 0) ::close(fd); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int release() { const int f = fd; fd = -1; return f; }
    // Closes and reports the error close() gives (a delayed write error on some systems).
    int close() { const int f = release(); return f >= 0 && ::close(f) != 0 ? errno : 0; }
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

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        if (m_error != 0)
            return -1;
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
    qint64 m_flushed = 0;   // of the bytes written, those handed to the file
    qint64 m_started = 0;   // of those, the ones the disk was asked to take
    QByteArray m_buffer;
};

// Runs the writer into the descriptor and makes sure everything reached the disk.
FileStatus writeInto(int fd, const FileWriter &writer, qint64 *written)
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

QByteArray randomName()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray name(".quillane-");
    for (int i = 0; i < 8; ++i)
        name += letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)];
    return name;
}

// Creates a file of a new name in the folder; the descriptor, or -1 with errno set.
int createTemporary(int dirFd, mode_t mode, QByteArray *name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = randomName();
        const int fd = ::openat(dirFd, name->constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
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
                     const FileWriter &writer, int newFileMode, FileStatus *status)
{
    QByteArray tempName;
    // A new file gets its mode less the umask; an old one its own, set below.
    Fd fd(createTemporary(dirFd, old ? 0600 : mode_t(newFileMode), &tempName));
    if (fd.fd < 0) {
        const int e = errno;
        if (old && (e == ENAMETOOLONG || e == EACCES || e == EPERM || e == EROFS))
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
        const bool same = ::fchown(fd.fd, old->st_uid, old->st_gid) == 0
                          && ::fchmod(fd.fd, old->st_mode & 07777) == 0 && copyAttributes(path, fd.fd);
        if (!same) {
            discard();
            return Replaced::WriteInPlace;
        }
    }
    *status = writeInto(fd.fd, writer, nullptr);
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
    syncFd(dirFd);   // the rename itself; some file systems cannot sync a folder
    return Replaced::Done;
}

// A copy of the old contents, where it can be made: beside the file, else in the
// temporary folder. The descriptor, or -1 with the error.
int makeCopyAside(int dirFd, const QByteArray &folder, int original, QByteArray *copyPath, int *error)
{
    QByteArray name;
    int dir = dirFd;
    Fd tempDir;
    int fd = createTemporary(dirFd, 0600, &name);
    if (fd < 0) {
        tempDir.fd = ::open(QFile::encodeName(QDir::tempPath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (tempDir.fd < 0) {
            *error = errno;
            return -1;
        }
        dir = tempDir.fd;
        fd = createTemporary(dir, 0600, &name);
        if (fd < 0) {
            *error = errno;
            return -1;
        }
        *copyPath = QFile::encodeName(QDir::tempPath()) + '/' + name;
    } else {
        *copyPath = folder + '/' + name;
    }
    int e = copyContents(original, fd);
    if (e == 0)
        e = syncFd(fd);
    if (e != 0) {
        ::close(fd);
        ::unlinkat(dir, name.constData(), 0);
        *error = e;
        return -1;
    }
    return fd;
}

FileStatus writeInPlace(int dirFd, const QByteArray &folder, const QByteArray &name, const struct stat &old,
                        const FileWriter &writer)
{
    Fd fd(::openat(dirFd, name.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.fd < 0)
        return FileStatus::ofErrno(errno);
    ::fcntl(fd.fd, F_SETFL, ::fcntl(fd.fd, F_GETFL) & ~O_NONBLOCK);

    QByteArray copyPath;
    int error = 0;
    Fd copy(makeCopyAside(dirFd, folder, fd.fd, &copyPath, &error));
    if (copy.fd < 0)
        return FileStatus::ofErrno(error);
    auto removeCopy = [&] {
        copy.close();
        ::unlink(copyPath.constData());
    };

    qint64 written = 0;
    FileStatus status;
    if (::lseek(fd.fd, 0, SEEK_SET) < 0)
        status = FileStatus::ofErrno(errno);
    if (!status.failed())
        status = writeInto(fd.fd, writer, &written);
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

    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
    const QByteArray name = slash < 0 ? target : target.mid(slash + 1);
    if (name.size() > NAME_MAX)
        return FileStatus::ofErrno(ENAMETOOLONG);
    Fd dirFd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.fd < 0)
        return FileStatus::ofErrno(errno);

    const bool inPlace = exists && (st.st_nlink > 1 || ::faccessat(dirFd.fd, ".", W_OK, 0) != 0);
    if (!inPlace) {
        FileStatus status;
        switch (replaceFile(dirFd.fd, target, name, exists ? &st : nullptr, writer, newFileMode, &status)) {
        case Replaced::Done:
        case Replaced::Failed:
            return status;
        case Replaced::WriteInPlace:
            break;
        }
    }
    return writeInPlace(dirFd.fd, folder, name, st, writer);
}

FileStatus writeFileSafely(const QString &path, const QByteArray &contents, int newFileMode)
{
    return writeFileSafely(
        path, [&](QIODevice *device) { return device->write(contents) == contents.size(); }, newFileMode);
}

FileStamp FileStamp::of(const QString &path)
{
    FileStamp stamp;
    stamp.path = path;
    struct stat st;
    const QByteArray name = QFile::encodeName(path);
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return stamp;
    if (st.st_size <= HashedFileSize) {
        const FileContents contents = readRegularFile(path, HashedFileSize);
        if (contents.ok())
            return contents.stamp;
    }
    stamp.exists = true;
    stamp.size = st.st_size;
    stamp.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.inode = qint64(st.st_ino);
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
    if (!hash.isEmpty() && !now.hash.isEmpty())
        return now.hash != hash;
    return now.mtimeNs != mtimeNs || now.inode != inode;
}

FileContents readRegularFile(const QString &path, qint64 limit)
{
    FileContents result;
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
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.status = refuse(st);
        return result;
    }
    if (st.st_size > limit) {
        result.tooLarge = true;
        result.size = st.st_size;
        return result;
    }
    // Without blocking, in case another file was put in its place since.
    Fd fd(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.fd < 0) {
        result.status = FileStatus::ofErrno(errno);
        return result;
    }
    if (::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        result.status = refuse(st);
        return result;
    }
    ::fcntl(fd.fd, F_SETFL, ::fcntl(fd.fd, F_GETFL) & ~O_NONBLOCK);

    // The limit holds while reading too: the file may grow, and some report no size. Whole
    // chunks are asked for, since some files of the system refuse odd lengths.
    QByteArray bytes;
    bytes.reserve(qsizetype(qMin<qint64>(st.st_size, limit) + ReadChunk));
    qint64 total = 0;
    // A big file: the size it has now is read by several threads at once, which take in
    // the fresh memory much faster than one; the loop below reads whatever follows.
    const int threads = platform::threadsFor(qsizetype(st.st_size), qsizetype(16) << 20);
    if (threads > 1) {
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
            while (at < to) {
                const ssize_t n = ::pread(fd.fd, into + at, size_t(qMin<qint64>(to - at, ReadChunk)), at);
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
            if (::lseek(fd.fd, size, SEEK_SET) < 0) {
                result.status = FileStatus::ofErrno(errno);
                return result;
            }
        } else {
            bytes.clear();
        }
    }
    for (;;) {
        const qsizetype at = bytes.size();
        bytes.resize(at + qsizetype(ReadChunk));
        const ssize_t n = ::read(fd.fd, bytes.data() + at, size_t(ReadChunk));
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
    if (::fstat(fd.fd, &st) == 0) {
        result.stamp.path = path;
        result.stamp.exists = true;
        result.stamp.size = st.st_size;
        result.stamp.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        result.stamp.inode = qint64(st.st_ino);
        if (total <= HashedFileSize)
            result.stamp.hash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    }
    result.bytes = std::move(bytes);
    return result;
}

} // namespace platform
