#include "components/RichTextControl.h"
#include "components/ParagraphCodes.h"

#include "components/LazyDocumentLayout.h"
#include "components/rtf/Rtf.h"
#include "platform/KeyboardState.h"
#include "platform/Parallel.h"
#include "platform/Screen.h"

#include "platform/Twips.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

using richtext::alignmentCode;
using richtext::hasBullet;

constexpr QChar LineSeparator(0x2028);
// Documents longer than this (in characters) are laid out only where they are shown.
constexpr int LazyLayoutCharacters = 1 << 20;
// So are documents that hold a paragraph longer than this.
constexpr int LongParagraphCharacters = 1 << 15;
// And documents with tables of more paragraphs than this, however short: on every edit Qt's
// layout walks the frames of all of them, which takes longer than a frame.
constexpr int LazyLayoutTableBlocks = 1 << 14;
// And documents with tables longer than this: Qt's layout lays such a document out whole at
// its first paint, and the flow after an edit again (some 2.5 ms per thousand characters of
// a word processor's tables), where the lazy layout takes the tables shown.
constexpr int TabledLazyLayoutCharacters = 1 << 15;

// CR LF, lone CR and lone LF all become LF, which the cursor turns into a paragraph break.
QString normalisedBreaks(const QString &text)
{
    QString out = text;
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

QString familyOf(const QTextCharFormat &format, const QTextDocument *document)
{
    QString name = format.fontFamilies().toStringList().value(0);
    if (name.isEmpty())
        name = document->defaultFont().family();
    return platform::Screen::familyName(name);
}

double sizeOf(const QTextCharFormat &format, const QTextDocument *document)
{
    const double size = format.fontPointSize();
    return size > 0 ? size : document->defaultFont().pointSizeF();
}

} // namespace

RichTextControl::RichTextControl(QWidget *parent) : QTextEdit(parent)
{
    // The clipboard moves plain text: pasted text takes the formatting at the caret.
    setAcceptRichText(false);
    connect(this, &QTextEdit::cursorPositionChanged, this, &RichTextControl::onCursorPositionChanged);
    connect(this, &QTextEdit::selectionChanged, this, &RichTextControl::onSelectionChanged);
    attachDocument(document());
    initZoom();
    hookLongParagraphs();

    // Insert and overwrite follow the application's one insert state, which the Insert key
    // flips wherever the focus is.
    platform::KeyboardState &keys = *platform::KeyboardState::instance();
    setOverwriteMode(keys.overwrite());
    connect(&keys, &platform::KeyboardState::changed, this, [this] {
        const bool overwrite = platform::KeyboardState::instance()->overwrite();
        if (overwrite != overwriteMode()) {
            setOverwriteMode(overwrite);
            emit overwriteModeChanged(overwrite);
        }
    });
}

RichTextControl::~RichTextControl()
{
    controlGoing();
    withdrawOfferedSelection();
}

void RichTextControl::setDocument(QTextDocument *document) { installDocument(document, nullptr); }

void RichTextControl::installDocument(QTextDocument *document, std::vector<int> *separators)
{
    abandonSave(); // a save reading the old document stops before that goes
    // Giving a document a layout reports its whole text as changed; nothing changed.
    m_installing = true;
    attachDocument(document);
    if (separators) {
        m_lineSeparators = std::move(*separators);
        m_separatorsValid = true;
    }
    // A big document of paragraphs gets the layout that lays out only what is shown, before
    // the widget first asks for a layout; it counts line separators with the index above
    // instead of reading the text again. So does one with a numbered list kept in pieces:
    // that layout numbers on across them, Qt's starts each piece at 1.
    if (document && takesLazyLayout(document))
        useLazyLayout(document);
    QTextEdit::setDocument(document);
    m_installing = false;
    // A fresh caret at the start: it reports the format of the first character rather than
    // the one the widget's old caret carried; a new text is a new selection to follow.
    setTextCursor(QTextCursor(this->document()));
    emitSelChange();
    if (m_attached != this->document())
        attachDocument(this->document()); // no document given: the widget made its own
    if (auto *lazy = qobject_cast<LazyDocumentLayout *>(this->document()->documentLayout()))
        connect(lazy, &LazyDocumentLayout::heightChanged, this, &RichTextControl::onEstimateCorrected,
            Qt::UniqueConnection);
    fitHangingFirstLines();
    if (m_targetWidthTwips > 0 || m_scale != 1.0)
        applyLineWidth();
    applyZoomedScrollRanges();
    scheduleSpelling();
}

