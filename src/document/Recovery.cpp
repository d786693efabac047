#include "document/Recovery.h"

#include "components/RichTextControl.h"
#include "components/rtf/Rtf.h"
#include "document/DocumentHost.h"
#include "document/PlainText.h"
#include "document/frmNotePad.h"
#include "platform/Modal.h"
#include "platform/SafeFile.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTextDocument>
#include <QUrl>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString AppTitle = QStringLiteral("Quillane");
const QByteArray Magic = "Quillane recovery copy 1\n";
const QByteArray EndMark = "\nEnd of the recovery copy\n";
const QString LockName = QStringLiteral("lock");
const QString CopyPrefix = QStringLiteral("window-");
const QString CopySuffix = QStringLiteral(".qrc");
const QString NewPrefix = QStringLiteral(".new-");
constexpr int TickMs = 250;
constexpr quint64 NothingWritten = ~quint64(0);
// Texts longer than this go into the document in groups of lines, as an open does.
constexpr qsizetype LongTextCharacters = 4 << 20;
constexpr int LinesPerParagraphInLongTexts = 32;

qint64 now() { return QDateTime::currentMSecsSinceEpoch(); }

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Takes the lock of a run's folder without waiting; -1 when another process holds it (or
// it cannot be opened). The descriptor holds the lock until it is closed.
int lockFolder(const QString &folder, bool create, int *error = nullptr)
{
    const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + LockName);
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
    if (fd < 0) {
        if (error)
            *error = errno;
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (error)
            *error = errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

// One "name: value" line of a copy's header; the value percent-encoded, so that any text
// keeps to its line.
void headerLine(QByteArray &out, const char *name, const QString &value)
{
    out += name;
    out += ": ";
    out += QUrl::toPercentEncoding(value);
    out += '\n';
}

// What a copy says about its window, and its text.
struct CopyFile {
    QString path;
    bool readable = false; // the header could be read
    bool complete = false; // the text ends where the writer ended it
    QString caption;
    QString filePath;
    int language = 0;
    qsizetype selStart = 0;
    qsizetype selLength = 0;
    bool plainText = false;
    plaintext::Encoding encoding = plaintext::Encoding::Utf8;
    bool bom = false;
    platform::FileStamp stamp;
    QByteArray body;
};

CopyFile readCopy(const QString &path)
{
    CopyFile copy;
    copy.path = path;
    platform::FileContents contents = platform::readRegularFile(path, qint64(1) << 40);
    if (!contents.ok() || !contents.bytes.startsWith(Magic))
        return copy;
    const QByteArray &bytes = contents.bytes;
    const qsizetype headerEnd = bytes.indexOf("\n\n", Magic.size() - 1);
    if (headerEnd < 0)
        return copy;
    const QList<QByteArray> lines = bytes.mid(Magic.size(), headerEnd + 1 - Magic.size()).split('\n');
    QHash<QByteArray, QString> values;
    for (const QByteArray &line : lines) {
        const qsizetype colon = line.indexOf(": ");
        if (colon > 0)
            values.insert(line.left(colon), QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(colon + 2))));
    }
    if (!values.contains("caption") || !values.contains("format"))
        return copy;
    copy.readable = true;
    copy.caption = values.value("caption");
    copy.filePath = values.value("file");
    copy.language = values.value("language").toInt();
    copy.selStart = values.value("selstart").toLongLong();
    copy.selLength = values.value("sellength").toLongLong();
    copy.plainText = values.value("format") == QLatin1String("text");
    copy.encoding =
        values.value("encoding") == QLatin1String("cp1252") ? plaintext::Encoding::Cp1252 : plaintext::Encoding::Utf8;
    copy.bom = values.value("bom") == QLatin1String("1");
    const QStringList stamp = values.value("stamp").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (stamp.size() >= 4 && stamp[0] == QLatin1String("1")) {
        copy.stamp.path = copy.filePath;
        copy.stamp.exists = true;
        copy.stamp.size = stamp[1].toLongLong();
        copy.stamp.mtimeNs = stamp[2].toLongLong();
        copy.stamp.inode = stamp[3].toLongLong();
        if (stamp.size() >= 5)
            copy.stamp.hash = QByteArray::fromHex(stamp[4].toLatin1());
    }
    copy.body = bytes.mid(headerEnd + 2);
    copy.complete = copy.body.endsWith(EndMark);
    if (copy.complete)
        copy.body.chop(EndMark.size());
    return copy;
}

