// Reading and writing the control's document as RTF files.
#include "components/RichTextControl.h"

#include "components/rtf/Rtf.h"
#include "platform/CommonDialog.h"
#include "platform/Modal.h"
#include "platform/SafeFile.h"

#include <QFile>
#include <QTextDocument>

bool RichTextControl::LoadFile(const QString &fileName)
{
    // Only regular files: a FIFO or a device would block or never end.
    const platform::FileContents contents = platform::readRegularFile(fileName, qint64(1) << 40);
    return contents.ok() && loadRtf(contents.bytes);
}

void RichTextControl::setTextInGroups(const QString &text, int linesPerParagraph)
{
    QString grouped;
    grouped.reserve(text.size());
    int lines = 0;
    const QChar *p = text.constData();
    const QChar *end = p + text.size();
    for (; p < end; ++p) {
        const char16_t c = p->unicode();
        if (c != u'\r' && c != u'\n' && c != 0x2028 && c != 0x2029) {
            grouped += *p;
            continue;
        }
        if (c == u'\r' && p + 1 < end && p[1] == u'\n')
            ++p;
        grouped += (++lines % linesPerParagraph == 0) ? QChar(u'\n') : QChar(0x2028);
    }
    SilentChange silent(this);
    setPlainText(grouped);
}

bool RichTextControl::loadRtf(const QByteArray &bytes)
{
    if (!rtf::isRtf(bytes))
        return false;
    // Read into a document of its own and swap it in: the layout then starts afresh and
    // lazily, instead of laying out the whole file inside the reader's edit.
    QTextDocument *old = document();
    auto *doc = new QTextDocument(this);
    doc->setDefaultFont(old->defaultFont());
    doc->setDocumentMargin(old->documentMargin());
    doc->setDefaultTextOption(old->defaultTextOption());
    doc->setIndentWidth(old->indentWidth());
    if (!rtf::readRtf(bytes, doc).isRtf) {
        delete doc;
        return false;
    }
    // The control's first document belongs to Qt, which deletes it when it is replaced;
    // later ones are ours.
    const bool ours = old->parent() == this;
    SilentChange silent(this);
    setDocument(doc);
    if (ours)
        delete old;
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
