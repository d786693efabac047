// Reading and writing the control's document as RTF files.
#include "components/RichTextControl.h"

#include "components/LazyDocumentLayout.h"

#include "components/rtf/Rtf.h"
#include "platform/CommonDialog.h"
#include "platform/Modal.h"
#include "platform/SafeFile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QAbstractTextDocumentLayout>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

bool RichTextControl::LoadFile(const QString &fileName)
{
    // Only regular files: a FIFO or a device would block or never end.
    const platform::FileContents contents = platform::readRegularFile(fileName, qint64(1) << 40);
    return contents.ok() && loadRtf(contents.bytes);
}

namespace {

const char *const BrokenLinesProperty = "quillaneBrokenLines";

// Rewrites a text given in pieces in place: a line break (CR LF, CR, LF, U+2028, U+2029)
// becomes one character, a paragraph break after every linesPerParagraph lines and a line
// separator otherwise. Where the line separators go is known here for free.
class LineGrouper {
public:
    explicit LineGrouper(int linesPerParagraph) : m_linesPerParagraph(std::max(linesPerParagraph, 1)) { }

    void rewrite(QString &piece)
    {
        if (piece.isEmpty())
            return;
        char16_t *d = reinterpret_cast<char16_t *>(piece.data());
        const qsizetype size = piece.size();
        qsizetype read = 0, write = 0;
        if (m_afterCr && d[0] == u'\n')
            read = 1; // the last piece ended in CR: an LF opening this one belongs to it
        m_afterCr = false;
        const bool separators = piece.contains(QChar(0x2028)) || piece.contains(QChar(0x2029));
        const QStringView view(piece);
        // The next CR and LF, found with the string search (which looks at many characters
        // at a time) and kept until passed.
        qsizetype cr = -2, lf = -2;
        while (read < size) {
            qsizetype at;
            if (separators) {
                at = read;
                while (at < size && d[at] != u'\r' && d[at] != u'\n' && d[at] != 0x2028 && d[at] != 0x2029)
                    ++at;
            } else {
                if (cr != -1 && cr < read)
                    cr = view.indexOf(u'\r', read);
                if (lf != -1 && lf < read)
                    lf = view.indexOf(u'\n', read);
                at = cr < 0 ? lf : lf < 0 ? cr : std::min(cr, lf);
                if (at < 0)
                    at = size;
            }
            if (write != read)
                std::memmove(d + write, d + read, (at - read) * sizeof(char16_t));
            write += at - read;
            if (at == size)
                break;
            if (d[at] == u'\r') {
                if (at + 1 < size && d[at + 1] == u'\n')
                    ++at;
                else if (at + 1 == size)
                    m_afterCr = true;
            }
            if (++m_lines % m_linesPerParagraph == 0) {
                d[write++] = u'\n';
            } else {
                m_separators.push_back(int(m_base + write));
                d[write++] = char16_t(0x2028);
            }
            read = at + 1;
        }
        piece.truncate(write);
        m_base += write;
    }

    std::vector<int> &separators() { return m_separators; }

private:
    const int m_linesPerParagraph;
    qint64 m_lines = 0;
    bool m_afterCr = false;
    qsizetype m_base = 0; // the length of the rewritten text so far
    std::vector<int> m_separators;
};

// Reads and rewrites the pieces on a thread of its own, a few pieces ahead of the caller,
// which meanwhile puts the ones before them into the document.
class GroupedPieces {
public:
    GroupedPieces(const std::function<QString()> &nextPiece, int linesPerParagraph)
        : m_nextPiece(nextPiece), m_grouper(linesPerParagraph)
    {
        try {
            m_thread = std::thread([this] { run(); });
        } catch (const std::system_error &) {
            // No thread to be had: next() reads the pieces itself.
        }
    }

    ~GroupedPieces()
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_stop = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    // The next rewritten piece; false at the end. Throws what reading the pieces threw.
    bool next(QString *piece)
    {
        if (!m_thread.joinable()) {
            do {
                *piece = m_nextPiece();
                if (piece->isEmpty())
                    return false;
                m_grouper.rewrite(*piece);
            } while (piece->isEmpty());
            return true;
        }
        std::unique_lock<std::mutex> hold(m_lock);
        m_changed.wait(hold, [this] { return !m_ready.empty() || m_done; });
        if (m_ready.empty()) {
            if (m_failure)
                std::rethrow_exception(m_failure);
            return false;
        }
        // The piece given last goes back to be freed there: freeing it here would hand the
        // memory back to the system from this thread, in the middle of its work.
        m_spent.push_back(std::exchange(*piece, std::move(m_ready.front())));
        m_ready.pop_front();
        m_changed.notify_all();
        return true;
    }

    bool threaded() const { return m_thread.joinable(); }

    // Whether next() would return without waiting.
    bool ready()
    {
        if (!m_thread.joinable())
            return true;
        std::lock_guard<std::mutex> hold(m_lock);
        return !m_ready.empty() || m_done;
    }

    // Once next() gave false.
    std::vector<int> takeSeparators() { return std::move(m_grouper.separators()); }

private:
    static constexpr size_t Ahead = 2;

    void run()
    {
        try {
            for (QString piece = m_nextPiece(); !piece.isEmpty(); piece = m_nextPiece()) {
                m_grouper.rewrite(piece);
                if (piece.isEmpty())
                    continue;
                std::deque<QString> spent;
                {
                    std::unique_lock<std::mutex> hold(m_lock);
                    m_changed.wait(hold, [this] { return m_stop || m_ready.size() < Ahead; });
                    if (m_stop)
                        break;
                    m_ready.push_back(std::move(piece));
                    spent.swap(m_spent);
                    m_changed.notify_all();
                }
                spent.clear();
            }
        } catch (...) {
            std::lock_guard<std::mutex> hold(m_lock);
            m_failure = std::current_exception();
        }
        std::lock_guard<std::mutex> hold(m_lock);
        m_done = true;
        m_changed.notify_all();
    }

