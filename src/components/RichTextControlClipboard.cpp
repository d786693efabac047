// The control's clipboard and drag data: plain text, and the pictures the text holds.
//
// A picture is one U+FFFC in the text; its image (and, for a picture read from RTF, the
// file's own bytes) are resources of the document it lives in. The plain text alone would
// paste a bare U+FFFC that shows nothing in another window, so the data carries each
// picture's format and resources besides the text, and a paste gives them to the pasting
// document under names of its own.
#include "components/RichTextControl.h"
#include "components/rtf/Rtf.h"

#include <QBuffer>
#include <QDataStream>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

namespace {

const QString PicturesMime = QStringLiteral("application/x-quillane-pictures");
constexpr quint32 PicturesVersion = 1;

struct Picture {
    QTextFormat format;
    QVariant shown;   // the image resource: QByteArray, QImage or QPixmap
    QVariant bytes;   // the file's bytes as read from RTF, or invalid
};

QVariant pictureDataOf(const QTextDocument *doc, const QString &name)
{
    if (!name.startsWith(QLatin1String("rtfpict:")))
        return QVariant();
    return doc->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("rtfpict-data:") + name.mid(8)));
}

// The pictures between two document positions, in the order of their characters.
QList<Picture> picturesIn(const QTextDocument *doc, int from, int to)
{
    QList<Picture> out;
    for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() < to; b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.isValid() || !f.charFormat().isImageFormat())
                continue;
            const int start = std::max(from, f.position());
            const int end = std::min(to, f.position() + f.length());
            if (start >= end)
                continue;
            const QTextImageFormat format = f.charFormat().toImageFormat();
            const QString name = format.name();
            const Picture p{format, doc->resource(QTextDocument::ImageResource, QUrl(name)), pictureDataOf(doc, name)};
            const QString text = f.text();
            for (int i = start; i < end; ++i) {
                if (text.at(i - f.position()) == QChar::ObjectReplacementCharacter)
                    out.append(p);
            }
        }
    }
    return out;
}

// The pictures of data, when they belong to its text (one for each U+FFFC of it).
QList<Picture> picturesOf(const QMimeData *data, const QString &text)
{
    if (!data || !data->hasFormat(PicturesMime))
        return {};
    QByteArray bytes = data->data(PicturesMime);
    QDataStream in(&bytes, QIODevice::ReadOnly);
    quint32 version = 0;
    QString ownText;
    qint32 count = 0;
    in >> version >> ownText >> count;
    if (in.status() != QDataStream::Ok || version != PicturesVersion || ownText != text || count <= 0
        || count != text.count(QChar::ObjectReplacementCharacter))
        return {};
    QList<Picture> out;
    for (qint32 i = 0; i < count; ++i) {
        Picture p;
        in >> p.format >> p.shown >> p.bytes;
        if (in.status() != QDataStream::Ok || !p.format.isImageFormat())
            return {};
        out.append(p);
    }
    return out;
}

// A picture name no resource of doc has yet.
QString freshPictureName(const QTextDocument *doc)
{
    static quint64 counter = 0;
    for (;;) {
        const QString suffix = QStringLiteral("c%1").arg(++counter);
        if (!doc->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("rtfpict:") + suffix)).isValid()
            && !doc->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("rtfpict-data:") + suffix)).isValid())
            return QStringLiteral("rtfpict:") + suffix;
    }
}

} // namespace

QMimeData *RichTextControl::selectionMimeData() const
{
    auto *data = new QMimeData;
    const QString text = selectedText(u"\n");
    data->setText(text);
    int s, e;
    documentRange(&s, &e);
    if (!text.contains(QChar::ObjectReplacementCharacter))
        return data;
    const QList<Picture> pictures = picturesIn(document(), s, e);
    if (pictures.isEmpty() || pictures.size() != text.count(QChar::ObjectReplacementCharacter))
        return data;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << PicturesVersion << text << qint32(pictures.size());
    for (const Picture &p : pictures)
        out << p.format << p.shown << p.bytes;
    data->setData(PicturesMime, bytes);
    return data;
}

void RichTextControl::pasteMimeData(const QMimeData *data)
{
    // No text reads as the empty text, which removes the selection.
    const QString text = data && data->hasText() ? data->text() : QString();
    const QList<Picture> pictures = picturesOf(data, text);
    if (pictures.isEmpty()) {
        setSelText(text);
        return;
    }
    QTextDocument *doc = document();
    QTextCursor edit = textCursor();
    edit.beginEditBlock(); // the text and its pictures are one step to undo
    const int from = edit.selectionStart();
    setSelText(text);
    const int to = textCursor().position();
    qsizetype next = 0;
    for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() < to && next < pictures.size();
         b = b.next()) {
        const QString blockText = b.text();
        for (qsizetype i = blockText.indexOf(QChar::ObjectReplacementCharacter, std::max(0, from - b.position()));
             i >= 0 && b.position() + i < to && next < pictures.size();
             i = blockText.indexOf(QChar::ObjectReplacementCharacter, i + 1)) {
            const Picture &p = pictures.at(next++);
            const QString name = freshPictureName(doc);
            doc->addResource(QTextDocument::ImageResource, QUrl(name), p.shown);
            if (p.bytes.isValid())
                doc->addResource(QTextDocument::ImageResource,
                                 QUrl(QStringLiteral("rtfpict-data:") + name.mid(8)), p.bytes);
            QTextImageFormat format = p.format.toImageFormat();
            format.setName(name);
            format.clearProperty(rtf::RawBefore); // kept groups stay where they were read
            QTextCursor c(doc);
            c.setPosition(b.position() + int(i));
            c.setPosition(b.position() + int(i) + 1, QTextCursor::KeepAnchor);
            c.setCharFormat(format);
        }
    }
    edit.endEditBlock();
}

QMimeData *RichTextControl::createMimeDataFromSelection() const
{
    return selectionMimeData();
}

void RichTextControl::insertFromMimeData(const QMimeData *source)
{
    pasteMimeData(source);
}
