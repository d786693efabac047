// What the control hands to the clipboard and to the X primary selection.
#include "components/RichTextControl.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

namespace {

const QString PlainFormat = QStringLiteral("text/plain");
const QString HtmlFormat = QStringLiteral("text/html");
const QString RtfFormat = QStringLiteral("text/rtf");
const QString RtfApplicationFormat = QStringLiteral("application/rtf");

} // namespace

// The selection's text, worked out only when someone asks for it. Qt offers the primary
// selection anew at every change of a selection: copying a whole big selection each time
// (into a QTextDocumentFragment) made every Shift+key over a big text slow, while hardly
// anyone reads it. The range stays valid as long as the document is unchanged; the control
// withdraws the offer at the first change, and takes its text at once when the data becomes
// the clipboard's (a copy must keep what was copied whatever happens to the document).
class RichTextControl::SelectionMimeData : public QMimeData {
public:
    SelectionMimeData(const RichTextControl *control, int from, int to)
        : m_control(control), m_document(control->document()), m_from(from), m_to(to)
    { }

    QStringList formats() const override
    {
        if (!m_taken && !live())
            return {};
        return {PlainFormat, RtfFormat, RtfApplicationFormat, HtmlFormat};
    }

    bool hasFormat(const QString &mimeType) const override { return formats().contains(mimeType); }

    // Copies the text now: the data no longer depends on the document.
    void take()
    {
        if (m_taken)
            return;
        if (live()) {
            m_text = m_control->textBetween(m_from, m_to, u"\n");
            m_html = fragment().toHtml();
            m_rtf = m_control->rtfBetween(m_from, m_to);
        }
        m_taken = true;
        m_control = nullptr;
    }

    // The document changed: what the range pointed at is gone.
    void withdraw() { m_control = nullptr; }
    // Where the range ends: a change after it leaves it as it was.
    int end() const { return m_to; }
    bool pending() const { return !m_taken && live(); }

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override
    {
        if (mimeType == RtfFormat || mimeType == RtfApplicationFormat) {
            if (m_taken)
                return m_rtf;
            return live() ? QVariant(m_control->rtfBetween(m_from, m_to)) : QVariant();
        }
        const bool plain = mimeType == PlainFormat;
        if (!plain && mimeType != HtmlFormat)
            return QMimeData::retrieveData(mimeType, type);
        if (m_taken)
            return plain ? m_text : m_html;
        if (!live())
            return QVariant();
        return plain ? m_control->textBetween(m_from, m_to, u"\n") : fragment().toHtml();
    }

private:
    bool live() const { return m_control && m_document && m_control->document() == m_document; }

    QTextDocumentFragment fragment() const
    {
        QTextCursor c(m_document.data());
        c.setPosition(m_from);
        c.setPosition(m_to, QTextCursor::KeepAnchor);
        return QTextDocumentFragment(c);
    }

    QPointer<const RichTextControl> m_control;
    QPointer<QTextDocument> m_document;
    const int m_from;
    const int m_to;
    bool m_taken = false;
    QString m_text;
    QString m_html;
    QByteArray m_rtf;
};

QMimeData *RichTextControl::createMimeDataFromSelection() const
{
    // A drag reads its data after the source text may have been moved away: it carries
    // what Copy puts on the clipboard, taken now.
    if (QGuiApplication::mouseButtons() != Qt::NoButton)
        return selectionMimeData();
    const QTextCursor c = textCursor();
    auto *data = new SelectionMimeData(this, c.selectionStart(), c.selectionEnd());
    auto *self = const_cast<RichTextControl *>(this);
    self->m_offeredSelection = data;
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!m_clipboardWatched) {
        self->m_clipboardWatched = true;
        connect(clipboard, &QClipboard::changed, self, [self](QClipboard::Mode mode) {
            // Copied to the clipboard (not offered as the primary selection): keep the text.
            if (self->m_offeredSelection && mode != QClipboard::Selection
                && QGuiApplication::clipboard()->mimeData(mode) == self->m_offeredSelection.data())
                self->m_offeredSelection->take();
        });
    }
    return data;
}

void RichTextControl::withdrawOfferedSelection(int changedFrom)
{
    SelectionMimeData *data = m_offeredSelection.data();
    if (!data || !data->pending() || changedFrom > data->end())
        return;
    data->withdraw();
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (clipboard->mimeData(QClipboard::Selection) == data)
        clipboard->clear(QClipboard::Selection);
}

void RichTextControl::insertFromMimeData(const QMimeData *source)
{
    if (source && source->hasText())
        prepareForText(source->text());
    QTextEdit::insertFromMimeData(source);
}
