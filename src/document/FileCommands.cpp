#include "document/FileCommands.h"

#include "components/RichTextControl.h"
#include "components/rtf/Rtf.h"
#include "document/PlainText.h"
#include "document/frmNotePad.h"
#include "i18n/MenuSet.h"
#include "platform/CommonDialog.h"
#include "platform/IndexedStatusBar.h"
#include "platform/StatusBarPanel.h"
#include "platform/Modal.h"
#include "platform/SafeFile.h"
#include "platform/Screen.h"
#include "settings/IniFile.h"
#include "settings/SettingsArea.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <new>
#include <utility>

#include <unistd.h>

namespace {

const QString AppTitle = QStringLiteral("Quillane");
const QString RecentApp = QStringLiteral("Vorpane");
const QString RecentSection = QStringLiteral("Recent Files");
constexpr int RecentCount = 4;
constexpr qsizetype LongTextCharacters = 4 << 20;
// An edit lays out its paragraph again: groups this small keep that well under a frame.
constexpr int LinesPerParagraphInLongTexts = 32;

using platform::Hourglass;

// The most memory reading a file into a document takes, per byte of the file: the RTF
// reader's peak above the file (plain text needs less), the file's own bytes, and one more
// for the layout of what is shown.
constexpr qint64 PeakBytesPerInputByte = rtf::PeakBytesPerInputByte + 2;

qint64 g_openLimit = 0;

// Files larger than this are refused with a message instead of exhausting memory.
qint64 largestOpenableFile()
{
    if (g_openLimit > 0)
        return g_openLimit;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return qint64(256) << 20;
    return qMax<qint64>(qint64(64) << 20, qint64(pages) * pageSize / (PeakBytesPerInputByte + 1));
}

// Bytes read for each piece of a long text.
constexpr qsizetype PieceBytes = qsizetype(1) << 20;

// Whether a line of the file is longer than the control can show whole (a line never has
// more characters than bytes; LF, CR LF and a lone CR end one).
bool hasGiantLine(const QByteArray &bytes)
{
    const char *at = bytes.constData();
    const char *const end = at + bytes.size();
    const auto next = [end](const char *from, char c) {
        const void *found = std::memchr(from, c, size_t(end - from));
        return found ? static_cast<const char *>(found) : end;
    };
    // The next LF and CR, each searched for again only once passed.
    const char *lf = nullptr;
    const char *cr = nullptr;
    while (end - at > RichTextControl::GiantLineCharacters) {
        if (!lf || (lf < at && lf != end))
            lf = next(at, '\n');
        if (!cr || (cr < at && cr != end))
            cr = next(at, '\r');
        const char *stop = std::min(lf, cr);
        if (stop - at > RichTextControl::GiantLineCharacters)
            return true;
        at = stop + 1;
    }
    return false;
}

// Closes the window from the event loop, once nothing that waits on it (a save waiting
// for its text, a question) is running any more.
void closeOnceFree(frmNotePad *window, int delayMs = 0)
{
    QTimer::singleShot(delayMs, window, [window] {
        if (window->isBusy())
            closeOnceFree(window, 50);
        else
            window->close();
    });
}

// While the rest of a file arrives, the status text panel (shown for the while, wide
// enough) says how far it is and what waits; Esc (which stops the load) closes the window,
// so that nothing half-opened stays. The panel is given back as it was at the end.
void followProgressiveOpen(DocumentHost &host, frmNotePad *window, const QString &name)
{
    RichTextControl *control = window->Text1;
    platform::StatusBarPanel *panel = host.statusBar()->panel(host.statusPanel());
    if (!panel)
        return;
    auto loan = std::make_shared<platform::PanelTextLoan>(panel);
    const auto restore = [loan] { loan->giveBack(); };
    QObject::connect(control, &RichTextControl::loadProgress, window, [loan, name](qint64 done, qint64 total) {
        loan->show(QStringLiteral("Opening: %1 % (Esc stops)").arg(total > 0 ? int(done * 100 / total) : 0),
            QStringLiteral("Opening: 100 % (Esc stops)"),
            QStringLiteral("%1 is still being read. Until all of it is in, the text cannot be edited, and saving, "
                           "finding and printing wait for the rest.")
                .arg(name));
    });
    QObject::connect(control, &RichTextControl::loadFinished, window, restore);
    QObject::connect(control, &RichTextControl::loadCancelled, window, [restore, window] {
        restore();
        closeOnceFree(window);
    });
    // The window closed while its text was arriving.
    QObject::connect(control, &QObject::destroyed, panel, restore);
}

void showFailure(const QString &text) { platform::messageBox(text, platform::MsgStyle::Exclamation, AppTitle); }

// While a long save runs on its own thread, the status text panel (shown for the while)
// says how far it is and that Esc stops it; it is given back as it was at the end.
class SaveProgressText {
public:
    SaveProgressText(frmNotePad *window, const QString &path)
        : m_loan(window->host().statusBar()->panel(window->host().statusPanel()))
    {
        m_connection =
            QObject::connect(window->Text1, &RichTextControl::saveProgress, window, [this, path](qint64 bytes) {
                m_loan.show(QStringLiteral("Saving: %1 MB (Esc stops)").arg(bytes >> 20),
                    QStringLiteral("Saving: 9999 MB (Esc stops)"),
                    QStringLiteral(
                        "%1 is being saved. Until it is written, the text cannot be edited, and commands that "
                        "change it, save it or close it wait for the save.")
                        .arg(path));
            });
    }
    ~SaveProgressText() { QObject::disconnect(m_connection); }
    SaveProgressText(const SaveProgressText &) = delete;
    SaveProgressText &operator=(const SaveProgressText &) = delete;

private:
    platform::PanelTextLoan m_loan;
    QMetaObject::Connection m_connection;
};

// Writes the window's text as plain text; a failure leaves the old file as it was.
FileError writePlainText(frmNotePad *window, const QString &path, platform::FileStamp *stamp,
    const RichTextControl::OverwriteCheck &check = {})
{
    // A file still arriving is saved whole, once all of it is in.
    QPointer<frmNotePad> alive(window);
    if (!window->Text1->waitForLoad() || !alive)
        return FileError{ECANCELED, QString()};
    if (window->Text1->hasBrokenLines())
        return FileError{EPERM, RichTextControl::brokenLinesRefusal()};
    plaintext::Encoding used;
    RichTextControl *control = window->Text1;
    const int end = control->document()->characterCount() - 1;
    // The parts of the text, worked out here: the control's index of line breaks is built
    // on first use, which must not happen on a writing thread.
    const bool background = control->savesInBackground();
    const std::vector<int> bounds = control->partBoundaries(0, end, background ? 1 : std::max(1, end >> 20));
    // The line breaks go out as the file had them (a new text: LF).
    const QStringView lineBreak = plaintext::lineBreak(window->textLineEnd);
    const plaintext::Encoding preferred = window->textEncoding;
    const bool bom = window->textBom;
    const plaintext::LineEnd lineEnd = window->textLineEnd;
    SaveProgressText progress(window, path);
    // The text goes to the file span by span, never whole in memory beside the document.
    // Written at once, a long one goes in parts of about a million characters, encoded by
    // several threads at once; on a thread of its own, by that thread alone, stopping where
    // the window's thread needs the document to itself.
    const platform::FileStatus status = control->writeDocumentFile(
        path,
        [&](QIODevice *device, const std::function<bool()> &checkpoint) {
            if (!background) {
                plaintext::TextParts parts;
                parts.count = int(bounds.size()) - 1;
                parts.visit = [control, &bounds, lineBreak](int part, const plaintext::SpanVisitor &visit) {
                    control->forEachTextSpan(bounds[size_t(part)], bounds[size_t(part) + 1], lineBreak, visit);
                };
                return plaintext::write(device, parts, preferred, bom, &used, lineEnd);
            }
            const plaintext::SpanSource text = [&](const plaintext::SpanVisitor &visit) {
                control->forEachTextSpan(bounds.front(), bounds.back(), lineBreak,
                    [&](QStringView span) { return visit(span) && checkpoint(); });
            };
            return plaintext::write(device, text, preferred, bom, &used, lineEnd) && checkpoint();
        },
        stamp, check);
    if (status.failed())
        return FileError{status.number, status.text};
    window->textEncoding = used;
    return FileError{};
}

// Writes the window's document as RTF.
FileError writeRtf(frmNotePad *window, const QString &path, platform::FileStamp *stamp,
    const RichTextControl::OverwriteCheck &check = {})
{
    SaveProgressText progress(window, path);
    RichTextControl::FileResult r = window->Text1->SaveFile(path, 0, check);
    if (r.ok() && stamp)
        *stamp = std::move(r.stamp);
    return FileError{r.number, r.text};
}

// Before a save over the window's own file: when another program changed the file since
// it was opened or last saved, asks whether to overwrite it. The file is looked at on the
// writing thread of a long save (a whole read of it), the question asked on the window's.
RichTextControl::OverwriteCheck overwriteCheck(frmNotePad *window, const QString &path)
{
    RichTextControl::OverwriteCheck check;
    if (window->diskStamp.path != path)
        return check;
    check.changed = [stamp = window->diskStamp, path] { return stamp.changedOnDisk(path); };
    check.mayOverwrite = [window = QPointer<frmNotePad>(window), path] {
        const QString text = QStringLiteral("The file %1 has been changed by another program since it was opened "
                                            "or saved.\n\nDo you want to overwrite it?")
                                 .arg(path);
        return window
            && platform::messageBox(
                   text, platform::MsgStyle::OkCancel | platform::MsgStyle::Exclamation, AppTitle, window.data())
            == platform::MsgAnswer::Ok;
    };
    return check;
}

// Writes the window's document to path as RTF or plain text, after asking when the file
// changed behind the window's back. A refusal there gives the error number ECANCELED.
FileError writeDocument(frmNotePad *window, const QString &path, bool rtf)
{
    // What is on disk then is what the window holds.
    platform::FileStamp stamp;
    const RichTextControl::OverwriteCheck check = overwriteCheck(window, path);
    const FileError error = rtf ? writeRtf(window, path, &stamp, check) : writePlainText(window, path, &stamp, check);
    if (!error.failed())
        window->diskStamp = std::move(stamp);
    return error;
}

// Reports a failed save with the file and what went wrong; a save the person declined (the
// changed-file question, or the question about what the file format cannot keep) needs no
// message.
void reportFailure(const FileError &error, const QString &path)
{
    if (!error.failed() || error.number == ECANCELED || error.number == platform::CommonDialog::CancelErrorNumber)
        return;
    QString text = QStringLiteral("The document could not be saved to the file \"%1\".\n\n%2").arg(path, error.text);
    if (error.number == EACCES || error.number == EPERM || error.number == EROFS)
        text += QStringLiteral("\n\nThe file cannot be written here. To keep your changes, use Save As to save "
                               "the document under another name or in another folder.");
    showFailure(text);
}

QString readOnlyNote(const QString &path)
{
    return QStringLiteral("%1 is read-only: use Save As to keep your changes.").arg(path);
}

// The window's text is kept in another file now: the note about the read-only one goes.
void clearReadOnlyNote(frmNotePad *window, const QString &oldPath)
{
    DocumentHost &host = window->host();
    if (!oldPath.isEmpty() && host.statusBar()->panelText(host.statusPanel()) == readOnlyNote(oldPath))
        host.statusBar()->setPanelText(host.statusPanel(), QString());
}

// True when the file can be read but not written by this user (its permissions, or a file
// system mounted read-only).
bool isReadOnlyFile(const QString &path)
{
    return ::access(QFile::encodeName(path).constData(), W_OK) != 0
        && (errno == EACCES || errno == EROFS || errno == EPERM);
}

QString settingKey(int k) { return QStringLiteral("RecentFile") + QString::number(k); }

} // namespace