// Cuts a UTF-8 text cut short back to its last whole character.
void trimPartialUtf8(QByteArray &bytes)
{
    qsizetype end = bytes.size();
    qsizetype lead = end;
    while (lead > 0 && lead > end - 4 && (uchar(bytes[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead == 0)
        return;
    const uchar first = uchar(bytes[lead - 1]);
    const int needed = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    if (end - (lead - 1) < needed)
        bytes.truncate(lead - 1);
}

// Fills a restored window with a copy's text; false when nothing of it could be read.
bool fillFromCopy(frmNotePad &window, CopyFile &copy)
{
    window.filePath = copy.filePath;
    window.readAsPlainText = copy.plainText;
    window.textEncoding = copy.encoding;
    window.textBom = copy.bom;
    window.diskStamp = copy.stamp;
    QByteArray body = std::exchange(copy.body, QByteArray());
    if (!copy.plainText)
        return window.Text1->loadRtf(body);
    if (!copy.complete)
        trimPartialUtf8(body);
    else if (body.endsWith("\r\n"))
        body.chop(2); // the line break the text writer ends with
    plaintext::Reader reader(body);
    if (body.size() > LongTextCharacters)
        window.Text1->setTextInGroups([&reader] { return reader.next(); }, LinesPerParagraphInLongTexts);
    else
        window.Text1->setText(reader.next(body.size() + 1));
    return true;
}

} // namespace

// A window being watched.
struct Recovery::Entry {
    QPointer<frmNotePad> window;
    const frmNotePad *key = nullptr;
    QString path; // its copy, once it has one
    bool hasCopy = false;
    quint64 changes = 0;       // user changes seen
    quint64 written = 0;       // the number of changes the copy (or the file) holds
    platform::FileStamp saved; // the window's file as last seen: a save changes it
    qint64 lastChange = 0;
    qint64 dirtySince = -1; // the first change the copy lacks
    QMetaObject::Connection connection;
};

// A copy being written on a thread of its own.
struct Recovery::Job {
    quint64 id = 0;
    Entry *entry = nullptr;
    quint64 changes = 0;
    std::atomic<bool> stop{false};
    platform::FileStatus status;
    std::thread thread;
    // True while the thread may read the document; what follows (syncing the copy, or
    // removing a stopped one's temporary file) needs no waiting for.
    bool reading = true;
    std::mutex lock;
    std::condition_variable released;

    void release()
    {
        std::lock_guard<std::mutex> hold(lock);
        reading = false;
        released.notify_all();
    }
    bool isReading()
    {
        std::lock_guard<std::mutex> hold(lock);
        return reading;
    }
    void waitReleased()
    {
        std::unique_lock<std::mutex> hold(lock);
        released.wait(hold, [this] { return !reading; });
    }
};

// The folder of a run that did not end normally, locked by this one.
struct Recovery::DeadSession {
    QString path;
    int fd = -1;
    ~DeadSession()
    {
        if (fd >= 0)
            ::close(fd);
    }
    void remove()
    {
        QDir(path).removeRecursively();
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

Recovery::Recovery(DocumentHost &host, QObject *parent) : QObject(parent), m_host(host)
{
    m_tick.setInterval(TickMs);
    connect(&m_tick, &QTimer::timeout, this, &Recovery::tick);
}

Recovery::~Recovery()
{
    stopJob();
    if (m_job)
        endJob();
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

QString Recovery::folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/recovery");
}

void Recovery::start()
{
    makeSession();
    offerLeftCopies();
    // Every event that might change a document wakes the watch (and stops a write under way);
    // with nothing left to write it sleeps, so an idle program is never woken by it.
    qApp->installEventFilter(this);
    m_tick.start();
    tick();
}

void Recovery::wake()
{
    if (!m_finished && !m_tick.isActive())
        m_tick.start();
}

void Recovery::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_tick.stop();
    qApp->removeEventFilter(this);
    stopJob();
    if (m_job)
        endJob();
    for (auto &entry : m_entries)
        disconnect(entry->connection);
    m_entries.clear();
    if (!m_session.isEmpty())
        QDir(m_session).removeRecursively();
    if (m_lockFd >= 0)
        ::close(m_lockFd);
    m_lockFd = -1;
    m_session.clear();
    for (auto &dead : m_adopted)
        dead->remove();
    m_adopted.clear();
}

bool Recovery::makeSession()
{
    const QString base = folder();
    if (!QDir().mkpath(base)) {
        reportOnce(base, errnoText(errno));
        return false;
    }
    const QString name =
        QStringLiteral("%1-%2").arg(::getpid()).arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    // Made under a name other runs pass over, locked, and only then given its real name, so
    // that no start ever finds it unlocked.
    const QString making = base + QLatin1Char('/') + NewPrefix + name;
    if (::mkdir(QFile::encodeName(making).constData(), 0700) != 0) {
        reportOnce(base, errnoText(errno));
        return false;
    }
    int error = 0;
    const int fd = lockFolder(making, true, &error);
    const QString session = base + QLatin1Char('/') + name;
    if (fd < 0 || ::rename(QFile::encodeName(making).constData(), QFile::encodeName(session).constData()) != 0) {
        if (fd >= 0)
            error = errno;
        QDir(making).removeRecursively();
        if (fd >= 0)
            ::close(fd);
        reportOnce(base, errnoText(error));
        return false;
    }
    m_lockFd = fd;
    m_session = session;
    return true;
}

void Recovery::offerLeftCopies()
{
    const QString base = folder();
    std::vector<std::unique_ptr<DeadSession>> dead;
    std::vector<CopyFile> copies;
    int unreadable = 0;
    const QFileInfoList folders = QDir(base).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo &info : folders) {
        const QString path = info.absoluteFilePath();
        if (path == m_session)
            continue;
        // A folder whose lock another process holds belongs to a running copy.
        const int fd = lockFolder(path, false);
        if (fd < 0) {
            // No lock file at all: a folder some run left half made.
            if (!QFile::exists(path + QLatin1Char('/') + LockName) && info.fileName().startsWith(NewPrefix))
                QDir(path).removeRecursively();
            continue;
        }
        auto session = std::make_unique<DeadSession>();
        session->path = path;
        session->fd = fd;
        if (!info.fileName().startsWith(NewPrefix)) {
            const QStringList names = QDir(path).entryList({QStringLiteral("*") + CopySuffix}, QDir::Files, QDir::Name);
            for (const QString &name : names) {
                CopyFile copy = readCopy(path + QLatin1Char('/') + name);
                if (copy.readable)
                    copies.push_back(std::move(copy));
                else
                    ++unreadable;
            }
        }
        dead.push_back(std::move(session));
    }
    if (copies.empty()) {
        if (unreadable > 0)
            platform::messageBox(QStringLiteral("Quillane did not end normally the last time. The copy it kept of "
                                                "unsaved text could not be read and has been removed."),
                platform::MsgStyle::OkOnly | platform::MsgStyle::Exclamation, AppTitle, m_host.hostWidget());
        for (auto &session : dead)
            session->remove();
        return;
    }

    bool cutShort = unreadable > 0;
    QString list;
    for (const CopyFile &copy : copies) {
        list += QStringLiteral("\n    ") + copy.caption;
        cutShort = cutShort || !copy.complete;
    }
    QString text = copies.size() == 1
        ? QStringLiteral("Quillane did not end normally the last time. The unsaved text of one window "
                         "was kept:\n")
        : QStringLiteral("Quillane did not end normally the last time. The unsaved text of %1 windows "
                         "was kept:\n")
              .arg(copies.size());
    text += list;
    if (cutShort)
        text += QStringLiteral("\n\nPart of it was damaged; what could be read will be restored.");
    text += QStringLiteral("\n\nDo you want to restore it into new windows? Choose No to discard it.");
    const int answer = platform::messageBox(
        text, platform::MsgStyle::YesNo | platform::MsgStyle::Question, AppTitle, m_host.hostWidget());
    if (answer != platform::MsgAnswer::Yes) {
        for (auto &session : dead)
            session->remove();
        return;
    }

    bool allMoved = true;
    for (CopyFile &copy : copies) {
        NewWindowRequest request;
        request.caption = copy.caption;
        bool filled = false;
        request.fill = [&](frmNotePad &window) {
            filled = fillFromCopy(window, copy);
            return filled;
        };
        frmNotePad *window = m_host.createDocumentWindow(request);
        if (!window)
            continue;
        if (copy.language != 0)
            window->switchLanguage(qint16(copy.language));
        window->Text1->setSelStart(copy.selStart);
        window->Text1->setSelLength(copy.selLength);
        if (DocumentState *state = window->state())
            state->Modified = VbTrue;
        // The copy moves into this run's folder as the new window's, until it writes its own.
        Entry *entry = entryFor(window);
        if (entry && !m_session.isEmpty()
            && ::rename(QFile::encodeName(copy.path).constData(), QFile::encodeName(entry->path).constData()) == 0) {
            entry->hasCopy = true;
        } else {
            allMoved = false;
            if (entry)
                entry->written = NothingWritten; // its own copy is still to be written
        }
    }
    for (auto &session : dead) {
        if (allMoved)
            session->remove();
        else
            m_adopted.push_back(std::move(session));
    }
}

Recovery::Entry *Recovery::entryFor(frmNotePad *window)
{
    for (auto &entry : m_entries)
        if (entry->key == window && entry->window)
            return entry.get();
    if (window->tag().isEmpty())
        return nullptr;
    auto entry = std::make_unique<Entry>();
    entry->window = window;
    entry->key = window;
    entry->lastChange = now();
    entry->saved = window->diskStamp;
    // Changed before it was first seen: what it holds is not in any file.
    if (const DocumentState *state = window->state(); state && state->Modified == VbTrue)
        entry->written = NothingWritten;
    if (!m_session.isEmpty())
        entry->path = m_session + QLatin1Char('/') + CopyPrefix + window->tag() + CopySuffix;
    Entry *raw = entry.get();
    entry->connection = connect(window->Text1, &RichTextControl::userChangedContents, this, [this, raw] {
        wake();
        ++raw->changes;
        raw->lastChange = now();
        if (raw->dirtySince < 0)
            raw->dirtySince = raw->lastChange;
    });
    m_entries.push_back(std::move(entry));
    return raw;
}

QString Recovery::copyPathOf(const frmNotePad *window) const
{
    for (const auto &entry : m_entries)
        if (entry->key == window && entry->window && entry->hasCopy)
            return entry->path;
    return QString();
}

void Recovery::removeCopy(Entry &entry)
{
    if (entry.hasCopy)
        QFile::remove(entry.path);
    entry.hasCopy = false;
    // The file holds the text now; only a later change needs a copy (not a mere click,
    // which also marks the window modified).
    entry.written = entry.changes;
    entry.dirtySince = -1;
}

namespace {

// The window was saved since the stamp was taken: its file was written.
bool savedSince(const platform::FileStamp &seen, const platform::FileStamp &now)
{
    return now.path != seen.path || now.exists != seen.exists || now.size != seen.size || now.mtimeNs != seen.mtimeNs
        || now.inode != seen.inode || now.hash != seen.hash;
}

} // namespace

void Recovery::tick()
{
    if (m_finished)
        return;
    for (frmNotePad *window : m_host.documentWindows())
        entryFor(window);
    const qint64 t = now();
    Entry *due = nullptr;
    bool waiting = false;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        Entry &entry = **it;
        frmNotePad *window = entry.window;
        const DocumentState *state = window ? window->state() : nullptr;
        const bool open = state && state->Free != VbTrue;
        const bool busy = m_job && m_job->entry == &entry;
        // Saving does not always clear the modified mark (the English Save keeps it), but
        // every save gives the window a new stamp of its file.
        if (open && !busy && savedSince(entry.saved, window->diskStamp)) {
            entry.saved = window->diskStamp;
            removeCopy(entry);
        }
        const bool unsaved = open && state->Modified == VbTrue;
        if (!unsaved && !busy)
            removeCopy(entry);
        if (!open && !busy) {
            disconnect(entry.connection);
            it = m_entries.erase(it);
            continue;
        }
        const bool unwritten = unsaved && entry.written != entry.changes && !entry.path.isEmpty();
        waiting = waiting || unwritten;
        if (unwritten && !due) {
            const bool paused = t - entry.lastChange >= m_pauseMs;
            const bool overdue = entry.dirtySince >= 0 && t - entry.dirtySince >= m_longestMs;
            if (paused || overdue)
                due = &entry;
        }
        ++it;
    }
    if (due && !m_job)
        startJob(*due);
    // Nothing to write now: the next event that might change a document wakes the watch.
    if (!waiting && !m_job)
        m_tick.stop();
}

void Recovery::startJob(Entry &entry)
{
    frmNotePad *window = entry.window;
    RichTextControl *control = window->Text1;
    const bool asText = window->readAsPlainText;
    QByteArray header = Magic;
    headerLine(header, "caption", window->caption());
    headerLine(header, "file", window->filePath);
    headerLine(header, "language", QString::number(window->language()));
    headerLine(header, "selstart", QString::number(control->SelStart()));
    headerLine(header, "sellength", QString::number(control->SelLength()));
    headerLine(header, "format", asText ? QStringLiteral("text") : QStringLiteral("rtf"));
    headerLine(header, "encoding",
        window->textEncoding == plaintext::Encoding::Cp1252 ? QStringLiteral("cp1252") : QStringLiteral("utf-8"));
    headerLine(header, "bom", window->textBom ? QStringLiteral("1") : QStringLiteral("0"));
    const platform::FileStamp &s = window->diskStamp;
    headerLine(header, "stamp",
        s.exists ? QStringLiteral("1 %1 %2 %3 %4")
                       .arg(s.size)
                       .arg(s.mtimeNs)
                       .arg(s.inode)
                       .arg(QString::fromLatin1(s.hash.toHex()))
                 : QStringLiteral("0"));
    header += '\n';

    // The ends of a plain text, worked out here: the control's index of line breaks is built
    // on first use, which must not happen on the writing thread.
    std::vector<int> bounds;
    if (asText) {
        const int end = control->document()->characterCount() - 1;
        bounds = control->partBoundaries(0, end, 1);
    }

    auto job = std::make_unique<Job>();
    job->id = m_nextJobId++;
    job->entry = &entry;
    job->changes = entry.changes;
    Job *raw = job.get();
    const QString path = entry.path;
    const QTextDocument *doc = control->document();
    const quint64 id = raw->id;
    m_job = std::move(job);
    try {
        raw->thread = std::thread([this, raw, id, path, header, asText, bounds = std::move(bounds), control, doc] {
            // A copy in the background gives way to the window's own thread.
            ::setpriority(PRIO_PROCESS, pid_t(::gettid()), 10);
            auto stopped = [raw] { return raw->stop.load(std::memory_order_relaxed); };
            raw->status = platform::writeFileSafely(
                path,
                [&](QIODevice *device) {
                    if (device->write(header) != header.size())
                        return false;
                    bool ok;
                    if (asText) {
                        // One thread, span by span: encoding a long text on several threads
                        // at once would compete with the window's for the memory it works in.
                        const int from = bounds.front(), to = bounds.back();
                        ok = plaintext::write(device, plaintext::SpanSource([&](const plaintext::SpanVisitor &visit) {
                            control->forEachTextSpan(
                                from, to, [&](QStringView span) { return !stopped() && visit(span); });
                        }),
                            plaintext::Encoding::Utf8);
                    } else {
                        ok = rtf::writeRtf(doc, device, stopped);
                    }
                    raw->release();
                    return ok && !stopped() && device->write(EndMark) == EndMark.size();
                },
                0600);
            raw->release();
            QMetaObject::invokeMethod(
                this, [this, id] { jobFinished(id); }, Qt::QueuedConnection);
        });
    } catch (const std::system_error &) {
        // No thread to be had now: the next pause tries again.
        m_job.reset();
    }
}

void Recovery::jobFinished(quint64 id)
{
    if (m_job && m_job->id == id)
        endJob();
}

void Recovery::stopJob()
{
    // Only the reading of the document is waited for; the thread ends on its own.
    if (!m_job || !m_job->isReading())
        return;
    m_job->stop = true;
    m_job->waitReleased();
}

bool Recovery::isWriting() const { return m_job && m_job->isReading(); }

void Recovery::endJob()
{
    std::unique_ptr<Job> job = std::move(m_job);
    if (job->thread.joinable())
        job->thread.join();
    wake();
    Entry &entry = *job->entry;
    if (job->status.failed() && job->stop)
        return; // stopped: again at the next pause
    if (job->status.failed()) {
        // The copy before this one is still whole; the next pause tries again.
        entry.lastChange = now();
        reportOnce(QFileInfo(entry.path).absolutePath(), job->status.text);
        return;
    }
    entry.hasCopy = true;
    entry.written = job->changes;
    entry.dirtySince = entry.written == entry.changes ? -1 : entry.lastChange;
    // Saved or closed while it was written: the copy goes at once.
    frmNotePad *window = entry.window;
    const DocumentState *state = window ? window->state() : nullptr;
    if (!state || state->Free == VbTrue || state->Modified != VbTrue || savedSince(entry.saved, window->diskStamp)) {
        if (window)
            entry.saved = window->diskStamp;
        removeCopy(entry);
        return;
    }
    emit copyWritten(entry.path);
}

void Recovery::reportOnce(const QString &where, const QString &reason)
{
    if (m_reported)
        return;
    m_reported = true;
    platform::messageBox(QStringLiteral("Quillane cannot keep copies of unsaved text in %1 (%2).\n\nIf the program "
                                        "ends unexpectedly, changes that have not been saved will be lost. Save your "
                                        "work often.")
                             .arg(where, reason),
        platform::MsgStyle::OkOnly | platform::MsgStyle::Exclamation, AppTitle, m_host.hostWidget());
}

bool Recovery::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this)
        return false; // the writing thread's own report that it is done
    // Timers too: the only ones that change a document fill a window still opening, which
    // has no copy to write.
    if (event->type() != QEvent::Timer && !eventChangesNoDocument(event->type())) {
        stopJob();
        wake();
    }
    return QObject::eventFilter(watched, event);
}