// How far the paragraph's first line starts left of the text column (0: not at all).
qreal RichTextControl::overhang(const QTextBlock &block)
{
    const QTextBlockFormat bf = block.blockFormat();
    const qreal step = block.document()->indentWidth();
    qreal start = bf.leftMargin() + bf.indent() * step + bf.textIndent();
    if (const QTextList *list = block.textList())
        start += list->format().indent() * step;
    return std::max<qreal>(0, -start);
}

// A first line indented further left than its paragraph's left margin (a hanging first line
// at margin 0) would be cut off at the window's edge. The root frame's left margin is widened
// by the most any first line overhangs, so the text starts left of the column but inside the
// window. The margin belongs to the view: no file format writes the root frame's margins, the
// printed copy sets its own, and the change joins the edit that caused it in the undo history
// (a document just read gets it outside the history and stays unmodified).
void RichTextControl::fitHangingFirstLines()
{
    m_hangQueued = false;
    QTextDocument *doc = document();
    qreal most = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        most = std::max(most, overhang(b));
    QTextFrame *root = doc->rootFrame();
    QTextFrameFormat ff = root->frameFormat();
    const qreal want = doc->documentMargin() + std::ceil(most);
    if (ff.leftMargin() == want)
        return;
    ff.setLeftMargin(want);
    if (!doc->isUndoRedoEnabled() || (doc->availableUndoSteps() == 0 && doc->availableRedoSteps() == 0)) {
        const bool modified = doc->isModified();
        const bool undo = doc->isUndoRedoEnabled();
        doc->setUndoRedoEnabled(false);
        root->setFrameFormat(ff);
        doc->setUndoRedoEnabled(undo);
        doc->setModified(modified);
    } else {
        QTextCursor cursor(doc);
        cursor.joinPreviousEditBlock();
        root->setFrameFormat(ff);
        cursor.endEditBlock();
    }
}

bool RichTextControl::useLazyLayout(QTextDocument *document)
{
    if (qobject_cast<LazyDocumentLayout *>(document->documentLayout()))
        return true;
    if (!LazyDocumentLayout::suits(document))
        return false;
    document->setDocumentLayout(new LazyDocumentLayout(
        document, [this](int from, int to) { return int(separatorsBefore(to) - separatorsBefore(from)); }));
    return true;
}

bool RichTextControl::takesLazyLayout(const QTextDocument *document)
{
    const int characters = document->characterCount();
    const bool tables = !document->rootFrame()->childFrames().isEmpty();
    return characters > LazyLayoutCharacters || document->property(rtf::LongListsProperty).toBool()
        || (tables && (characters > TabledLazyLayoutCharacters || document->blockCount() > LazyLayoutTableBlocks))
        || hasLongParagraph(document);
}

bool RichTextControl::hasLongParagraph(const QTextDocument *document)
{
    // No paragraph can be long in a short document; a long one has few enough to walk.
    if (document->characterCount() <= LongParagraphCharacters)
        return false;
    for (QTextBlock b = document->begin(); b.isValid(); b = b.next())
        if (b.length() > LongParagraphCharacters)
            return true;
    return false;
}

bool RichTextControl::hasLongLine(QStringView text)
{
    if (text.size() <= LongParagraphCharacters)
        return false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\n' || c == u'\r' || c == 0x2029) {
            if (i - start > LongParagraphCharacters)
                return true;
            start = i + 1;
        }
    }
    return text.size() - start > LongParagraphCharacters;
}

void RichTextControl::prepareForText(QStringView text)
{
    // Qt's own layout costs the square of a paragraph's length when it has no place to
    // break, and on every edit moves every paragraph after it: before a long paragraph or a
    // long text arrives, the document takes the layout that breaks it and lays out only
    // what is shown (as a document that long gets when it is installed).
    if (!qobject_cast<LazyDocumentLayout *>(document()->documentLayout())
        && (text.size() > LazyLayoutCharacters || hasLongLine(text)) && useLazyLayout(document())) {
        connect(static_cast<LazyDocumentLayout *>(document()->documentLayout()), &LazyDocumentLayout::heightChanged,
            this, &RichTextControl::onEstimateCorrected, Qt::UniqueConnection);
    }
}

void RichTextControl::attachDocument(QTextDocument *document)
{
    if (m_attached)
        disconnect(m_attached, nullptr, this, nullptr);
    m_attached = document;
    m_separatorsValid = false;
    m_lineSeparators.clear();
    if (m_attached)
        connect(m_attached, &QTextDocument::contentsChange, this, &RichTextControl::onContentsChange);
}