void SetLargestOpenableFile(qint64 bytes) { g_openLimit = bytes; }

bool SavesAsPlainText(const frmNotePad *window, const QString &name)
{
    if (name.endsWith(QLatin1String(".rtf"), Qt::CaseInsensitive))
        return false;
    return name.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive) || window->readAsPlainText;
}

bool IsUntitled(const QString &caption) { return caption.left(8) == QLatin1String("Untitled") && caption.size() >= 8; }

QString FileNameForWriting(const frmNotePad *window, const QString &name)
{
    if (!window->filePath.isEmpty() && name == window->caption() && window->filePath.toUpper() == name)
        return window->filePath;
    return name;
}

void ChooseAndOpenFile(DocumentHost &host)
{
    platform::CommonDialog &d = host.fileDialog();
    d.FileName.clear();
    d.Filter = QStringLiteral("Text Files (*.txt)|*.txt|RTF Files (*.rtf)|*.rtf|All Files (*.*)|*.*");
    d.FilterIndex = 2;
    d.Flags = 0x281000;
    d.DefaultExt = QStringLiteral(".rtf");
    if (d.ShowOpen() == platform::CommonDialog::CancelErrorNumber || d.FileName.isEmpty())
        return;
    const QString name = d.FileName;
    OpenDocumentFile(host, name);
    RememberRecentFile(host, name);
}

