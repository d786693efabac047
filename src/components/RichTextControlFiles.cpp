// Reading and writing the control's document as RTF files.
#include "components/RichTextControl.h"

#include "components/rtf/Rtf.h"
#include "platform/CommonDialog.h"
#include "platform/Modal.h"
#include "platform/SafeFile.h"

#include <QFile>
#include <QTextCursor>

#include <cstring>
#include <QTextDocument>

bool RichTextControl::LoadFile(const QString &fileName)
{
    // Only regular files: a FIFO or a device would block or never end.
    const platform::FileContents contents = platform::readRegularFile(fileName, qint64(1) << 40);
    return contents.ok() && loadRtf(contents.bytes);
}

void RichTextControl::setTextInGroups(const QString &text, int linesPerParagraph)
{
    bool given = false;
    setTextInGroups([&]() {
        if (given)
            return QString();
        given = true;
        return text;
    }, linesPerParagraph);
}

void RichTextControl::setTextInGroups(const std::function<QString()> &nextPiece, int linesPerParagraph)
{
    // Each piece is rewritten in place: a line break (CR LF, CR, LF, U+2028, U+2029)
    // becomes one character, a paragraph break after every linesPerParagraph lines and a
    // line separator otherwise. The pieces go into a fresh document, which then replaces
    // the old one, so no layout runs while it grows.
    QTextDocument *doc = newDocument();
    doc->setUndoRedoEnabled(false);
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    int lines = 0;
    bool afterCr = false;
    // Where the line separators go, for the control's index: known here for free.
    std::vector<int> lineSeparators;
    qsizetype base = 0;   // the last piece ended in CR: an LF opening the next belongs to it
    for (QString piece = nextPiece(); !piece.isEmpty(); piece = nextPiece()) {
        char16_t *d = reinterpret_cast<char16_t *>(piece.data());
        const qsizetype size = piece.size();
        qsizetype read = 0, write = 0;
        if (afterCr && d[0] == u'\n')
            read = 1;
        afterCr = false;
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
                    afterCr = true;
            }
            if (++lines % linesPerParagraph == 0) {
                d[write++] = u'\n';
            } else {
                lineSeparators.push_back(int(base + write));
                d[write++] = char16_t(0x2028);
            }
            read = at + 1;
        }
        piece.truncate(write);
        base += write;
        cursor.insertText(piece);
    }
    cursor.endEditBlock();
    doc->setUndoRedoEnabled(true);
    adoptDocument(doc, &lineSeparators);
}

QTextDocument *RichTextControl::newDocument() const
{
    const QTextDocument *old = document();
    auto *doc = new QTextDocument(const_cast<RichTextControl *>(this));
    doc->setDefaultFont(old->defaultFont());
    doc->setDocumentMargin(old->documentMargin());
    doc->setDefaultTextOption(old->defaultTextOption());
    doc->setIndentWidth(old->indentWidth());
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
    adoptDocument(doc);
    return true;
}

RichTextControl::FileResult RichTextControl::SaveFile(const QString &fileName, int fileType) const
{
    FileResult result;
    if (fileType != 0) {
        result.number = int(QFileDevice::UnspecifiedError);
        result.text = QStringLiteral("Only RTF files (type 0) can be written.");
        return result;
    }
    if (!confirmUnkeptParts()) {
        result.number = platform::CommonDialog::CancelErrorNumber;
        result.text = QStringLiteral("The save was cancelled; nothing was written.");
        return result;
    }
    // Streamed into the file, which replaces the old one only once all of it is on disk.
    const platform::FileStatus status = platform::writeFileSafely(
        fileName, [this](QIODevice *device) { return rtf::writeRtf(document(), device); });
    result.number = status.number;
    result.text = status.text;
    // The file on disk now holds what the document holds: nothing more to warn about.
    if (status.number == 0)
        document()->setProperty(rtf::UnkeptProperty, QStringList());
    return result;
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