    const std::function<QString()> &m_nextPiece;
    LineGrouper m_grouper;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<QString> m_ready;
    std::deque<QString> m_spent; // given out and used, to be freed on the reading thread
    bool m_done = false;
    bool m_stop = false;
    std::exception_ptr m_failure;
    std::thread m_thread;
};

} // namespace

void RichTextControl::setTextInGroups(const QString &text, int linesPerParagraph)
{
    // One piece: rewritten here, without a thread.
    LineGrouper grouper(linesPerParagraph);
    QString piece = text;
    grouper.rewrite(piece);
    std::unique_ptr<QTextDocument> doc(newDocument());
    doc->setUndoRedoEnabled(false);
    QTextCursor cursor(doc.get());
    cursor.insertText(piece);
    doc->setUndoRedoEnabled(true);
    adoptDocument(doc.release(), &grouper.separators());
}

void RichTextControl::setTextInGroups(const std::function<QString()> &nextPiece, int linesPerParagraph)
{
    // The pieces go into a fresh document, which then replaces the old one, so no layout
    // runs while it grows. Putting them in is Qt's work and the slowest part: this thread
    // does only that, while another reads and rewrites the pieces after them.
    std::unique_ptr<QTextDocument> doc(newDocument());
    doc->setUndoRedoEnabled(false);
    std::vector<int> lineSeparators;
    {
        GroupedPieces pieces(nextPiece, linesPerParagraph);
        QTextCursor cursor(doc.get());
        cursor.beginEditBlock();
        QString piece;
        while (pieces.next(&piece))
            cursor.insertText(piece);
        cursor.endEditBlock();
        lineSeparators = pieces.takeSeparators();
    }
    const bool broken = breakGiantLines(doc.get(), &lineSeparators);
    doc->setUndoRedoEnabled(true);
    adoptDocument(doc.release(), &lineSeparators);
    if (broken)
        setReadOnly(true);
}

bool RichTextControl::hasBrokenLines() const { return document()->property(BrokenLinesProperty).toBool(); }

bool RichTextControl::breakGiantLines(QTextDocument *doc, std::vector<int> *separators)
{
    // Where the breaks go, in the positions of the text as it is.
    std::vector<int> cuts;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        if (b.length() - 1 <= GiantLineCharacters)
            continue;
        // The paragraph's lines, between its line separators.
        const QString text = b.text();
        for (qsizetype from = 0; from < text.size();) {
            qsizetype to = text.indexOf(QChar(0x2028), from);
            if (to < 0)
                to = text.size();
            for (qsizetype at = from + BrokenLineCharacters; to - from > GiantLineCharacters && at < to;
                 at += BrokenLineCharacters) {
                // Never between the halves of a surrogate pair.
                if (text.at(at).isLowSurrogate() && text.at(at - 1).isHighSurrogate())
                    ++at;
                if (at < to)
                    cuts.push_back(b.position() + int(at));
            }
            from = to + 1;
        }
    }
    if (cuts.empty())
        return false;
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    for (auto it = cuts.rbegin(); it != cuts.rend(); ++it) {
        cursor.setPosition(*it);
        cursor.insertBlock();
    }
    cursor.endEditBlock();
    // Each break moves the line separators after it on by one.
    size_t passed = 0;
    for (int &s : *separators) {
        while (passed < cuts.size() && cuts[passed] <= s)
            ++passed;
        s += int(passed);
    }
    doc->setProperty(BrokenLinesProperty, true);
    return true;
}

// A load whose rest arrives from the event loop: Esc on the control stops it.
class RichTextControl::Load : public QObject {
public:
    explicit Load(RichTextControl *control) : m_control(control), m_serial(s_serial.fetch_add(1) + 1)
    {
        control->installEventFilter(this);
    }
    // Takes all of the rest in at once (the load ends).
    virtual void finish() = 0;
    // Tells this load from any other, also one made later at the same address.
    quint64 serial() const { return m_serial; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            m_control->cancelLoading(); // deletes this
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

    RichTextControl *m_control;

private:
    static inline std::atomic<quint64> s_serial{0};
    const quint64 m_serial;
};

// The rest of a progressive load: pieces read and rewritten on another thread, put into
// the control's document from the event loop.
class RichTextControl::ProgressiveLoad : public RichTextControl::Load {
public:
    // The file is read first, on the pieces' thread: the pieces wait for it.
    ProgressiveLoad(RichTextControl *control, TextFile file, int linesPerParagraph)
        : Load(control), m_file(std::move(file)), m_arrived(!m_file.read), m_nextPiece([this] {
              if (m_file.read && !m_readDone.load())
                  readFile();
              return m_file.read && !m_readOk ? QString() : m_file.nextPiece();
          }),
          m_pieces(m_nextPiece, linesPerParagraph)
    {
        m_timer.setSingleShot(true);
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, [this] { step(SliceNanoseconds); });
    }

    ~ProgressiveLoad() override { m_stop.store(true); } // the file's read stops before m_pieces waits for it

    void finish() override { step(-1); }

    // The first part of the text, shown already: skipped in the pieces.
    void skip(qsizetype characters) { m_skip = characters; }

