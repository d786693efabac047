#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QStringView>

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
    int m_fetches = 0;
};

} // namespace search