namespace {

// Files larger than this are read on a thread while the window shows their start, and go
// into the document in slices; smaller ones take a few milliseconds to read and put in.
constexpr qint64 StreamedFileBytes = qint64(1) << 20;
// The start of such a file read at once: an RTF file's first paragraphs (after its tables of
// fonts, colours and styles), a text's first screens.
constexpr qsizetype RtfHeadBytes = qsizetype(1) << 20;
constexpr qsizetype TextHeadBytes = qsizetype(1) << 16;

// Why a file could not be opened, in one message; nothing for an open the person stopped.
void reportOpenFailure(const QString &name, const platform::FileContents &contents)
{
    if (contents.status.number == ECANCELED)
        return;
    if (contents.status.failed())
        platform::messageBox(QStringLiteral("Can't open file: ") + name + QStringLiteral("\n\n") + contents.status.text,
            platform::MsgStyle::OkOnly, AppTitle);
    else if (contents.tooLarge)
        platform::messageBox(QStringLiteral("The file %1 is too large to open (more than %2 MB).")
                                 .arg(name)
                                 .arg(largestOpenableFile() >> 20),
            platform::MsgStyle::Exclamation, AppTitle);
}

// The same from the event loop, once the window that was opening has gone.
void reportOpenFailureLater(const QString &name, const platform::FileContents &contents)
{
    platform::FileContents why;
    why.status = contents.status;
    why.tooLarge = contents.tooLarge;
    QTimer::singleShot(0, QCoreApplication::instance(), [name, why] { reportOpenFailure(name, why); });
}

// The text of a file's first whole lines when it is sure to be how the whole text begins:
// ASCII reads the same in either encoding a text may turn out to have (which takes all of
// the file to know); anything else waits for the whole file.
QString firstLinesOf(const QByteArray &head)
{
    QByteArrayView bytes(head);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3); // a byte-order mark is dropped in either encoding
    qsizetype end = bytes.size();
    while (end > 0 && bytes[end - 1] != '\n' && bytes[end - 1] != '\r')
        --end;
    // The break that ends them is left for the rest: it may be a CR whose LF comes next.
    while (end > 0 && (bytes[end - 1] == '\n' || bytes[end - 1] == '\r'))
        --end;
    bytes.truncate(end);
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return QString();
    return QString::fromLatin1(bytes);
}