    // Puts pieces into `doc` for about `budget` nanoseconds (all of them for a negative
    // budget, one slice for 0: those wait for the pieces); false once all are in.
    bool fill(QTextDocument *doc, qint64 budget)
    {
        QElapsedTimer clock;
        clock.start();
        QTextCursor cursor(doc);
        do {
            if (m_at >= m_piece.size()) {
                m_piece.clear();
                m_at = 0;
                if (budget > 0 && !m_pieces.ready()) {
                    m_starved = true; // the next piece is not rewritten yet: the window goes on meanwhile
                    return true;
                }
                if (!m_pieces.next(&m_piece))
                    return false;
                if (m_skip > 0) {
                    m_at = std::min(m_skip, m_piece.size());
                    m_skip -= m_at;
                    continue;
                }
            }
            // Slices small enough for the budget; Qt's insertion costs about their length.
            const qsizetype n = std::min<qsizetype>(m_piece.size() - m_at, SliceCharacters);
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(QStringView(m_piece).sliced(m_at, n).toString());
            m_at += n;
        } while (budget < 0 || clock.nsecsElapsed() < budget);
        return true;
    }

    void start() { m_timer.start(); }

    void step(qint64 budget)
    {
        if (!m_arrived) {
            // The file is still being read: nothing to put in yet (finish() waits for it).
            if (!m_pieces.threaded() && !m_readDone.load())
                readFile(); // no thread to be had: read here
            if (budget > 0 && !m_readDone.load()) {
                m_timer.start(1);
                return;
            }
            while (!m_readDone.load())
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            m_arrived = true;
            switch (m_file.arrived()) {
            case Arrival::Pieces: break;
            case Arrival::Replaced: {
                // The document is in whole: a file of lines too long to show stays read-only.
                RichTextControl *control = m_control;
                if (control->hasBrokenLines())
                    control->m_loadWasReadOnly = true;
                control->endLoad(false); // deletes this
                return;
            }
            case Arrival::Stop: m_control->cancelLoading(); return; // deletes this
            }
        }
        bool more = false;
        try {
            SilentChange silent(m_control);
            QTextDocument *doc = m_control->document();
            doc->setUndoRedoEnabled(false);
            more = fill(doc, budget);
            doc->setUndoRedoEnabled(true);
        } catch (const std::bad_alloc &) {
            // Out of memory part way: the open stops as Esc stops it (no half-opened window).
            RichTextControl *control = m_control;
            control->document()->setUndoRedoEnabled(true);
            control->cancelLoading(); // deletes this
            platform::messageBox(QStringLiteral("There is not enough memory to open all of this file."),
                platform::MsgStyle::Exclamation, QStringLiteral("Quillane"), nullptr);
            return;
        }
        if (more) {
            emit m_control->loadProgress(m_file.done ? m_file.done() : 0, m_file.total);
            m_timer.start(std::exchange(m_starved, false) ? 1 : 0);
        } else {
            m_control->endLoad(false); // deletes this
        }
    }

private:
    static constexpr qint64 SliceNanoseconds = 10'000'000;
    static constexpr qsizetype SliceCharacters = qsizetype(1) << 16;

    // Reads the file, once, on the pieces' thread (or this one when there is none).
    void readFile()
    {
        m_readOk = m_file.read(&m_stop);
        m_readDone.store(true);
    }

    TextFile m_file;
    bool m_arrived; // the file is read and arrived() was asked (or there is no file to read)
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_readDone{false};
    bool m_readOk = false; // set before m_readDone
    std::function<QString()> m_nextPiece;
    GroupedPieces m_pieces; // after m_nextPiece, which it reads on its thread
    qsizetype m_skip = 0;
    bool m_starved = false; // the last slice found no piece ready
    QString m_piece;
    qsizetype m_at = 0;
    QTimer m_timer;
};

void RichTextControl::loadTextFileProgressively(TextFile file, int linesPerParagraph)
{
    cancelLoading();
    // The first lines, rewritten as the pieces will be, into a fresh document with the layout
    // for long texts, which then replaces the old one.
    LineGrouper grouper(linesPerParagraph);
    QString first = std::exchange(file.first, QString());
    grouper.rewrite(first);
    auto load = std::make_shared<ProgressiveLoad>(this, std::move(file), linesPerParagraph);
    load->skip(first.size());
    std::unique_ptr<QTextDocument> doc(newDocument());
    doc->setUndoRedoEnabled(false);
    if (!first.isEmpty())
        QTextCursor(doc.get()).insertText(first);
    doc->setUndoRedoEnabled(true);
    QTextDocument *fresh = doc.release();
    useLazyLayout(fresh);
    adoptDocument(fresh);
    m_loadWasReadOnly = isReadOnly();
    setReadOnly(true);
    load->start();
    m_load = std::move(load);
}

void RichTextControl::finishLoading() const
{
    if (m_load)
        m_load->finish();
}

bool RichTextControl::waitForLoad() const
{
    if (!m_load)
        return true;
    QPointer<const RichTextControl> self(this);
    bool stopped = false;
    const QMetaObject::Connection connection =
        connect(this, &RichTextControl::loadCancelled, this, [&stopped] { stopped = true; });
    while (self && m_load && !stopped)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!self)
        return false;
    disconnect(connection);
    return !stopped;
}

void RichTextControl::cancelLoading()
{
    if (m_load)
        endLoad(true);
}

void RichTextControl::endLoad(bool cancelled)
{
    // The reading thread is stopped and joined before anything it reads can go.
    std::shared_ptr<Load> load = std::move(m_load);
    load.reset();
    setReadOnly(m_loadWasReadOnly);
    if (cancelled)
        emit loadCancelled();
    else
        emit loadFinished();
}

QTextDocument *RichTextControl::newDocument() const
{
    const QTextDocument *old = document();
    auto *doc = new QTextDocument(const_cast<RichTextControl *>(this));
    doc->setDefaultFont(old->defaultFont());
    doc->setDocumentMargin(old->documentMargin());
    doc->setDefaultTextOption(old->defaultTextOption());
    doc->setIndentWidth(old->indentWidth());
    // The width the widget lays its text out in: a big document's layout then works out its
    // heights once, not again when the widget takes the document.
    doc->setPageSize(old->pageSize());
    return doc;
}

