// The caret in a paragraph that the document's layout lays out in pieces. Qt's text edit
// asks the block's own QTextLayout where the caret is and where a move by line goes; that
// layout holds no lines for such a paragraph, so those answers come from the document's
// layout here.
#include "components/RichTextControl.h"
#include "components/LazyDocumentLayout.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

LazyDocumentLayout *lazyLayoutOf(const QTextDocument *document)
{
    return qobject_cast<LazyDocumentLayout *>(document->documentLayout());
}

QObject *textControlOf(QObject *edit)
{
    for (QObject *child : edit->children())
        if (child->inherits("QWidgetTextControl"))
            return child;
    return nullptr;
}

} // namespace

void RichTextControl::hookLongParagraphs()
{
    QObject *control = textControlOf(this);
    if (!control)
        return;
    // The request to show the caret goes through revealRequested, which passes it on.
    if (QObject::disconnect(control, SIGNAL(visibilityRequest(QRectF)), this, SLOT(_q_ensureVisible(QRectF))))
        connect(control, SIGNAL(visibilityRequest(QRectF)), this, SLOT(revealRequested(QRectF)));
    connect(control, SIGNAL(updateRequest(QRectF)), this, SLOT(repaintRequested()));
}

bool RichTextControl::caretInPieces() const
{
    const LazyDocumentLayout *lazy = lazyLayoutOf(document());
    return lazy && lazy->inPieces(textCursor().block());
}

void RichTextControl::revealRequested(const QRectF &rect)
{
    QRectF shown = rect;
    // The text edit's caret rectangle in a paragraph without lines is a stub at the
    // paragraph's top left (10 pixels high); anything else (a point the mouse drags to)
    // is meant as it is.
    if (caretInPieces() && rect.height() == 10) {
        const LazyDocumentLayout *lazy = lazyLayoutOf(document());
        shown = lazy->caretRect(textCursor().position(), 1).adjusted(-5, 0, 5, 0);
    }
    // A jump far away (Ctrl+End, a match found) lands among paragraphs whose heights are
    // estimates. The view would be painted from the caret's place upwards, laying those out,
    // and the caret would move down by what they differ and out of the view: the paragraphs
    // a view's height above it are laid out first, and the caret's place follows them.
    if (const LazyDocumentLayout *lazy = lazyLayoutOf(document())) {
        const QTextBlock caret = textCursor().block();
        const qreal before = lazy->blockBoundingRect(caret).top();
        const qreal reach = viewport()->height() / m_scale;
        QTextBlock b = caret.previous();
        while (b.isValid() && lazy->blockBoundingRect(caret).top() - lazy->blockBoundingRect(b).top() < reach)
            b = b.previous();
        shown.translate(0, lazy->blockBoundingRect(caret).top() - before);
    }
    if (m_scale != 1.0)
        zoomedVisibilityRequest(shown);
    else
        QMetaObject::invokeMethod(this, "_q_ensureVisible", Qt::DirectConnection, Q_ARG(QRectF, shown));
}

void RichTextControl::repaintRequested()
{
    // The text edit repaints the caret's and the selection's old and new rectangles, which
    // it cannot tell in such a paragraph: the whole view is repainted (only what is shown
    // is drawn).
    if (m_caretInPieces || caretInPieces())
        viewport()->update();
}