// What a text's save writes back as it was read: its encoding, byte-order mark and line end.
void takeTextForm(frmNotePad &window, const plaintext::Reader &reader)
{
    window.textEncoding = reader.encoding();
    window.textBom = reader.bom();
    window.textLineEnd = reader.lineEnd();
}

// A long text file read on the load's thread, then decoded piece by piece there.
struct TextSource {
    std::shared_ptr<platform::OpenedFile> file;
    platform::FileContents contents;
    std::optional<plaintext::Reader> reader;
    bool giantLine = false;
    bool whole = false; // put in at once, as setText() puts it
    std::atomic<qint64> given{0};
};

} // namespace

void OpenDocumentFile(DocumentHost &host, const QString &name)
{
    // Only a regular file is opened. A small one is read whole before any window is made; a
    // big one from a thread, while the window shows its start.
    std::shared_ptr<platform::OpenedFile> opened;
    platform::FileContents contents;
    QByteArray head;
    bool streamed = false, streamedRtf = false;
    try {
        opened = std::make_shared<platform::OpenedFile>(platform::OpenedFile::open(name, largestOpenableFile()));
        if (opened->ok() && opened->size() > StreamedFileBytes) {
            head = opened->head(RtfHeadBytes);
            streamedRtf = opened->size() >= RichTextControl::progressiveRtfBytes() && rtf::isRtf(head);
            streamed = true;
        }
        if (!opened->ok())
            contents = opened->failure();
        else if (!streamed)
            contents = opened->readAll();
    } catch (const std::bad_alloc &) {
        contents.tooLarge = true;
        streamed = false;
    }
    if (!streamed && !contents.ok()) {
        reportOpenFailure(name, contents);
        return;
    }
    Hourglass hourglass;
    bool brokenLines = false;
    bool progressive = false;
    // Set while the window is being made: a whole file read at once that failed stops it.
    auto failedAtOnce = std::make_shared<std::optional<platform::FileContents>>();
    auto making = std::make_shared<bool>(true);
    NewWindowRequest request;
    request.caption = name.toUpper();
    request.fill = [&](frmNotePad &window) {
        window.filePath = name;
        try {
            if (streamed) {
                QPointer<frmNotePad> target(&window);
                if (streamedRtf) {
                    RichTextControl::FileRest rest;
                    rest.size = opened->size();
                    rest.read = [opened](const std::atomic<bool> *stop) { return opened->readAll(stop); };
                    rest.arrived = [target, name, failedAtOnce, making](const platform::FileContents &read) {
                        if (!read.ok()) {
                            if (*making)
                                *failedAtOnce = read;
                            else
                                reportOpenFailureLater(name, read);
                            return false;
                        }
                        if (target)
                            target->diskStamp = read.stamp;
                        return bool(target);
                    };
                    window.Text1->loadRtfProgressively(head, std::move(rest));
                } else {
                    // A long text; a very long one in groups of lines, so typing stays quick, a
                    // line too long to show whole broken once all of it is in (read-only then).
                    window.readAsPlainText = true;
                    const int lines = opened->size() > LongTextCharacters ? LinesPerParagraphInLongTexts : 1;
                    auto source = std::make_shared<TextSource>();
                    source->file = opened;
                    RichTextControl::TextFile text;
                    text.first = firstLinesOf(head.left(TextHeadBytes));
                    text.total = opened->size();
                    text.read = [source, lines](const std::atomic<bool> *stop) {
                        source->contents = source->file->readAll(stop);
                        source->file.reset();
                        if (!source->contents.ok())
                            return false;
                        const QByteArray &bytes = source->contents.bytes;
                        source->giantLine = hasGiantLine(bytes);
                        source->reader.emplace(bytes);
                        // A text of one line to a paragraph keeps the line and paragraph
                        // separators of its file as they are (the groups' rewriting would
                        // make paragraphs of them): such a text is put in whole.
                        source->whole = lines == 1 && source->reader->encoding() == plaintext::Encoding::Utf8
                            && (bytes.contains("\xE2\x80\xA8") || bytes.contains("\xE2\x80\xA9"));
                        return true;
                    };
                    text.nextPiece = [source] {
                        if (source->giantLine || source->whole || !source->reader)
                            return QString(); // put in whole by arrived()
                        source->given.fetch_add(PieceBytes);
                        return source->reader->next(PieceBytes);
                    };
                    text.done = [source, total = text.total] { return std::min<qint64>(source->given.load(), total); };
                    text.arrived = [source, target, name] {
                        if (!target)
                            return RichTextControl::Arrival::Stop;
                        if (!source->contents.ok() || !source->reader) {
                            reportOpenFailureLater(name, source->contents);
                            return RichTextControl::Arrival::Stop;
                        }
                        takeTextForm(*target, *source->reader);
                        target->diskStamp = source->contents.stamp;
                        if (source->whole && !source->giantLine)
                            target->Text1->setText(source->reader->next(source->contents.bytes.size()));
                        else if (source->giantLine)
                            target->Text1->setTextInGroups(
                                [source] { return source->reader->next(); }, LinesPerParagraphInLongTexts);
                        else
                            return RichTextControl::Arrival::Pieces;
                        return RichTextControl::Arrival::Replaced;
                    };
                    window.Text1->loadTextFileProgressively(std::move(text), lines);
                }
                if (*failedAtOnce)
                    return false; // no half-made window stays behind; the reason follows
                progressive = window.Text1->isLoading();
                brokenLines = window.Text1->hasBrokenLines();
                return true;
            }
            const QByteArray bytes = std::exchange(contents.bytes, QByteArray());
            // An RTF file shows with its formatting (a long one from its first screen on);
            // anything else as its raw text.
            if (window.Text1->loadRtfProgressively(bytes)) {
                progressive = window.Text1->isLoading();
            } else {
                window.readAsPlainText = true;
                plaintext::Reader reader(bytes);
                takeTextForm(window, reader);
                // Very long texts keep their lines in groups, so typing stays quick.
                if (bytes.size() > LongTextCharacters)
                    window.Text1->setTextInGroups([&reader] { return reader.next(); }, LinesPerParagraphInLongTexts);
                else
                    window.Text1->setText(reader.next(bytes.size()));
            }
        } catch (const std::bad_alloc &) {
            // No half-made window stays behind.
            platform::messageBox(QStringLiteral("There is not enough memory to open %1.").arg(name),
                platform::MsgStyle::Exclamation, AppTitle);
            return false;
        }
        window.diskStamp = contents.stamp;
        brokenLines = window.Text1->hasBrokenLines();
        return true;
    };
    frmNotePad *window = host.createDocumentWindow(request);
    *making = false;
    if (*failedAtOnce)
        reportOpenFailure(name, **failedAtOnce);
    if (!window)
        return;
    const auto tellBrokenLines = [name] {
        platform::messageBox(QStringLiteral("The file %1 has lines longer than %2 characters. They are shown broken "
                                            "into lines of %3 characters, and the document is read-only: saving it "
                                            "would change the file.")
                                 .arg(name)
                                 .arg(RichTextControl::GiantLineCharacters)
                                 .arg(RichTextControl::BrokenLineCharacters),
            platform::MsgStyle::Exclamation, AppTitle);
    };
    if (progressive) {
        followProgressiveOpen(host, window, name);
        // Such a line may come only with the rest of a long RTF file: said once it is in,
        // from the event loop (the load may end inside a command that needs all of it).
        QObject::connect(
            window->Text1, &RichTextControl::loadFinished, window,
            [window, tellBrokenLines] {
                if (window->Text1->hasBrokenLines())
                    tellBrokenLines();
            },
            Qt::QueuedConnection);
    }
    if (brokenLines)
        tellBrokenLines();
    // A file the person may not change says so at once, not only when a save fails.
    else if (isReadOnlyFile(name)) {
        host.statusBar()->setPanelText(host.statusPanel(), readOnlyNote(name));
        host.statusBar()->setPanelVisible(host.statusPanel(), true);
    }
}