void RichTextControl::adoptDocument(QTextDocument *doc, std::vector<int> *separators)
{
    // The control's first document belongs to Qt, which deletes it when it is replaced;
    // later ones are ours.
    QTextDocument *old = document();
    const bool ours = old->parent() == this;
    SilentChange silent(this);
    installDocument(doc, separators);
    if (ours)
        delete old;
}

bool RichTextControl::loadRtf(const QByteArray &bytes)
{
    if (!rtf::isRtf(bytes))
        return false;
    // Read into a document of its own and swap it in: the layout then starts afresh and
    // lazily, instead of laying out the whole file inside the reader's edit.
    QTextDocument *doc = newDocument();
    if (!rtf::readRtf(bytes, doc).isRtf) {
        delete doc;
        return false;
    }
    std::vector<int> noSeparators;
    const bool broken = breakGiantLines(doc, &noSeparators);
    adoptDocument(doc);
    if (broken)
        setReadOnly(true);
    return true;
}

namespace {

qsizetype g_progressiveRtfBytes = qsizetype(1) << 20;

// The first part of a long RTF file, read on the window's thread: enough paragraphs for
// the first screens, and never longer than a frame or two.
constexpr int FirstPartBlocks = 256;
constexpr int FirstPartCharacters = 1 << 15;
constexpr qint64 FirstPartNanoseconds = 30'000'000;
constexpr int FirstPartLongestParagraph = 1 << 19;

// What a fresh document takes from the control's (newDocument()), as values that another
// thread can apply to a document of its own.
struct DocumentSettings {
    QFont font;
    qreal margin = 0;
    QTextOption option;
    qreal indentWidth = 0;
    QSizeF pageSize;

    explicit DocumentSettings(const QTextDocument *doc)
        : font(doc->defaultFont()), margin(doc->documentMargin()), option(doc->defaultTextOption()),
          indentWidth(doc->indentWidth()), pageSize(doc->pageSize())
    { }

    void applyTo(QTextDocument *doc) const
    {
        doc->setDefaultFont(font);
        doc->setDocumentMargin(margin);
        doc->setDefaultTextOption(option);
        doc->setIndentWidth(indentWidth);
        doc->setPageSize(pageSize);
    }
};

// The document positions of every U+2028, in order.
std::vector<int> lineSeparatorsOf(const QTextDocument *doc)
{
    std::vector<int> found;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        if (b.length() <= 1)
            continue;
        const QString text = b.text();
        for (qsizetype i = text.indexOf(QChar::LineSeparator); i >= 0; i = text.indexOf(QChar::LineSeparator, i + 1))
            found.push_back(b.position() + int(i));
    }
    return found;
}

} // namespace

// The rest of a long RTF file: the whole file is read on a thread of its own into a
// document of its own, which then takes the place of the first part shown meanwhile. The
// reader is not sliced: building the document is Qt's work, which a thread that owns the
// document may do while the window's thread goes on painting and answering.
class RichTextControl::RtfLoad : public RichTextControl::Load {
public:
    RtfLoad(RichTextControl *control, const QByteArray &bytes) : RtfLoad(control, bytes, FileRest()) { }

    // The whole file read first on the load's thread, by rest.read (bytes is its start).
    RtfLoad(RichTextControl *control, const QByteArray &bytes, FileRest rest)
        : Load(control), m_total(rest.read ? rest.size : bytes.size()), m_bytes(rest.read ? QByteArray() : bytes),
          m_rest(std::move(rest)), m_settings(control->document()), m_home(control->thread())
    {
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_timer.setInterval(ProgressMilliseconds);
            emit m_control->loadProgress(m_read.load(std::memory_order_relaxed), m_total);
        });
        // Without a thread the read cannot be shared out: it is done at once, here, for the
        // page size the control has now.
        try {
            m_thread = std::thread([this] { run(); });
        } catch (const std::system_error &) {
            m_pageSize = control->document()->pageSize();
            run();
        }
    }

    ~RtfLoad() override
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_stop.store(true, std::memory_order_relaxed);
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    void start() { m_timer.start(); }

    void finish() override
    {
        giveView();
        takeOver();
    }

    // The file is read: the reading thread lays the document out for the page size the first
    // part is shown at now, unless that has changed by the time the document is taken over
    // (the window's thread then lays it out again).
    void giveView()
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (m_pageSize)
                return;
            m_pageSize = m_control->document()->pageSize();
        }
        m_changed.notify_all();
    }

    // Waits for the whole document and puts it in the first part's place; the load ends.
    void takeOver()
    {
        if (m_takingOver)
            return; // asked again from inside (a slot of a signal the change emits)
        m_takingOver = true;
        std::unique_ptr<QTextDocument> doc;
        std::vector<int> separators;
        bool failed = false;
        {
            std::unique_lock<std::mutex> hold(m_lock);
            m_changed.wait(hold, [this] { return m_done; });
            doc = std::move(m_doc);
            separators = std::move(m_separators);
            failed = m_failed;
        }
        RichTextControl *control = m_control;
        if (m_rest.read) {
            // The file as read: a failed read, or one the caller will not go on with, stops here.
            const std::function<bool(const platform::FileContents &)> arrived = m_rest.arrived;
            const platform::FileContents contents = std::move(m_contents);
            if (!contents.ok()) {
                doc.reset();
                control->cancelLoading(); // deletes this
                if (arrived)
                    arrived(contents);
                return;
            }
            if (arrived && !arrived(contents)) {
                doc.reset();
                if (control->m_load.get() == this)
                    control->cancelLoading(); // deletes this
                return;
            }
        }
        if (failed || !doc) {
            // Out of memory part way: the open stops as Esc stops it (no half-opened window).
            doc.reset();
            control->cancelLoading(); // deletes this
            platform::messageBox(QStringLiteral("There is not enough memory to open all of this file."),
                platform::MsgStyle::Exclamation, QStringLiteral("Quillane"), nullptr);
            return;
        }
        // Where the person is in the first part: caret, selection and the paragraph at the
        // top of the view; the whole document starts with the same paragraphs.
        const QTextCursor was = control->textCursor();
        const int anchor = was.anchor(), position = was.position();
        QTextDocument *first = control->document();
        const int top = control->cursorForPosition(QPoint(0, 0)).position();
        const qreal into = control->verticalScrollBar()->value()
            - first->documentLayout()->blockBoundingRect(first->findBlock(top)).top();
        const int across = control->horizontalScrollBar()->value();

        // The layout made on the reading thread counts line separators with the control's
        // index from now on, as one made here does.
        *m_countSeparators = [control](int from, int to) {
            return int(control->separatorsBefore(to) - control->separatorsBefore(from));
        };
        doc->setParent(control);
        QTextDocument *whole = doc.release();
        // The first part goes from the event loop: a caller may hold it still.
        const bool ours = first->parent() == control;
        if (ours)
            first->setParent(nullptr);
        control->adoptDocument(whole, &separators);
        if (ours)
            first->deleteLater();
        if (control->hasBrokenLines())
            control->m_loadWasReadOnly = true;

        const int last = whole->characterCount() - 1;
        QTextCursor cursor(whole);
        cursor.setPosition(std::min(anchor, last));
        cursor.setPosition(std::min(position, last), QTextCursor::KeepAnchor);
        control->setTextCursor(cursor);
        const QRectF at = whole->documentLayout()->blockBoundingRect(whole->findBlock(std::min(top, last)));
        control->verticalScrollBar()->setValue(qRound(at.top() + std::max<qreal>(into, 0)));
        control->horizontalScrollBar()->setValue(across);
        control->endLoad(false); // deletes this
    }