void RichTextControl::onEstimateCorrected(qreal top, qreal delta)
{
    // A paragraph that starts above the view turned out taller or shorter than estimated:
    // move the view with it, so that what is shown stays where it is.
    // The layout's measures; the scroll bar counts zoomed pixels.
    QScrollBar *bar = verticalScrollBar();
    if (top * m_scale >= bar->value())
        return;
    if (!m_painting) {
        bar->setValue(bar->value() + qRound(delta * m_scale));
        return;
    }
    // Not from inside a paint: once it is over, unless the view has moved since.
    m_pendingScroll += delta * m_scale;
    if (m_scrollQueued)
        return;
    m_scrollQueued = true;
    const int from = bar->value();
    QTimer::singleShot(0, this, [this, from] {
        m_scrollQueued = false;
        const int step = qRound(m_pendingScroll);
        m_pendingScroll = 0;
        QScrollBar *bar = verticalScrollBar();
        if (step != 0 && bar->value() == from)
            bar->setValue(from + step);
    });
}

// ---- line separator index -------------------------------------------------------------

void RichTextControl::ensureSeparatorIndex() const
{
    if (m_separatorsValid)
        return;
    m_lineSeparators.clear();
    // The attached document: while a document is being installed it is not yet the widget's.
    const QTextDocument *doc = m_attached ? m_attached.data() : document();
    // Finding a paragraph's text costs a search of the document's pieces, so a document of
    // many paragraphs is read by several threads, each its own run of paragraphs; they only
    // read the document.
    constexpr int ParagraphsPerThread = 16384;
    const int blocks = doc->blockCount();
    const int parts = platform::threadsFor(blocks, ParagraphsPerThread);
    std::vector<std::vector<int>> found(static_cast<size_t>(parts));
    platform::runInParallel(parts, [&](int part) {
        const QTextBlock end = doc->findBlockByNumber(int(qint64(blocks) * (part + 1) / parts));
        for (QTextBlock b = doc->findBlockByNumber(int(qint64(blocks) * part / parts)); b.isValid() && b != end;
             b = b.next()) {
            const QString text = b.text();
            for (qsizetype i = text.indexOf(LineSeparator); i >= 0; i = text.indexOf(LineSeparator, i + 1))
                found[size_t(part)].push_back(b.position() + int(i));
        }
    });
    for (const std::vector<int> &part : found)
        m_lineSeparators.insert(m_lineSeparators.end(), part.begin(), part.end());
    m_separatorsValid = true;
}

void RichTextControl::onContentsChange(int from, int removed, int added)
{
    withdrawOfferedSelection(from);
    if (m_installing)
        return;
    if (!m_hangQueued) {
        // Only a document whose first lines overhang, or an edit that made one, is scanned
        // again (once the edit is over, so the margin joins it).
        bool scan = document()->rootFrame()->frameFormat().leftMargin() != document()->documentMargin();
        const int end = from + std::max(added, 0);
        for (QTextBlock b = document()->findBlock(from); !scan && b.isValid() && b.position() <= end; b = b.next())
            scan = overhang(b) > 0;
        if (scan) {
            m_hangQueued = true;
            QTimer::singleShot(0, this, &RichTextControl::fitHangingFirstLines);
        }
    }
    if (m_separatorsValid) {
        // Drop the entries of the replaced range, shift those behind it, then scan the new
        // range: the cost is the size of the change plus the number of separators.
        auto &v = m_lineSeparators;
        auto first = std::lower_bound(v.begin(), v.end(), from);
        auto last = std::lower_bound(first, v.end(), from + removed);
        first = v.erase(first, last);
        const int delta = added - removed;
        for (auto it = first; it != v.end(); ++it)
            *it += delta;

        std::vector<int> found;
        const QTextDocument *doc = document();
        const int end = std::min(from + added, doc->characterCount());
        if (end - from <= 4096) {
            // A small change character by character: its paragraph may be far longer.
            for (int i = std::max(from, 0); i < end; ++i)
                if (doc->characterAt(i) == LineSeparator)
                    found.push_back(i);
        }
        for (QTextBlock b = doc->findBlock(from); end - from > 4096 && b.isValid() && b.position() < end;
             b = b.next()) {
            const QString text = b.text();
            const int lo = std::max(from - b.position(), 0);
            const int hi = std::min(end - b.position(), int(text.size()));
            for (int i = lo; i < hi; ++i)
                if (text.at(i) == LineSeparator)
                    found.push_back(b.position() + i);
        }
        v.insert(first, found.begin(), found.end());
    }
    m_contentsChangedSinceSelChange = true;
    ++m_contentsRevision;
    spellingContentsChanged(from, removed, added);
    if (m_silent == 0)
        emit userChangedContents();
}