void OfferUnfinishedSaves(DocumentHost &host)
{
    for (const platform::UnfinishedSave &save : platform::unfinishedSaves()) {
        const QString text = QStringLiteral("Quillane was stopped while it was saving the file \"%1\", which may now "
                                            "hold part of the new text and part of the old.\n\nThe old contents "
                                            "are kept whole in \"%2\".\n\nDo you want to open them now?")
                                 .arg(save.path, save.copyPath);
        // Asked once: the copy stays where the message says either way.
        platform::forgetUnfinishedSave(save);
        if (platform::messageBox(text, platform::MsgStyle::YesNo | platform::MsgStyle::Exclamation, AppTitle)
            == platform::MsgAnswer::Yes)
            OpenDocumentFile(host, save.copyPath);
    }
}

SaveChoice ChooseSaveFile(frmNotePad *window, const QString &initialName)
{
    platform::CommonDialog &d = window->host().fileDialog();
    d.Filter = QStringLiteral("Text|*.txt|Rich Text Format|*.rtf");
    d.FilterIndex = 2;
    d.Flags = 0x280004;
    d.DialogTitle = QStringLiteral("Save File");
    d.DefaultExt = QStringLiteral(".rtf");
    d.CancelError = true;
    d.FileName = initialName;
    SaveChoice choice;
    if (d.ShowSave() == platform::CommonDialog::CancelErrorNumber)
        return choice;
    choice.name = d.FileName;
    choice.error = SavesAsPlainText(window, choice.name) ? writePlainText(window, choice.name, &choice.stamp)
                                                         : writeRtf(window, choice.name, &choice.stamp);
    if (!choice.error.failed() && window->diskStamp.path == choice.name)
        window->diskStamp = choice.stamp;
    return choice;
}