private:
    static constexpr int ProgressMilliseconds = 100;

    void run()
    {
        std::unique_ptr<QTextDocument> doc;
        std::vector<int> separators;
        bool failed = false;
        try {
            if (m_rest.read) {
                platform::FileContents contents = m_rest.read(&m_stop);
                m_bytes = std::exchange(contents.bytes, QByteArray());
                const bool ok = contents.ok();
                {
                    std::lock_guard<std::mutex> hold(m_lock);
                    m_contents = std::move(contents);
                    m_done = !ok;
                }
                if (!ok) {
                    m_changed.notify_all();
                    postToControl(&RtfLoad::takeOver);
                    return;
                }
            }
            doc = std::make_unique<QTextDocument>();
            m_settings.applyTo(doc.get());
            rtf::readRtf(m_bytes, doc.get(), [this](qsizetype read) {
                m_read.store(read, std::memory_order_relaxed);
                return !m_stop.load(std::memory_order_relaxed);
            });
            m_bytes = QByteArray();
            // What taking the document over would otherwise do on the window's thread: its
            // line separators, its lines too long to show whole, and its layout's first pass
            // over every paragraph (for the view's page size, which the window's thread
            // gives once it knows the file is read).
            if (!m_stop.load(std::memory_order_relaxed)) {
                separators = lineSeparatorsOf(doc.get());
                RichTextControl::breakGiantLines(doc.get(), &separators);
                postToControl(&RtfLoad::giveView);
            }
            std::optional<QSizeF> pageSize;
            {
                std::unique_lock<std::mutex> hold(m_lock);
                m_changed.wait(hold, [this] { return m_pageSize || m_stop.load(std::memory_order_relaxed); });
                pageSize = m_pageSize;
            }
            if (m_stop.load(std::memory_order_relaxed)) {
                doc.reset();
            } else {
                doc->setPageSize(*pageSize);
                if (RichTextControl::takesLazyLayout(doc.get()) && LazyDocumentLayout::suits(doc.get())) {
                    auto counted = std::make_shared<const std::vector<int>>(separators);
                    *m_countSeparators = [counted](int from, int to) {
                        return int(std::lower_bound(counted->begin(), counted->end(), to)
                            - std::lower_bound(counted->begin(), counted->end(), from));
                    };
                    doc->setDocumentLayout(new LazyDocumentLayout(
                        doc.get(), [count = m_countSeparators](int from, int to) { return (*count)(from, to); }));
                }
                doc->moveToThread(m_home);
            }
        } catch (const std::bad_alloc &) {
            doc.reset();
            separators.clear();
            failed = true;
        }
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_doc = std::move(doc);
            m_separators = std::move(separators);
            m_failed = failed;
            m_done = true;
        }
        m_changed.notify_all();
        // The window's thread takes the document over from its event loop.
        postToControl(&RtfLoad::takeOver);
    }

    // Calls step on the window's thread from its event loop, unless the load ended first
    // (the control then is gone or has another load).
    void postToControl(void (RtfLoad::*step)())
    {
        RichTextControl *control = m_control;
        QMetaObject::invokeMethod(
            control,
            [control, serial = serial(), step] {
                if (control->m_load && control->m_load->serial() == serial)
                    (static_cast<RtfLoad *>(control->m_load.get())->*step)();
            },
            Qt::QueuedConnection);
    }

    const qint64 m_total;
    QByteArray m_bytes; // the file, until the reading thread has read it
    const FileRest m_rest;
    platform::FileContents m_contents; // what m_rest.read gave, without its bytes
    const DocumentSettings m_settings;
    QThread *const m_home;
    std::atomic<qint64> m_read{0};
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_done = false;
    bool m_failed = false;
    std::unique_ptr<QTextDocument> m_doc;
    std::vector<int> m_separators;
    std::optional<QSizeF> m_pageSize; // the first part's, given once the file is read
    // What the document's layout counts line separators with (see takeOver()).
    std::shared_ptr<std::function<int(int, int)>> m_countSeparators = std::make_shared<std::function<int(int, int)>>();
    bool m_takingOver = false;
    QTimer m_timer;
    std::thread m_thread; // last: started when everything it uses is there
};

