// Spelling as you type: which words of the text shown are misspelt, their wavy line, and
// their context menu.
//
// What was found is kept beside each paragraph (its QTextBlockUserData), never in its text
// or formats, so the document, Text(), the saved file and the printout know nothing of it.
// A paragraph's marks are of one "generation": a new dictionary, an ignored or an added word
// starts a new one, and paragraphs are checked again as they come into view.
#include "components/RichTextControl.h"
#include "components/LazyDocumentLayout.h"
#include "components/SpellChecker.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>

namespace {

// A paragraph of at most this many characters is checked whole; of a longer one only the
// part in view and near it.
constexpr int WholeParagraph = 8192;
// Milliseconds of checking before the event loop gets its turn again.
constexpr qint64 SliceMs = 4;

class SpellingMarks : public QTextBlockUserData {
public:
    quint64 generation = 0;
    int checkedFrom = 0; // positions in the paragraph checked, [from, to)
    int checkedTo = 0;
    bool dirty = false;                     // edited since: checked again soon, its marks moved meanwhile
    std::vector<std::pair<int, int>> marks; // misspelt words: start in the paragraph, length
};

SpellingMarks *marksOf(const QTextBlock &block) { return static_cast<SpellingMarks *>(block.userData()); }

} // namespace

struct RichTextControl::Spelling {
    QString code;
    QPointer<SpellChecker> checker;
    bool enabled = true;
    quint64 generation = 1;
    QTimer timer;
    // Document position right after the character just typed: the word ending there is
    // being typed and is not marked until the caret leaves it.
    int typingAt = -1;
    bool statusTold = false;
};

void RichTextControl::SpellingDeleter::operator()(Spelling *spelling) const { delete spelling; }

void RichTextControl::setSpellingDictionary(const QString &code)
{
    if (!m_spelling) {
        m_spelling.reset(new Spelling);
        m_spelling->timer.setSingleShot(true);
        connect(&m_spelling->timer, &QTimer::timeout, this, &RichTextControl::checkSpellingSlice);
        connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &RichTextControl::scheduleSpelling);
    }
    Spelling &s = *m_spelling;
    if (s.code == code && (s.checker || code.isEmpty()))
        return;
    if (s.checker)
        disconnect(s.checker, nullptr, this, nullptr);
    s.code = code;
    s.checker = code.isEmpty() ? nullptr : SpellChecker::forDictionary(code);
    s.statusTold = false;
    ++s.generation;
    if (s.checker) {
        connect(s.checker, &SpellChecker::stateChanged, this, &RichTextControl::spellingStateChanged);
        connect(s.checker, &SpellChecker::wordsChanged, this, [this] {
            ++m_spelling->generation;
            scheduleSpelling();
            viewport()->update();
        });
        if (s.checker->state() != SpellChecker::State::Loading)
            QTimer::singleShot(0, this, &RichTextControl::spellingStateChanged);
    }
    scheduleSpelling();
    viewport()->update();
}

QString RichTextControl::spellingDictionary() const { return m_spelling ? m_spelling->code : QString(); }

SpellChecker *RichTextControl::spellChecker() const { return m_spelling ? m_spelling->checker.data() : nullptr; }

void RichTextControl::setSpellingEnabled(bool on)
{
    if (!m_spelling)
        setSpellingDictionary(QString());
    if (m_spelling->enabled == on)
        return;
    m_spelling->enabled = on;
    scheduleSpelling();
    viewport()->update();
}

bool RichTextControl::spellingEnabled() const { return m_spelling && m_spelling->enabled; }

void RichTextControl::spellingStateChanged()
{
    Spelling &s = *m_spelling;
    if (!s.checker)
        return;
    if (s.checker->state() == SpellChecker::State::Missing && !s.statusTold && s.enabled) {
        s.statusTold = true;
        emit spellingStatus(QStringLiteral("No %1 spelling dictionary (%2) is installed: spelling is not checked.")
                                .arg(SpellChecker::languageName(s.code), s.code));
    }
    ++s.generation;
    scheduleSpelling();
    viewport()->update();
}