qsizetype RichTextControl::separatorsBefore(int documentPosition) const
{
    ensureSeparatorIndex();
    return std::lower_bound(m_lineSeparators.begin(), m_lineSeparators.end(), documentPosition)
        - m_lineSeparators.begin();
}

// ---- position mapping -----------------------------------------------------------------

// Each paragraph break before a position is one character in the document and two in
// Text(), and so is each U+2028: text position = document position + block number +
// line separators before it. findBlock and blockNumber are logarithmic in the document's
// size, the separator count a binary search in the index above.
qsizetype RichTextControl::textPositionFromDocument(int documentPosition) const
{
    const QTextDocument *doc = document();
    const int d = std::clamp(documentPosition, 0, doc->characterCount() - 1);
    return qsizetype(d) + doc->findBlock(d).blockNumber() + separatorsBefore(d);
}

int RichTextControl::documentPositionFromText(qsizetype textPosition, bool *insideBreak) const
{
    if (insideBreak)
        *insideBreak = false;
    const int last = document()->characterCount() - 1;
    if (textPosition <= 0)
        return 0;
    // The mapping is strictly increasing: find the last document position at or before.
    int lo = 0;
    int hi = int(std::min<qsizetype>(textPosition, last));
    while (lo < hi) {
        const int mid = lo + (hi - lo + 1) / 2;
        if (textPositionFromDocument(mid) <= textPosition)
            lo = mid;
        else
            hi = mid - 1;
    }
    if (insideBreak && lo < last && textPositionFromDocument(lo) < textPosition)
        *insideBreak = true;
    return lo;
}

qsizetype RichTextControl::TextLength() const
{
    finishLoading(); // the length of all of it
    const QTextDocument *doc = document();
    ensureSeparatorIndex();
    return qsizetype(doc->characterCount() - 1) + (doc->blockCount() - 1) + qsizetype(m_lineSeparators.size());
}

// ---- text and selection ---------------------------------------------------------------

void RichTextControl::forEachTextSpan(const std::function<bool(QStringView)> &visit) const
{
    finishLoading();
    forEachTextSpan(0, document()->characterCount() - 1, visit);
}

void RichTextControl::forEachTextSpan(int from, int to, const std::function<bool(QStringView)> &visit) const
{
    forEachTextSpan(from, to, u"\r\n", visit);
}

void RichTextControl::forEachTextSpan(
    int from, int to, QStringView crlf, const std::function<bool(QStringView)> &visit) const
{
    const QTextDocument *doc = document();
    for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() <= to; b = b.next()) {
        const int start = b.position();
        // The break that ends the previous paragraph lies at start - 1.
        if (start > from && !visit(crlf))
            return;
        const int lo = std::max(from - start, 0);
        const int hi = std::min(to - start, b.length() - 1);
        if (hi > lo) {
            const QString text = b.text();
            QStringView rest = QStringView(text).sliced(lo, hi - lo);
            for (qsizetype i = rest.indexOf(LineSeparator); i >= 0; i = rest.indexOf(LineSeparator)) {
                if ((i > 0 && !visit(rest.first(i))) || !visit(crlf))
                    return;
                rest = rest.sliced(i + 1);
            }
            if (!rest.isEmpty() && !visit(rest))
                return;
        }
        if (start + b.length() > to)
            return;
    }
}

std::vector<int> RichTextControl::partBoundaries(int from, int to, int parts) const
{
    const QTextDocument *doc = document();
    parts = std::max(parts, 1);
    std::vector<int> bounds{from};
    for (int i = 1; i < parts; ++i) {
        int at = int(from + qint64(to - from) * i / parts);
        if (at > bounds.back() && at < to && QChar::isLowSurrogate(doc->characterAt(at).unicode())
            && QChar::isHighSurrogate(doc->characterAt(at - 1).unicode()))
            ++at;
        if (at > bounds.back() && at < to)
            bounds.push_back(at);
    }
    bounds.push_back(std::max(to, from));
    return bounds;
}

qsizetype RichTextControl::lengthBetween(int from, int to, qsizetype lineBreakSize) const
{
    // Every paragraph break and line separator in the range becomes a line break.
    const QTextDocument *doc = document();
    const qsizetype breaks = (doc->findBlock(to).blockNumber() - doc->findBlock(from).blockNumber())
        + (separatorsBefore(to) - separatorsBefore(from));
    return qsizetype(to - from) + breaks * (lineBreakSize - 1);
}