qsizetype RichTextControl::progressiveRtfBytes() { return g_progressiveRtfBytes; }

void RichTextControl::setProgressiveRtfBytes(qsizetype bytes) { g_progressiveRtfBytes = bytes; }

bool RichTextControl::loadRtfProgressively(const QByteArray &bytes)
{
    if (bytes.size() < g_progressiveRtfBytes)
        return loadRtf(bytes);
    return loadRtfProgressively(bytes, FileRest());
}

bool RichTextControl::loadRtfProgressively(const QByteArray &head, FileRest rest)
{
    if (!rtf::isRtf(head))
        return false;
    cancelLoading();
    const bool partial = bool(rest.read);
    // The whole file is read elsewhere from now on, while this thread reads its start.
    auto load = std::make_shared<RtfLoad>(this, head, rest);
    std::unique_ptr<QTextDocument> doc(newDocument());
    QTextDocument *first = doc.get();
    QElapsedTimer clock;
    clock.start();
    const rtf::ReadResult start = rtf::readRtf(head, first, [first, &clock](qsizetype) {
        return first->blockCount() < FirstPartBlocks && first->characterCount() < FirstPartCharacters
            && clock.nsecsElapsed() < FirstPartNanoseconds;
    });
    // Only the file's start read: its end is not the document's.
    const bool more = start.stopped || partial;
    if (more && first->lastBlock().length() > FirstPartLongestParagraph) {
        // A paragraph this long may be too long to show whole: the whole file is read here,
        // so that such lines are broken (and said to be) before the window shows.
        load.reset();
        doc.reset();
        if (!partial)
            return loadRtf(head);
        platform::FileContents contents = rest.read(nullptr);
        if (rest.arrived && (!rest.arrived(contents) || !contents.ok()))
            return true; // the caller says why and shows nothing
        loadRtf(contents.bytes);
        return true;
    }
    if (!more) {
        // All of it fitted into the first part: that is the document.
        load.reset();
        std::vector<int> noSeparators;
        const bool broken = breakGiantLines(first, &noSeparators);
        adoptDocument(doc.release());
        if (broken)
            setReadOnly(true);
        return true;
    }
    adoptDocument(doc.release());
    m_loadWasReadOnly = isReadOnly();
    setReadOnly(true);
    load->start();
    m_load = std::move(load);
    return true;
}

namespace {

qsizetype g_backgroundSaveCharacters = qsizetype(1) << 20;
std::function<void()> g_backgroundSaveHook;

// Lets the writing threads read the document only while the window's thread does not
// handle an event that might change it. Readers enter, pass checkpoints and leave; a hold
// waits until every reader stands at a checkpoint (or has left) and keeps them there.
class ReadGate {
public:
    void enter()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [this] { return !m_held; });
        ++m_readers;
    }
    void leave()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        --m_readers;
        m_changed.notify_all();
    }
    void checkpoint()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        if (!m_held)
            return;
        --m_readers;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_held; });
        ++m_readers;
    }
    void hold()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_held = true;
        m_changed.wait(lock, [this] { return m_readers == 0; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_held = false;
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_readers = 0;
    bool m_held = false;
};

// Passes the writer's bytes on and counts them, for the progress.
class CountingDevice : public QIODevice {
public:
    CountingDevice(QIODevice *to, std::atomic<qint64> *count) : m_to(to), m_count(count)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        const qint64 n = m_to->write(data, size);
        if (n > 0)
            m_count->fetch_add(n, std::memory_order_relaxed);
        if (n < 0)
            setErrorString(m_to->errorString());
        return n;
    }

private:
    QIODevice *m_to;
    std::atomic<qint64> *m_count;
};

} // namespace

// A save on a thread of its own, and what the window's thread does meanwhile.
class RichTextControl::BackgroundSave : public QObject {
public:
    explicit BackgroundSave(RichTextControl *control) : m_control(control) { }
    ~BackgroundSave() override { stop(); }