void RichTextControl::scheduleSpelling()
{
    if (m_spelling && m_spelling->enabled && m_spelling->checker && !m_spelling->timer.isActive())
        m_spelling->timer.start(0);
}

void RichTextControl::resizeEvent(QResizeEvent *e)
{
    QTextEdit::resizeEvent(e);
    if (m_scale != 1.0) {
        if (m_targetWidthTwips <= 0)
            applyLineWidth(); // wrapped at the window
        applyZoomedScrollRanges();
    }
    scheduleSpelling();
}

void RichTextControl::showEvent(QShowEvent *e)
{
    QTextEdit::showEvent(e);
    scheduleSpelling();
}

void RichTextControl::checkSpellingSlice()
{
    Spelling &s = *m_spelling;
    if (!s.enabled || !s.checker || s.checker->state() != SpellChecker::State::Ready || !isVisible())
        return;
    QElapsedTimer clock;
    clock.start();
    // What is shown, and a screen above and below it.
    const int h = viewport()->height();
    const int from = cursorForPosition(QPoint(0, -h)).position();
    const int to = cursorForPosition(QPoint(viewport()->width(), 2 * h)).position();
    const QTextDocument *doc = document();
    const QTextBlock last = doc->findBlock(to);
    // Only the paragraphs whose marks come out different are painted again: after a key,
    // that is none or the one typed in, not the whole view.
    QRegion changed;
    const QPointF offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    for (QTextBlock b = doc->findBlock(from); b.isValid(); b = b.next()) {
        const int length = b.length() - 1;
        int lo = 0;
        int hi = length;
        if (length > WholeParagraph) {
            lo = std::clamp(from - b.position(), 0, length);
            hi = std::clamp(to - b.position(), lo, length);
        }
        SpellingMarks *m = marksOf(b);
        const bool current = m && m->generation == s.generation && !m->dirty;
        if (!(current && m->checkedFrom <= lo && m->checkedTo >= hi)) {
            const QString text = b.text();
            // Whole words only: widen the range to the spaces around it.
            while (lo > 0 && !text.at(lo - 1).isSpace())
                --lo;
            while (hi < length && !text.at(hi).isSpace())
                ++hi;
            if (!m) {
                m = new SpellingMarks;
                b.setUserData(m);
            }
            // What drawSpelling shows of this paragraph now.
            std::vector<std::pair<int, int>> shown;
            if (m->generation == s.generation)
                shown = m->marks;
            if (!current || hi < m->checkedFrom || lo > m->checkedTo) {
                m->marks.clear();
                m->checkedFrom = lo;
                m->checkedTo = hi;
            } else {
                std::erase_if(
                    m->marks, [&](const auto &mark) { return mark.first + mark.second > lo && mark.first < hi; });
                m->checkedFrom = std::min(m->checkedFrom, lo);
                m->checkedTo = std::max(m->checkedTo, hi);
            }
            m->generation = s.generation;
            m->dirty = false;
            const int typedEnd = s.typingAt - b.position();
            for (const SpellChecker::Word &w : SpellChecker::wordsOf(QStringView(text).sliced(lo, hi - lo))) {
                const int start = lo + int(w.start);
                if (start + int(w.length) == typedEnd)
                    continue;
                if (!s.checker->isCorrect(text.mid(start, w.length)))
                    m->marks.emplace_back(start, int(w.length));
            }
            std::sort(m->marks.begin(), m->marks.end());
            if (m->marks != shown) {
                // The waves hang below the baseline: a pixel or two past the last line.
                const QRect r = layout->blockBoundingRect(b).translated(-offset).toAlignedRect().adjusted(0, -2, 0, 4);
                changed += r.intersected(viewport()->rect());
            }
            if (clock.elapsed() >= SliceMs && b != last) {
                s.timer.start(0);
                break;
            }
        }
        if (b == last)
            break;
    }
    if (!changed.isEmpty())
        viewport()->update(changed);
}

