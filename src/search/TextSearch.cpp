#include "search/TextSearch.h"

#include "components/RichTextControl.h"

#include <QTextDocument>

#include <cstring>

namespace search {

QString upperCaseKeepingPositions(QStringView text)
{
    QString out(text.size(), Qt::Uninitialized);
    QChar *dst = out.data();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            const char32_t cp = QChar::surrogateToUcs4(c, text[i + 1]);
            const char32_t up = QChar::toUpper(cp);
            if (QChar::requiresSurrogates(up)) {
                dst[i] = QChar(QChar::highSurrogate(up));
                dst[i + 1] = QChar(QChar::lowSurrogate(up));
            } else {
                // An upper case inside the basic plane would change the length: keep it.
                dst[i] = c;
                dst[i + 1] = text[i + 1];
            }
            ++i;
            continue;
        }
        const char16_t u = c.unicode();
        if (u < 0x80)
            dst[i] = QChar(u >= u'a' && u <= u'z' ? char16_t(u - 32) : u);
        else if (c.isSurrogate())
            dst[i] = c;
        else
            dst[i] = c.toUpper();
    }
    return out;
}

namespace {

// The last occurrence of the pattern that begins at `last` or earlier, or -1: Horspool's
// search run backwards. The window's first character decides how far it moves left; the
// shift table is keyed on the low byte of a character, which can only make shifts shorter.
qsizetype findBackwards(QStringView haystack, QStringView pattern, qsizetype last)
{
    const qsizetype m = pattern.size();
    const char16_t *h = reinterpret_cast<const char16_t *>(haystack.data());
    const char16_t *p = reinterpret_cast<const char16_t *>(pattern.data());
    if (m == 1) {
        for (qsizetype i = last; i >= 0; --i)
            if (h[i] == p[0])
                return i;
        return -1;
    }
    qsizetype shift[256];
    for (qsizetype &s : shift)
        s = m;
    for (qsizetype k = m - 1; k >= 1; --k)
        shift[p[k] & 0xFF] = k;
    for (qsizetype i = last; i >= 0;) {
        const char16_t first = h[i];
        if (first == p[0] && std::memcmp(h + i + 1, p + 1, size_t(m - 1) * sizeof(char16_t)) == 0)
            return i;
        i -= shift[first & 0xFF];
    }
    return -1;
}

} // namespace

qsizetype findMatch(QStringView haystack, QStringView pattern, qsizetype base, bool down)
{
    if (pattern.isEmpty() || base < 0)
        return 0;
    if (down) {
        if (base > haystack.size() - pattern.size())
            return 0;
        const qsizetype at = haystack.indexOf(pattern, base);
        return at < 0 ? 0 : at + 1;
    }
    // Candidates start at 1-based base - 1, that is 0-based base - 2, and go down to 0.
    const qsizetype last = base - 2;
    if (last < 0 || haystack.size() < pattern.size())
        return 0;
    const qsizetype at = findBackwards(haystack, pattern, qMin(last, haystack.size() - pattern.size()));
    return at < 0 ? 0 : at + 1;
}

ControlTextCache::~ControlTextCache() { QObject::disconnect(m_changed); }

void ControlTextCache::clear()
{
    QObject::disconnect(m_changed);
    m_control = nullptr;
    m_document = nullptr;
    m_text.clear();
    m_upper.clear();
    m_textValid = m_upperValid = false;
}

void ControlTextCache::follow(const RichTextControl *control)
{
    if (m_control == control && m_document == control->document() && m_document)
        return;
    clear();
    m_control = control;
    m_document = control->document();
    // Any change of the document makes both copies stale; they are made again when asked for.
    m_changed = QObject::connect(m_document, &QTextDocument::contentsChanged, m_document, [this] {
        m_textValid = m_upperValid = false;
        m_text.clear();
        m_upper.clear();
    });
}

const QString &ControlTextCache::text(const RichTextControl *control)
{
    follow(control);
    if (!m_textValid) {
        m_text = control->Text();
        m_textValid = true;
        ++m_fetches;
    }
    return m_text;
}

const QString &ControlTextCache::upperText(const RichTextControl *control)
{
    const QString &t = text(control);
    if (!m_upperValid) {
        m_upper = upperCaseKeepingPositions(t);
        m_upperValid = true;
    }
    return m_upper;
}

} // namespace search