bool SaveTextFile(frmNotePad *window, const QString &name)
{
    const QString path = FileNameForWriting(window, name);
    FileError error;
    {
        Hourglass hourglass;
        // A name ending in .rtf keeps its formatting: plain text would destroy it.
        error = writeDocument(window, path, path.endsWith(QLatin1String(".rtf"), Qt::CaseInsensitive));
    }
    if (error.failed()) {
        reportFailure(error, path);
        return false;
    }
    window->setCaption(name.toUpper());
    if (window->filePath != path)
        clearReadOnlyNote(window, window->filePath);
    window->filePath = path;
    if (DocumentState *s = window->state())
        s->Modified = VbFalse;
    return true;
}

void SaveDocumentRtf(frmNotePad *window)
{
    const QString name = IsUntitled(window->caption()) ? ChooseSaveFile(window, QString()).name : window->caption();
    if (name.isEmpty())
        return;
    const QString path = FileNameForWriting(window, name);
    reportFailure(writeDocument(window, path, !SavesAsPlainText(window, path)), path);
}

void SaveDocumentText(frmNotePad *window)
{
    const QString name = IsUntitled(window->caption()) ? ChooseSaveFile(window, QString()).name : window->caption();
    if (!name.isEmpty())
        SaveTextFile(window, name);
}