    void run(const QString &path, const DocumentWriter &writer, const OverwriteCheck &check)
    {
        QElapsedTimer clock;
        clock.start();
        QTimer progress;
        m_progressTimer = &progress;
        progress.setInterval(100);
        QObject::connect(&progress, &QTimer::timeout, this, [this, &clock] {
            if (clock.elapsed() >= 500 && m_control)
                emit m_control->saveProgress(m_written.load(std::memory_order_relaxed));
        });
        qApp->installEventFilter(this);
        try {
            m_thread = std::thread([this, path, &writer, &check] {
                if (check.changed && check.changed() && check.mayOverwrite && !askOnWindowThread(check.mayOverwrite)) {
                    m_status.number = ECANCELED;
                    m_refused = true;
                    QMetaObject::invokeMethod(
                        this, [this] { finish(); }, Qt::QueuedConnection);
                    return;
                }
                bool hookDue = bool(g_backgroundSaveHook);
                const std::function<bool()> checkpoint = [this, &hookDue] {
                    if (hookDue && m_written.load(std::memory_order_relaxed) >= (qint64(1) << 20)) {
                        hookDue = false;
                        m_gate.leave();
                        g_backgroundSaveHook();
                        m_gate.enter();
                    }
                    m_gate.checkpoint();
                    return !m_cancelled.load();
                };
                m_status = platform::writeFileSafely(
                    path,
                    [&](QIODevice *device) {
                        CountingDevice counted(device, &m_written);
                        m_gate.enter();
                        const bool ok = !m_cancelled.load() && writer(&counted, checkpoint);
                        m_gate.leave();
                        m_readingDone = true;
                        // Stopped: nothing replaces the old file.
                        return ok && !m_cancelled.load();
                    },
                    0666, &m_stamp);
                QMetaObject::invokeMethod(
                    this, [this] { finish(); }, Qt::QueuedConnection);
            });
        } catch (const std::system_error &) {
            // No thread to be had: written here, holding the window as before.
            qApp->removeEventFilter(this);
            if (check.changed && check.changed() && check.mayOverwrite && !check.mayOverwrite()) {
                m_status.number = ECANCELED;
                return;
            }
            m_status = platform::writeFileSafely(
                path, [&](QIODevice *device) { return writer(device, [] { return true; }); }, 0666, &m_stamp);
            return;
        }
        progress.start();
        // The window's events meanwhile, until the writing thread is done.
        while (!m_finished)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        m_progressTimer = nullptr;
        qApp->removeEventFilter(this);
        if (m_thread.joinable())
            m_thread.join();
        releaseHold();
        if (m_changed) {
            m_status.number = EBUSY;
            m_status.text = QStringLiteral("The document was changed while it was being saved, so it was not "
                                           "saved. Save it again.");
        } else if (m_cancelled && m_status.failed() && !m_refused) {
            m_status.number = ECANCELED;
            m_status.text = QStringLiteral("The save was stopped; the file was left as it was.");
        }
    }

    // Esc or cancelSaving(): the writer stops at its next checkpoint (once all of the bytes
    // are written the save goes on to its end).
    void cancel() { m_cancelled = true; }

    // The control's document goes (replaced, or with the control): the writing thread
    // must not read it any more, and the save does not happen.
    void stop()
    {
        if (m_thread.joinable() && !m_readingDone)
            m_changed = true;
        m_cancelled = true;
        {
            // A question the writing thread waits on is answered No.
            std::lock_guard<std::mutex> lock(m_askLock);
            m_stopping = true;
            m_asked.notify_all();
        }
        releaseHold();
        if (m_thread.joinable())
            m_thread.join();
    }
    void controlDestroyed()
    {
        stop();
        m_control = nullptr;
        m_finished = true;
    }

    const platform::FileStatus &status() const { return m_status; }
    const platform::FileStamp &stamp() const { return m_stamp; }
    bool controlGone() const { return !m_control; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_control || m_readingDone)
            return false;
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (widget && (widget == m_control || m_control->isAncestorOf(widget))) {
                cancel();
                return true;
            }
        }
        if (watched != this && watched != m_progressTimer && !eventChangesNoDocument(event->type()))
            holdWhileHandled();
        return false;
    }

private:
    // On the writing thread: asks the question on the window's thread and waits for the
    // answer (the window goes on answering meanwhile).
    bool askOnWindowThread(const std::function<bool()> &ask)
    {
        QMetaObject::invokeMethod(
            this,
            [this, &ask] {
                const bool yes = ask();
                std::lock_guard<std::mutex> lock(m_askLock);
                m_answer = yes;
                m_answered = true;
                m_asked.notify_all();
            },
            Qt::QueuedConnection);
        std::unique_lock<std::mutex> lock(m_askLock);
        m_asked.wait(lock, [this] { return m_answered || m_stopping; });
        return m_answered && m_answer;
    }

    // The event about to be handled might change the document: the writing thread waits at
    // its next checkpoint until the event loop comes round again.
    void holdWhileHandled()
    {
        if (m_held)
            return;
        m_held = true;
        m_document = m_control->document();
        m_revision = m_document->revision();
        m_gate.hold();
        QMetaObject::invokeMethod(
            this, [this] { releaseHold(); }, Qt::QueuedConnection);
    }

    void releaseHold()
    {
        if (!m_held)
            return;
        m_held = false;
        if (m_control && (m_control->document() != m_document || m_document->revision() != m_revision)) {
            m_changed = true;
            m_cancelled = true;
        }
        m_gate.release();
    }

    void finish() { m_finished = true; }

    RichTextControl *m_control;
    ReadGate m_gate;
    std::atomic<bool> m_cancelled = false;
    std::atomic<bool> m_readingDone = false;
    std::atomic<qint64> m_written = 0;
    platform::FileStatus m_status;
    platform::FileStamp m_stamp;
    std::thread m_thread;
    QObject *m_progressTimer = nullptr;
    bool m_finished = false;
    bool m_held = false;
    bool m_changed = false;
    bool m_refused = false; // the person would not overwrite a file changed by another program
    std::mutex m_askLock;
    std::condition_variable m_asked;
    bool m_answered = false, m_answer = false, m_stopping = false;
    const QTextDocument *m_document = nullptr;
    int m_revision = 0;
};

void RichTextControl::setBackgroundSaveCharacters(qsizetype characters) { g_backgroundSaveCharacters = characters; }

void RichTextControl::setBackgroundSaveHook(std::function<void()> hook) { g_backgroundSaveHook = std::move(hook); }

namespace {

// Whether the document holds a table (in its text or in another table's cell).
bool holdsTable(const QTextFrame *frame)
{
    for (const QTextFrame *child : frame->childFrames())
        if (qobject_cast<const QTextTable *>(child) || holdsTable(child))
            return true;
    return false;
}

// Qt works out a table's grid of cells when it is first asked after a change, which writes
// to the table: done here, on the window's thread, a save's thread and the view's painting
// only read it.
void settleTableGrids(const QTextFrame *frame)
{
    for (const QTextFrame *child : frame->childFrames()) {
        if (const auto *table = qobject_cast<const QTextTable *>(child))
            table->rows();
        settleTableGrids(child);
    }
}

} // namespace