QString RichTextControl::textBetween(int from, int to, QStringView lineBreak) const
{
    // Big texts are filled by several threads at once, each its own range of the result:
    // the cost of such a copy is mostly the fresh memory it fills, which several threads
    // take in much faster than one.
    constexpr int ParallelCharacters = 1 << 22;
    constexpr int CharactersPerThread = 1 << 21;
    to = std::max(to, from);
    const qsizetype length = lengthBetween(from, to, lineBreak.size());
    const int threads = to - from < ParallelCharacters ? 1 : platform::threadsFor(to - from, CharactersPerThread);
    if (threads > 1) {
        const std::vector<int> bounds = partBoundaries(from, to, threads);
        const int parts = int(bounds.size()) - 1;
        std::vector<qsizetype> offsets(size_t(parts) + 1, length);
        for (int i = 0; i < parts; ++i)
            offsets[size_t(i)] = lengthBetween(from, bounds[size_t(i)], lineBreak.size());
        QString out(length, Qt::Uninitialized);
        char16_t *const d = reinterpret_cast<char16_t *>(out.data());
        std::vector<char> fitted(size_t(parts), 0);
        platform::runInParallel(parts, [&](int i) {
            char16_t *at = d + offsets[size_t(i)];
            char16_t *const end = d + offsets[size_t(i) + 1];
            bool fits = true;
            forEachTextSpan(bounds[size_t(i)], bounds[size_t(i) + 1], lineBreak, [&](QStringView span) {
                if (span.size() > end - at)
                    return fits = false;
                std::memcpy(at, span.utf16(), size_t(span.size()) * sizeof(char16_t));
                at += span.size();
                return true;
            });
            fitted[size_t(i)] = fits && at == end;
        });
        // Each range came out as long as counted: the document held nothing the count
        // does not know. Otherwise the walk below gives the text as it is.
        if (std::all_of(fitted.begin(), fitted.end(), [](char f) { return f != 0; }))
            return out;
    }
    QString out;
    out.reserve(length);
    forEachTextSpan(from, to, lineBreak, [&out](QStringView span) {
        out.append(span);
        return true;
    });
    return out;
}

QString RichTextControl::Text() const
{
    finishLoading();
    return textBetween(0, document()->characterCount() - 1, u"\r\n");
}

void RichTextControl::setText(const QString &text)
{
    SilentChange silent(this);
    prepareForText(text);
    setPlainText(normalisedBreaks(text));
}

void RichTextControl::documentRange(int *start, int *end) const
{
    const QTextCursor c = textCursor();
    *start = c.selectionStart();
    *end = c.selectionEnd();
}

qsizetype RichTextControl::SelStart() const { return textPositionFromDocument(textCursor().selectionStart()); }

qsizetype RichTextControl::SelLength() const
{
    int s, e;
    documentRange(&s, &e);
    return textPositionFromDocument(e) - textPositionFromDocument(s);
}

QString RichTextControl::SelText() const { return selectedText(u"\r\n"); }

QString RichTextControl::selectedText(QStringView lineBreak) const
{
    int s, e;
    documentRange(&s, &e);
    return textBetween(s, e, lineBreak);
}

void RichTextControl::selectTextRange(qsizetype start, qsizetype end)
{
    bool inside = false;
    const int s = documentPositionFromText(start, &inside); // inside a break: before it
    int e = s;
    if (end > start) {
        e = documentPositionFromText(end, &inside);
        if (inside)
            ++e; // and after it at the end
    }
    QTextCursor c = textCursor();
    c.setPosition(s);
    c.setPosition(e, QTextCursor::KeepAnchor);
    setTextCursor(c);
}

void RichTextControl::setSelStart(qsizetype start) { selectTextRange(start, start); }

void RichTextControl::setSelLength(qsizetype length)
{
    const qsizetype start = SelStart();
    selectTextRange(start, start + std::max<qsizetype>(length, 0));
}

void RichTextControl::setSelText(const QString &text)
{
    QTextCursor c = textCursor();
    const QString norm = normalisedBreaks(text);
    prepareForText(norm);
    if (norm.isEmpty())
        c.removeSelectedText();
    else
        c.insertText(norm);
    setTextCursor(c);
}

// ---- selection formats ----------------------------------------------------------------

template<typename Visit> void RichTextControl::visitCharFormats(Visit visit) const
{
    const QTextCursor c = textCursor();
    if (!c.hasSelection()) {
        visit(c.charFormat());
        return;
    }
    const QTextDocument *doc = document();
    const int s = c.selectionStart();
    const int e = c.selectionEnd();
    bool any = false;
    for (QTextBlock b = doc->findBlock(s); b.isValid() && b.position() < e; b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.isValid())
                continue;
            const int fs = f.position();
            if (fs + f.length() <= s)
                continue;
            if (fs >= e)
                break;
            any = true;
            if (!visit(f.charFormat()))
                return;
        }
    }
    if (!any) {
        // Only paragraph breaks selected: the format at the start.
        QTextCursor at(const_cast<QTextDocument *>(doc));
        at.setPosition(s);
        visit(at.charFormat());
    }
}