bool RichTextControl::moveInLongParagraph(QKeyEvent *e)
{
    LazyDocumentLayout *lazy = lazyLayoutOf(document());
    if (!lazy)
        return false;
    enum class Move {
        NextChar,
        PreviousChar,
        NextWord,
        PreviousWord,
        NextLine,
        PreviousLine,
        LineStart,
        LineEnd,
        NextPage,
        PreviousPage,
        Delete
    };
    struct Binding {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
        Move what;
    };
    static const Binding bindings[] = {
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, Move::NextChar},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, Move::PreviousChar},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, Move::NextWord},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, Move::PreviousWord},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, Move::NextLine},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, Move::PreviousLine},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, Move::LineStart},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, Move::LineEnd},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, Move::NextPage},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, Move::PreviousPage},
        {QKeySequence::Delete, QKeySequence::UnknownKey, Move::Delete},
    };
    const Binding *found = nullptr;
    bool select = false;
    for (const Binding &b : bindings) {
        if (e->matches(b.move) || (b.select != QKeySequence::UnknownKey && e->matches(b.select))) {
            found = &b;
            select = !e->matches(b.move);
            break;
        }
    }
    // Without keyboard selection (read-only) the keys scroll, as Qt's own.
    if (!found || !(textInteractionFlags() & (Qt::TextSelectableByKeyboard | Qt::TextEditable)))
        return false;
    Move what = found->what;
    QTextCursor c = textCursor();
    const QTextBlock block = c.block();
    // A move by line from the paragraph next to one in pieces lands in it.
    bool involved = lazy->inPieces(block);
    if (!involved && what == Move::NextLine)
        involved = lazy->inPieces(block.next());
    if (!involved && what == Move::PreviousLine)
        involved = lazy->inPieces(block.previous());
    if (!involved)
        return false;
    if (what == Move::Delete && (isReadOnly() || c.hasSelection()))
        return false; // Qt's own: nothing, or the selection goes
    if (block.textDirection() == Qt::RightToLeft) {
        // The arrow keys move the other way in a right-to-left paragraph.
        const auto flip = [&](Move a, Move b) { what = what == a ? b : what == b ? a : what; };
        flip(Move::NextChar, Move::PreviousChar);
        flip(Move::NextWord, Move::PreviousWord);
    }

    const int position = c.position();
    const QTextCursor::MoveMode mode = select ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
    const QRectF caret = lazy->caretRect(position);
    // The column kept across moves by line is Qt's: from the left of the paragraph's text.
    // The cursor keeps it in whole pixels; the exact one is kept here while the caret
    // stays where the last move by line put it.
    const auto left = [&](int at) { return lazy->blockBoundingRect(document()->findBlock(at)).left(); };
    qreal x = caret.left() - left(position);
    if (position == m_columnAt && c.verticalMovementX() == int(m_column))
        x = m_column;
    else if (c.verticalMovementX() >= 0)
        x = c.verticalMovementX();
    const auto hitAt = [&](qreal y) {
        const int inLine = lazy->hitTest(QPointF(0, y), Qt::FuzzyHit);
        return inLine < 0 ? inLine : lazy->hitTest(QPointF(x + left(inLine), y), Qt::FuzzyHit);
    };
    const qreal bottom = lazy->documentSize().height() - document()->documentMargin();
    int target = position;
    bool keepX = false;
    switch (what) {
    case Move::NextChar:
        target = !select && c.hasSelection() ? c.selectionEnd() : lazy->nextCursorPosition(position, false);
        break;
    case Move::PreviousChar:
        target = !select && c.hasSelection() ? c.selectionStart() : lazy->previousCursorPosition(position, false);
        break;
    case Move::NextWord: target = lazy->nextCursorPosition(position, true); break;
    case Move::PreviousWord: target = lazy->previousCursorPosition(position, true); break;
    case Move::NextLine:
    case Move::PreviousLine: {
        // The first and the last line go nowhere, as Qt's own.
        const qreal y = what == Move::NextLine ? caret.bottom() + 0.5 : caret.top() - 0.5;
        if (y <= document()->documentMargin() || y >= bottom)
            return true;
        target = hitAt(y);
        keepX = true;
        break;
    }
    case Move::LineStart: target = lazy->lineAt(position).first; break;
    case Move::LineEnd: {
        const auto [start, length] = lazy->lineAt(position);
        target = start + length;
        // A wrapped line ends before the space it broke at, as in Qt's own.
        if (target < block.position() + block.length() - 1 && target > start
            && document()->characterAt(target - 1).isSpace())
            --target;
        break;
    }
    case Move::NextPage:
    case Move::PreviousPage: {
        const int page = viewport()->height();
        const qreal y = std::clamp<qreal>(
            caret.center().y() + (what == Move::NextPage ? page : -page), document()->documentMargin(), bottom - 1);
        target = hitAt(y);
        QScrollBar *bar = verticalScrollBar();
        bar->setValue(bar->value() + (what == Move::NextPage ? page : -page));
        keepX = true;
        break;
    }
    case Move::Delete: {
        // As the Delete key: the next character goes, removed from its end so that
        // successive deletions join into one step of the undo history, as they do today.
        const int next = lazy->nextCursorPosition(position, false);
        if (next == position)
            return true;
        c.setPosition(next);
        while (c.position() > position)
            c.deletePreviousChar();
        setTextCursor(c);
        return true;
    }
    }
    if (target < 0)
        return true;
    c.setPosition(target, mode);
    if (keepX) {
        c.setVerticalMovementX(int(x));
        m_column = x;
        m_columnAt = target;
    }
    setTextCursor(c);
    // A selection made with the keys becomes the primary selection, as Qt's own does.
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (select && c.hasSelection() && clipboard->supportsSelection())
        clipboard->setMimeData(createMimeDataFromSelection(), QClipboard::Selection);
    return true;
}