bool RichTextControl::savesInBackground() const
{
    if (m_save)
        return false;
    const qsizetype characters = document()->characterCount();
    // Tables cost the writer far more than their characters: a document that holds them
    // goes to a thread from a thirty-second of the length.
    return characters >= g_backgroundSaveCharacters
        || (characters >= g_backgroundSaveCharacters / 32 && holdsTable(document()->rootFrame()));
}

void RichTextControl::cancelSaving()
{
    if (m_save)
        m_save->cancel();
}

void RichTextControl::abandonSave()
{
    if (m_save)
        m_save->stop();
}

void RichTextControl::controlGoing()
{
    if (m_save)
        m_save->controlDestroyed();
}

platform::FileStatus RichTextControl::writeDocumentFile(
    const QString &path, const DocumentWriter &writer, platform::FileStamp *stamp, const OverwriteCheck &check) const
{
    auto *self = const_cast<RichTextControl *>(this);
    if (!savesInBackground()) {
        // Short: written at once, which takes less than a frame.
        if (check.changed && check.changed() && check.mayOverwrite && !check.mayOverwrite())
            return platform::FileStatus{ECANCELED, QString()};
        return platform::writeFileSafely(
            path, [&](QIODevice *device) { return writer(device, [] { return true; }); }, 0666, stamp);
    }
    settleTableGrids(document()->rootFrame());
    BackgroundSave save(self);
    self->m_save = &save;
    const bool wasReadOnly = isReadOnly();
    self->setReadOnly(true);
    emit self->saveStarted();
    save.run(path, writer, check);
    if (save.controlGone())
        return save.status(); // the control went meanwhile
    self->m_save = nullptr;
    self->setReadOnly(wasReadOnly);
    if (stamp && !save.status().failed())
        *stamp = save.stamp();
    emit self->saveFinished();
    return save.status();
}

RichTextControl::FileResult RichTextControl::SaveFile(const QString &fileName, int fileType) const
{
    return SaveFile(fileName, fileType, OverwriteCheck());
}

RichTextControl::FileResult RichTextControl::SaveFile(
    const QString &fileName, int fileType, const OverwriteCheck &check) const
{
    FileResult result;
    if (fileType != 0) {
        result.number = int(QFileDevice::UnspecifiedError);
        result.text = QStringLiteral("Only RTF files (type 0) can be written.");
        return result;
    }
    // A file still arriving is saved whole, once all of it is in.
    if (!waitForLoad()) {
        result.number = ECANCELED;
        result.text = QStringLiteral("The open was stopped before all of the file was in; nothing was saved.");
        return result;
    }
    if (hasBrokenLines()) {
        result.number = EPERM;
        result.text = brokenLinesRefusal();
        return result;
    }
    if (!confirmUnkeptParts()) {
        result.number = platform::CommonDialog::CancelErrorNumber;
        result.text = QStringLiteral("The save was cancelled; nothing was written.");
        return result;
    }
    // Streamed into the file, which replaces the old one only once all of it is on disk.
    const platform::FileStatus status = writeDocumentFile(
        fileName,
        [doc = document()](QIODevice *device, const std::function<bool()> &checkpoint) {
            return rtf::writeRtf(doc, device, [&checkpoint] { return !checkpoint(); });
        },
        &result.stamp, check);
    result.number = status.number;
    result.text = status.text;
    // The file on disk now holds what the document holds: nothing more to warn about.
    if (status.number == 0)
        document()->setProperty(rtf::UnkeptProperty, QStringList());
    return result;
}

QString RichTextControl::brokenLinesRefusal()
{
    return QStringLiteral("This document shows lines of its file broken into shorter ones, because they are too "
                          "long to show whole. It cannot be saved: saving it would change those lines.");
}

// The file this document came from held parts an RTF save cannot write back (the reader
// lists them): ask before writing, so that nothing is lost without a word.
bool RichTextControl::confirmUnkeptParts() const
{
    const QStringList unkept = document()->property(rtf::UnkeptProperty).toStringList();
    if (unkept.isEmpty())
        return true;
    const QString text = QStringLiteral("This document holds %1, which cannot be saved in RTF. "
                                        "Save it without them?")
                             .arg(unkept.join(QLatin1String(", ")));
    const int answer = platform::messageBox(text, platform::MsgStyle::OkCancel | platform::MsgStyle::Exclamation,
        QStringLiteral("Quillane"), const_cast<RichTextControl *>(this));
    return answer == platform::MsgAnswer::Ok;
}

// Events the program handles without changing a document: painting and laying out,
// pointer moves, focus and window state. Timers are not among them: what one runs is
// anybody's code.
bool eventChangesNoDocument(QEvent::Type type)
{
    switch (type) {
    case QEvent::Paint:
    case QEvent::UpdateRequest:
    case QEvent::UpdateLater:
    case QEvent::LayoutRequest:
    case QEvent::Polish:
    case QEvent::PolishRequest:
    case QEvent::ChildPolished:
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved:
    case QEvent::MouseMove:
    case QEvent::HoverMove:
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::ToolTip:
    case QEvent::StatusTip:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::Expose:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::ActivationChange:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::FocusAboutToChange:
    case QEvent::ZOrderChange:
    case QEvent::KeyRelease:
    case QEvent::CursorChange:
    case QEvent::DynamicPropertyChange:
    case QEvent::PlatformSurface:
    case QEvent::SockAct: return true;
    default: return false;
    }
}