template<typename Visit> void RichTextControl::visitBlocks(Visit visit) const
{
    const QTextCursor c = textCursor();
    const QTextDocument *doc = document();
    const int s = c.selectionStart();
    const int e = c.selectionEnd();
    const QTextBlock last = doc->findBlock(e);
    for (QTextBlock b = doc->findBlock(s); b.isValid(); b = b.next()) {
        // A selection that ends right at the start of a paragraph does not take it in.
        if (b == last && e > s && e == b.position())
            break;
        if (!visit(b))
            break;
        if (b == last)
            break;
    }
}

template<typename T, typename Get> std::optional<T> RichTextControl::uniformCharValue(Get get) const
{
    std::optional<T> value;
    bool mixed = false;
    visitCharFormats([&](const QTextCharFormat &f) {
        const T v = get(f);
        if (!value) {
            value = v;
        } else if (*value != v) {
            mixed = true;
            return false;
        }
        return true;
    });
    return mixed ? std::nullopt : value;
}

void RichTextControl::applyCharFormat(const QTextCharFormat &format) { mergeCurrentCharFormat(format); }

std::optional<QString> RichTextControl::SelFontName() const
{
    const QTextDocument *doc = document();
    return uniformCharValue<QString>([doc](const QTextCharFormat &f) { return familyOf(f, doc); });
}

void RichTextControl::setSelFontName(const QString &name)
{
    if (name.trimmed().isEmpty())
        return;
    QTextCharFormat f;
    f.setFontFamilies(QStringList{name});
    applyCharFormat(f);
}

std::optional<double> RichTextControl::SelFontSize() const
{
    const QTextDocument *doc = document();
    return uniformCharValue<double>([doc](const QTextCharFormat &f) { return sizeOf(f, doc); });
}

void RichTextControl::setSelFontSize(double points)
{
    if (!(points > 0))
        return;
    QTextCharFormat f;
    f.setFontPointSize(points);
    applyCharFormat(f);
}

bool RichTextControl::setSelFontSize(const QString &points)
{
    bool ok = false;
    const double value = points.trimmed().toDouble(&ok);
    if (!ok || !(value > 0))
        return false;
    setSelFontSize(value);
    return true;
}

std::optional<bool> RichTextControl::SelBold() const
{
    return uniformCharValue<bool>([](const QTextCharFormat &f) { return f.fontWeight() >= QFont::Bold; });
}

void RichTextControl::setSelBold(bool on)
{
    QTextCharFormat f;
    f.setFontWeight(on ? QFont::Bold : QFont::Normal);
    applyCharFormat(f);
}

std::optional<bool> RichTextControl::SelItalic() const
{
    return uniformCharValue<bool>([](const QTextCharFormat &f) { return f.fontItalic(); });
}

void RichTextControl::setSelItalic(bool on)
{
    QTextCharFormat f;
    f.setFontItalic(on);
    applyCharFormat(f);
}

std::optional<bool> RichTextControl::SelUnderline() const
{
    return uniformCharValue<bool>([](const QTextCharFormat &f) { return f.fontUnderline(); });
}

void RichTextControl::setSelUnderline(bool on)
{
    QTextCharFormat f;
    f.setFontUnderline(on);
    applyCharFormat(f);
}

std::optional<bool> RichTextControl::SelStrikeThru() const
{
    return uniformCharValue<bool>([](const QTextCharFormat &f) { return f.fontStrikeOut(); });
}

void RichTextControl::setSelStrikeThru(bool on)
{
    QTextCharFormat f;
    f.setFontStrikeOut(on);
    applyCharFormat(f);
}

QColor RichTextControl::colorFromRgbValue(quint32 rgb)
{
    return QColor(int(rgb & 0xff), int((rgb >> 8) & 0xff), int((rgb >> 16) & 0xff));
}

quint32 RichTextControl::rgbValueFromColor(const QColor &color)
{
    return quint32(color.red()) | (quint32(color.green()) << 8) | (quint32(color.blue()) << 16);
}

std::optional<quint32> RichTextControl::SelColor() const
{
    return uniformCharValue<quint32>([](const QTextCharFormat &f) {
        const QBrush b = f.foreground();
        return b.style() == Qt::NoBrush ? quint32(0) : rgbValueFromColor(b.color());
    });
}