void SaveDocumentAsRtf(frmNotePad *window)
{
    SaveChoice choice;
    if (IsUntitled(window->caption())) {
        choice = ChooseSaveFile(window, QStringLiteral("Untitled"));
        if (!choice.name.isEmpty())
            RememberRecentFile(window->host(), choice.name);
    } else {
        choice = ChooseSaveFile(window, FileNameForWriting(window, window->caption()));
    }
    if (choice.name.isEmpty())
        return;
    if (choice.error.failed()) {
        reportFailure(choice.error, choice.name);
        return;
    }
    window->setCaption(choice.name);
    if (window->filePath != choice.name)
        clearReadOnlyNote(window, window->filePath);
    window->filePath = choice.name;
    window->diskStamp = choice.stamp;
    if (DocumentState *s = window->state())
        s->Modified = VbFalse;
}

void SaveDocumentAsText(frmNotePad *window)
{
    const QString name = IsUntitled(window->caption())
        ? ChooseSaveFile(window, QStringLiteral("Untitled.txt")).name
        : ChooseSaveFile(window, FileNameForWriting(window, window->caption())).name;
    if (name.isEmpty())
        return;
    SaveTextFile(window, name);
    RememberRecentFile(window->host(), name);
}

bool SaveBeforeClose(frmNotePad *window)
{
    const QString name =
        IsUntitled(window->caption()) ? ChooseSaveFile(window, QStringLiteral("untitled.txt")).name : window->caption();
    if (name.isEmpty())
        return false; // the Save dialog was cancelled: keep the window and its text
    return SaveTextFile(window, name);
}