void RichTextControl::spellingContentsChanged(int from, int removed, int added)
{
    if (!m_spelling || !m_spelling->checker)
        return;
    Spelling &s = *m_spelling;
    // Typing one character: the word it ends is being typed.
    s.typingAt = (removed == 0 && added == 1) ? from + 1 : -1;
    if (removed + added > 65536) {
        // A big change (a paste, a new text): everything is checked again as it shows.
        ++s.generation;
        scheduleSpelling();
        return;
    }
    const QTextDocument *doc = document();
    const QTextBlock first = doc->findBlock(from);
    for (QTextBlock b = first; b.isValid() && b.position() <= from + added; b = b.next()) {
        SpellingMarks *m = marksOf(b);
        if (!m)
            continue;
        m->dirty = true;
        if (b != first) {
            m->marks.clear();
            continue;
        }
        // Marks before the change stay, those after it move with the text, those in it go.
        const int at = from - b.position();
        const int length = b.length() - 1;
        std::vector<std::pair<int, int>> kept;
        for (auto mark : m->marks) {
            if (mark.first + mark.second < at) {
                kept.push_back(mark);
            } else if (mark.first > at + removed) {
                mark.first += added - removed;
                if (mark.first + mark.second <= length)
                    kept.push_back(mark);
            }
        }
        m->marks = std::move(kept);
    }
    scheduleSpelling();
}

void RichTextControl::spellingCursorMoved()
{
    if (!m_spelling || m_spelling->typingAt < 0)
        return;
    const int caret = textCursor().position();
    if (caret == m_spelling->typingAt)
        return;
    // The caret left the word being typed: it may be marked now.
    if (SpellingMarks *m = marksOf(document()->findBlock(m_spelling->typingAt)))
        m->dirty = true;
    m_spelling->typingAt = -1;
    scheduleSpelling();
}

void RichTextControl::drawSpelling(const QRect &rect)
{
    if (!m_spelling || !m_spelling->enabled || !m_spelling->checker
        || m_spelling->checker->state() != SpellChecker::State::Ready)
        return;
    const Spelling &s = *m_spelling;
    const QTextDocument *doc = document();
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    const int first = cursorForPosition(rect.topLeft()).position();
    const int lastPos = cursorForPosition(rect.bottomRight()).position();
    // Drawn in the layout's coordinates; the wave keeps at least a pixel's height and width
    // on the screen at a small zoom.
    const qreal scale = zoomScale();
    const qreal amplitude = std::max<qreal>(1.0, 1.5 * scale) / scale;
    const qreal period = std::max<qreal>(3.0, 4.0 * scale) / scale;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(rect);
    painter.setTransform(documentToViewport());
    painter.setPen(QPen(QColor(220, 0, 0), std::max<qreal>(1.0, scale) / scale));
    const QTextBlock end = doc->findBlock(lastPos).next();
    for (QTextBlock b = doc->findBlock(first); b.isValid() && b != end; b = b.next()) {
        const SpellingMarks *m = marksOf(b);
        if (!m || m->generation != s.generation || m->marks.empty())
            continue;
        const auto wave = [&](qreal x1, qreal x2, qreal y) {
            QPainterPath path(QPointF(x1, y));
            bool up = true;
            for (qreal x = x1 + period / 2; x < x2 + period / 2; x += period / 2, up = !up)
                path.lineTo(std::min(x, x2), up ? y - amplitude : y + amplitude);
            painter.drawPath(path);
        };
        // A paragraph laid out in pieces has no lines of its own: its layout tells.
        if (const auto *lazy = qobject_cast<LazyDocumentLayout *>(layout); lazy && lazy->inPieces(b)) {
            for (const auto &[start, length] : m->marks)
                for (const QLineF &l : lazy->baselines(b, start, length))
                    wave(l.x1(), l.x2(), l.y1() + amplitude + 1);
            continue;
        }
        const QTextLayout *tl = b.layout();
        if (!tl || tl->lineCount() == 0)
            continue;
        const QPointF origin = layout->blockBoundingRect(b).topLeft();
        for (const auto &[start, length] : m->marks) {
            // A word may run over the end of a line.
            for (int i = tl->lineForTextPosition(start).lineNumber(); i >= 0 && i < tl->lineCount(); ++i) {
                const QTextLine line = tl->lineAt(i);
                if (line.textStart() >= start + length)
                    break;
                const int a = std::max(start, line.textStart());
                const int z = std::min(start + length, line.textStart() + line.textLength());
                qreal x1 = origin.x() + line.cursorToX(a);
                qreal x2 = origin.x() + line.cursorToX(z);
                if (x2 < x1)
                    std::swap(x1, x2);
                wave(x1, x2, origin.y() + line.y() + line.ascent() + amplitude + 1);
            }
        }
    }
}