void RichTextControl::setSelColor(quint32 rgb)
{
    QTextCharFormat f;
    f.setForeground(QBrush(colorFromRgbValue(rgb)));
    applyCharFormat(f);
}

std::optional<bool> RichTextControl::SelBullet() const
{
    std::optional<bool> value;
    bool mixed = false;
    visitBlocks([&](const QTextBlock &b) {
        const bool v = hasBullet(b);
        if (value && *value != v) {
            mixed = true;
            return false;
        }
        value = v;
        return true;
    });
    return mixed ? std::nullopt : value;
}

void RichTextControl::setSelBullet(bool on)
{
    std::vector<QTextBlock> blocks;
    visitBlocks([&](const QTextBlock &b) {
        blocks.push_back(b);
        return true;
    });
    if (blocks.empty())
        return;
    if (on && SelBullet() == std::optional<bool>(true)
        && std::all_of(blocks.begin(), blocks.end(),
            [&](const QTextBlock &b) { return b.textList() == blocks.front().textList(); }))
        return;

    QTextCursor c(document());
    c.beginEditBlock();
    if (on) {
        QTextListFormat lf;
        lf.setStyle(QTextListFormat::ListDisc);
        lf.setIndent(1);
        c.setPosition(blocks.front().position());
        QTextList *list = c.createList(lf);
        for (size_t i = 1; i < blocks.size(); ++i)
            list->add(blocks[i]);
    } else {
        for (const QTextBlock &b : blocks) {
            if (!b.textList())
                continue;
            QTextBlockFormat bf = b.blockFormat();
            bf.setObjectIndex(-1);
            c.setPosition(b.position());
            c.setBlockFormat(bf);
        }
    }
    c.endEditBlock();
}

std::optional<int> RichTextControl::SelAlignment() const
{
    std::optional<int> value;
    bool mixed = false;
    visitBlocks([&](const QTextBlock &b) {
        const int v = alignmentCode(b.blockFormat().alignment());
        if (value && *value != v) {
            mixed = true;
            return false;
        }
        value = v;
        return true;
    });
    return mixed ? std::nullopt : value;
}

void RichTextControl::setSelAlignment(int alignment)
{
    Qt::Alignment a;
    switch (alignment) {
    case 0: a = Qt::AlignLeft; break;
    case 1: a = Qt::AlignRight; break;
    case 2: a = Qt::AlignHCenter; break;
    case 3: a = Qt::AlignJustify; break;
    default: return;
    }
    std::vector<int> starts;
    visitBlocks([&](const QTextBlock &b) {
        starts.push_back(b.position());
        return true;
    });
    QTextBlockFormat bf;
    bf.setAlignment(a);
    QTextCursor c(document());
    c.beginEditBlock();
    for (int p : starts) {
        c.setPosition(p);
        c.mergeBlockFormat(bf);
    }
    c.endEditBlock();
}

// ---- target device --------------------------------------------------------------------

void RichTextControl::setTargetDevice(const QPaintDevice *device, int lineWidthTwips)
{
    Q_UNUSED(device);
    m_targetWidthTwips = std::max(lineWidthTwips, 0);
    applyLineWidth();
}

int RichTextControl::wrapWidthTwips() const
{
    // The layout is the same at every zoom: its width is the width at 100 %.
    double width = document()->textWidth();
    if (lineWrapMode() == QTextEdit::FixedPixelWidth)
        width = lineWrapColumnOrWidth();
    else if (width < 0)
        width = viewport()->width();
    return platform::pixelsToTwipsX(qRound(unzoomedLineWidth(width)));
}

// ---- keys, focus, mouse ---------------------------------------------------------------

bool RichTextControl::isKeyOwnedByMenus(const QKeySequence &key) const
{
    if (key.isEmpty())
        return false;
    const auto binds = [&key](const QAction *a) {
        const QList<QKeySequence> shortcuts = a->shortcuts();
        return std::any_of(shortcuts.begin(), shortcuts.end(),
            [&key](const QKeySequence &s) { return !s.isEmpty() && s.matches(key) != QKeySequence::NoMatch; });
    };
    for (const QKeySequence &s : m_menuOwnedKeys)
        if (s.matches(key) != QKeySequence::NoMatch)
            return true;

    // Actions under a hidden menu do not fire, so only visible ones count.
    std::function<bool(const QList<QAction *> &)> scan = [&](const QList<QAction *> &actions) {
        for (const QAction *a : actions) {
            if (!a->isVisible())
                continue;
            if (const QMenu *m = a->menu()) {
                if (scan(m->actions()))
                    return true;
                continue;
            }
            if (a->isEnabled() && binds(a))
                return true;
        }
        return false;
    };
    const QWidget *w = window();
    if (scan(w->actions()))
        return true;
    const QList<QMenuBar *> bars = w->findChildren<QMenuBar *>();
    for (const QMenuBar *bar : bars)
        if (bar->isVisibleTo(w) && scan(bar->actions()))
            return true;
    return false;
}