void RememberRecentFile(DocumentHost &host, const QString &name)
{
    if (!IsRecentFile(host, name))
        ShiftRecentFiles(name);
    RefreshRecentFileMenus(host);
}

bool IsRecentFile(DocumentHost &host, const QString &name)
{
    i18n::MenuSet &menus = host.frameMenus();
    for (int k = 1; k <= RecentCount; ++k)
        if (QAction *a = menus.action(QStringLiteral("mnuRecentFile") + QString::number(k)))
            if (a->data().toString() == name)
                return true;
    return false;
}

void ShiftRecentFiles(const QString &name)
{
    // One locked read-modify-write: another running copy recording a name at the same time
    // shifts the list before or after this one, never in the middle of it.
    UpdateSettings(RecentApp, [&](IniFile &ini) {
        // Another copy may have recorded the same name since this one's menus were refreshed.
        for (int k = 1; k <= RecentCount; ++k)
            if (ini.value(RecentSection, settingKey(k)) == name)
                return;
        for (int i = 3; i >= 1; --i) {
            // Copied as stored, so that a name that is not UTF-8 moves down byte for byte.
            if (!ini.value(RecentSection, settingKey(i)).value_or(QString()).isEmpty())
                ini.setRawValue(RecentSection, settingKey(i + 1), *ini.rawValue(RecentSection, settingKey(i)));
        }
        ini.setValue(RecentSection, settingKey(1), name);
    });
}

void RefreshRecentFileMenus(DocumentHost &host)
{
    QStringList names;
    bool any = false;
    for (int k = 1; k <= RecentCount; ++k) {
        names << GetSetting(RecentApp, RecentSection, settingKey(k), QString());
        any = any || !names.last().isEmpty();
    }
    auto apply = [&](i18n::MenuSet &menus, const QString &array) {
        if (QAction *sep = menus.action(array + QLatin1Char('0')))
            sep->setVisible(any);
        for (int k = 1; k <= RecentCount; ++k) {
            QAction *a = menus.action(array + QString::number(k));
            if (!a)
                continue;
            const QString &name = names[k - 1];
            a->setData(name);
            if (!name.isEmpty())
                a->setText(
                    QStringLiteral("&%1 %2").arg(k).arg(QString(name).replace(QLatin1Char('&'), QLatin1String("&&"))));
            a->setVisible(!name.isEmpty());
        }
    };
    apply(host.frameMenus(), QStringLiteral("mnuRecentFile"));
    if (QAction *sep = host.frameMenus().action(QStringLiteral("mnuSep1")))
        sep->setVisible(any);
    for (frmNotePad *w : host.documentWindows()) {
        apply(w->menus(), QStringLiteral("mnuRecentFile"));
        apply(w->menus(), QStringLiteral("mnuRecent"));
    }
}

void OpenRecentFile(DocumentHost &host, const QString &name)
{
    if (name.isEmpty())
        return;
    OpenDocumentFile(host, name);
    RefreshRecentFileMenus(host);
}