bool RichTextControl::misspeltWordAt(const QPoint &viewportPos, int *from, int *to) const
{
    if (!m_spelling || !m_spelling->enabled)
        return false;
    const int at = cursorForPosition(viewportPos).position();
    const QTextBlock b = document()->findBlock(at);
    const SpellingMarks *m = marksOf(b);
    if (!m || m->generation != m_spelling->generation)
        return false;
    const int inBlock = at - b.position();
    for (const auto &[start, length] : m->marks) {
        if (inBlock >= start && inBlock <= start + length) {
            *from = b.position() + start;
            *to = b.position() + start + length;
            return true;
        }
    }
    return false;
}

QList<QPair<qsizetype, qsizetype>> RichTextControl::misspeltWords() const
{
    QList<QPair<qsizetype, qsizetype>> out;
    if (!m_spelling)
        return out;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        const SpellingMarks *m = marksOf(b);
        if (!m || m->generation != m_spelling->generation)
            continue;
        for (const auto &[start, length] : m->marks) {
            const qsizetype at = textPositionFromDocument(b.position() + start);
            out.append({at, textPositionFromDocument(b.position() + start + length) - at});
        }
    }
    return out;
}

void RichTextControl::contextMenuEvent(QContextMenuEvent *e)
{
    int from = 0, to = 0;
    SpellChecker *checker = spellChecker();
    if (!checker || isReadOnly() || !misspeltWordAt(e->pos(), &from, &to)) {
        // QTextEdit finds what lies under the point (a link, say) at the point given.
        QContextMenuEvent mapped(e->reason(), controlPoint(e->pos()).toPoint(), e->globalPos(), e->modifiers());
        QTextEdit::contextMenuEvent(m_scale == 1.0 ? e : &mapped);
        e->setAccepted(m_scale == 1.0 ? e->isAccepted() : mapped.isAccepted());
        return;
    }
    QTextCursor word(document());
    word.setPosition(from);
    word.setPosition(to, QTextCursor::KeepAnchor);
    const QString text = word.selectedText();

    QMenu *menu = createStandardContextMenu(controlPoint(e->pos()).toPoint());
    menu->setObjectName(QStringLiteral("spellingMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *before = menu->actions().value(0);
    const QStringList suggestions = checker->suggestions(text);
    QFont bold = menu->font();
    bold.setBold(true);
    for (const QString &suggestion : suggestions) {
        QAction *a = new QAction(suggestion, menu);
        a->setFont(bold);
        connect(a, &QAction::triggered, this, [this, word, suggestion]() mutable {
            // The replacement takes the word's own formatting, and counts as an edit.
            word.insertText(suggestion);
        });
        menu->insertAction(before, a);
    }
    if (suggestions.isEmpty()) {
        QAction *none = new QAction(QStringLiteral("(no suggestions)"), menu);
        none->setEnabled(false);
        menu->insertAction(before, none);
    }
    menu->insertSeparator(before);
    QPointer<SpellChecker> target(checker);
    QAction *ignore = new QAction(QStringLiteral("Ignore"), menu);
    ignore->setObjectName(QStringLiteral("spellingIgnore"));
    connect(ignore, &QAction::triggered, this, [target, text] {
        if (target)
            target->ignore(text);
    });
    menu->insertAction(before, ignore);
    QAction *add = new QAction(QStringLiteral("Add to dictionary"), menu);
    add->setObjectName(QStringLiteral("spellingAdd"));
    connect(add, &QAction::triggered, this, [this, target, text] {
        QString error;
        if (target && !target->addToDictionary(text, &error))
            emit spellingStatus(QStringLiteral("The word could not be added to the dictionary: ") + error);
    });
    menu->insertAction(before, add);
    if (before)
        menu->insertSeparator(before);
    menu->popup(e->globalPos());
    e->accept();
}