bool RichTextControl::event(QEvent *e)
{
    if (e->type() == QEvent::ShortcutOverride) {
        auto *ke = static_cast<QKeyEvent *>(e);
        const QKeySequence key(QKeyCombination(ke->modifiers() & ~Qt::KeypadModifier, Qt::Key(ke->key())));
        if (isKeyOwnedByMenus(key)) {
            // Decline: the menu's shortcut takes the key.
            ke->ignore();
            return true;
        }
    }
    return QTextEdit::event(e);
}

void RichTextControl::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Insert && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // The application's one insert state (shown in the status bar) has already flipped.
        e->accept();
        return;
    }
    // Zoom keys that no menu item took (a menu's shortcut comes first).
    const Qt::KeyboardModifiers mods = e->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if (mods == Qt::ControlModifier) {
        const int key = e->key();
        if (key == Qt::Key_Plus || key == Qt::Key_Equal || key == Qt::Key_Minus || key == Qt::Key_0) {
            emit zoomRequested(key == Qt::Key_Minus ? -1 : key == Qt::Key_0 ? 0 : 1);
            e->accept();
            return;
        }
    }
    if (m_scale != 1.0 && (textInteractionFlags() & Qt::TextEditable)) {
        // QTextEdit pages by the screen's height taken as the layout's; zoomed, they differ.
        const bool next = e->matches(QKeySequence::MoveToNextPage) || e->matches(QKeySequence::SelectNextPage);
        const bool previous =
            e->matches(QKeySequence::MoveToPreviousPage) || e->matches(QKeySequence::SelectPreviousPage);
        if (next || previous) {
            pageUpDownZoomed(
                next, e->matches(QKeySequence::SelectNextPage) || e->matches(QKeySequence::SelectPreviousPage));
            e->accept();
            return;
        }
    }
    if (e->matches(QKeySequence::InsertParagraphSeparator) && !isReadOnly()) {
        // Qt's text edit turns Return in an empty paragraph that has any paragraph format
        // (spacing, indents, kept RTF codes) into "drop the format" and inserts nothing, so
        // the key seems lost. Here it always makes a new paragraph of the same format; only
        // an empty list item keeps Qt's meaning, which ends the list.
        QTextCursor c = textCursor();
        if (!c.hasSelection() && c.block().length() == 1 && !c.currentList()) {
            c.insertBlock(c.blockFormat(), c.charFormat());
            setTextCursor(c);
            ensureCursorVisible();
            e->accept();
            return;
        }
    }
    if (moveInLongParagraph(e)) {
        e->accept();
        return;
    }
    QTextEdit::keyPressEvent(e);
}

void RichTextControl::paintEvent(QPaintEvent *e)
{
    m_painting = true;
    if (m_scale == 1.0)
        QTextEdit::paintEvent(e);
    else
        paintZoomed(e);
    drawListNumbers(e->rect());
    drawSpelling(e->rect());
    m_painting = false;
}

void RichTextControl::focusInEvent(QFocusEvent *e)
{
    QTextEdit::focusInEvent(e);
    restartCaretBlink();
    if (e->reason() != Qt::PopupFocusReason)
        emit GotFocus();
}

// ---- selection change -----------------------------------------------------------------

void RichTextControl::emitSelChange()
{
    const QTextCursor c = textCursor();
    m_lastAnchor = c.anchor();
    m_lastPosition = c.position();
    m_contentsChangedSinceSelChange = false;
    emit SelChange();
}

// QTextEdit reports one change of selection through both signals; emit SelChange once.
void RichTextControl::onCursorPositionChanged()
{
    m_caretInPieces = caretInPieces();
    const QTextCursor c = textCursor();
    if (c.anchor() != m_lastAnchor || c.position() != m_lastPosition || m_contentsChangedSinceSelChange)
        emitSelChange();
    spellingCursorMoved();
    if (m_scale != 1.0)
        restartCaretBlink();
}

void RichTextControl::onSelectionChanged()
{
    const QTextCursor c = textCursor();
    if (c.anchor() != m_lastAnchor || c.position() != m_lastPosition)
        emitSelChange();
}
