#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QStringView>

#include <functional>

class QTextDocument;
class RichTextControl;

// The text search itself, apart from any window.
namespace search {

// Upper-cases each character on its own, so the result has the same length and every
// character stays at its position ("ß" stays "ß"; QString::toUpper would make it "SS").
// Characters outside the basic plane are upper-cased as one code point.
QString upperCaseKeepingPositions(QStringView text);

// Finds the pattern in the haystack from `base`, a 0-based position.
// Down: the first occurrence that begins at `base` or later.
// Up: the last occurrence that begins at `base - 2` or earlier (the candidate positions are
// the 1-based base - 1, base - 2, ... 1).
// Returns the 1-based position of the occurrence, or 0 when there is none (always 0 for an
// empty pattern).
qsizetype findMatch(QStringView haystack, QStringView pattern, qsizetype base, bool down);

// Gives the characters [from, to) of a text; called from several threads at once.
using TextReader = std::function<QString(qsizetype from, qsizetype to)>;

// findMatch over a text of `size` characters that is read a window at a time, nearest
// windows first, so that a match close to `base` costs only the windows up to it. Without
// matchCase each window is upper-cased as upperCaseKeepingPositions does (give the pattern
// upper-cased): no copy of the whole text is made. Windows after the first are read and
// searched by several threads at once.
qsizetype findMatchInWindows(
    const TextReader &read, qsizetype size, QStringView pattern, bool matchCase, qsizetype base, bool down);
// Reads a text held in a string (which must outlive the reader).
TextReader stringReader(const QString &text);
// Reads a control's Text() straight from its document, which must not change meanwhile.
TextReader controlTextReader(const RichTextControl *control);

// The text of one rich-text control, fetched once per change of its document, and its
// upper-cased copy, made when first asked for. A search asks for it at every press; only
// the first press after a change pays for fetching the text.
class ControlTextCache {
public:
    ControlTextCache() = default;
    ~ControlTextCache();
    ControlTextCache(const ControlTextCache &) = delete;
    ControlTextCache &operator=(const ControlTextCache &) = delete;

    // Text() of the control.
    const QString &text(const RichTextControl *control);
    // upperCaseKeepingPositions(Text()) of the control.
    const QString &upperText(const RichTextControl *control);
    // How many searches asked since the document last changed (this one not counted), as
    // the search's guide to what is worth copying: the first search after a change reads the
    // document directly (much quicker for a big text than fetching all of it), a second one
    // fetches the text once, a third makes the upper-case copy; so no press pays for both.
    int searchesSinceChange(const RichTextControl *control);

    // How often the text was fetched from a control (for tests and benchmarks).
    int fetchCount() const { return m_fetches; }
    void clear();

private:
    void follow(const RichTextControl *control);

    QPointer<const RichTextControl> m_control;
    QPointer<QTextDocument> m_document;
    QMetaObject::Connection m_changed;
    QString m_text;
    QString m_upper;
    bool m_textValid = false;
    bool m_upperValid = false;
    int m_searches = 0;
    int m_fetches = 0;
};

} // namespace search
