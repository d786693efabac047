#include "search/TextSearch.h"

#include "components/RichTextControl.h"

#include <QTextDocument>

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
    const qsizetype at = haystack.lastIndexOf(pattern, qMin(last, haystack.size() - pattern.size()));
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
