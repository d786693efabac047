#include "settings/IniFile.h"

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t'; }

// The digit's value, 0 to 15, or -1 for any other character; the callers test the sign to see
// whether an escape goes on.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void appendCodePoint(QByteArray &out, char32_t c) { out += QString::fromUcs4(&c, 1).toUtf8(); }

} // namespace

IniFile::IniFile(const QByteArray &bytes)
{
    qsizetype start = 0;
    // A byte-order mark stays with the first line's text, which then reads as no key.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        // The mark gets a record of its own with an empty ending, so bytes() puts it straight
        // before the first line, and a header or key on that line is still recognised.
        Line bom;
        bom.text = bytes.left(3);
        m_lines << bom;
        start = 3;
    }
    QString section;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        QByteArray ending = "\n";
        // The last line may lack a break; its empty ending keeps bytes() from adding one.
        if (end < 0) {
            end = bytes.size();
            ending.clear();
        }
        QByteArray text = bytes.mid(start, end - start);
        // The '\r' of a "\r\n" moves from the text to the ending, so that it is no part of a value
        // yet is written back.
        if (text.endsWith('\r')) {
            text.chop(1);
            ending.prepend('\r');
        }
        Line line = parseLine(text, section);
        line.ending = ending;
        if (line.isSection)
            section = line.section;
        m_lines << line;
        start = end + 1;
    }
}

IniFile::Line IniFile::parseLine(const QByteArray &text, const QString &section)
{
    Line line;
    line.text = text;
    line.section = section;
    const QByteArray trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(';') || trimmed.startsWith('#'))
        return line;
    if (trimmed.startsWith('[')) {
        const qsizetype close = trimmed.indexOf(']');
        line.isSection = true;
        // Without a closing bracket the name runs to the end of the line: "[ab" has size 3, less 1
        // gives the two characters "ab", the same as for "[ab]" with its bracket at 3.
        line.section = unescapedKey(trimmed.mid(1, (close < 0 ? trimmed.size() : close) - 1).trimmed());
        // General, in any letter case, shares the empty section name with the keys that stand
        // before the first header.
        if (line.section.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
            line.section.clear();
        return line;
    }
    const qsizetype equals = text.indexOf('=');
    if (equals < 0)
        return line;
    line.isKey = true;
    line.key = unescapedKey(text.left(equals).trimmed());
    // Counted in the untrimmed text, because rawValue() cuts there; blanks after the '=' belong to
    // the raw value.
    line.valueAt = equals + 1;
    return line;
}

QByteArray IniFile::bytes() const
{
    QByteArray out;
    for (const Line &line : m_lines)
        out += line.text + line.ending;
    return out;
}

qsizetype IniFile::find(const QString &section, const QString &key) const
{
    // A key given twice: the last one counts, as for QSettings.
    for (qsizetype i = m_lines.size() - 1; i >= 0; --i)
        if (m_lines[i].isKey && m_lines[i].section == section && m_lines[i].key == key)
            return i;
    return -1;
}

std::optional<QByteArray> IniFile::rawValue(const QString &section, const QString &key) const
{
    const qsizetype i = find(section, key);
    if (i < 0)
        return std::nullopt;
    return m_lines[i].text.mid(m_lines[i].valueAt);
}

// Nothing comes back both for an absent key and for one whose stored value is @Invalid().
std::optional<QString> IniFile::value(const QString &section, const QString &key) const
{
    const std::optional<QByteArray> raw = rawValue(section, key);
    if (!raw)
        return std::nullopt;
    return unescapedValue(*raw);
}

void IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    setRawValue(section, key, escapedValue(value));
}

void IniFile::setRawValue(const QString &section, const QString &key, const QByteArray &raw)
{
    Line line;
    line.isKey = true;
    line.section = section;
    line.key = key;
    line.text = escapedKey(key) + '=';
    line.valueAt = line.text.size();
    line.text += raw;
    line.ending = "\n";

    const qsizetype at = find(section, key);
    if (at >= 0) {
        // A replaced line keeps its own line break, so a "\r\n" there survives the change; a new
        // line gets "\n".
        line.ending = m_lines[at].ending.isEmpty() ? QByteArray("\n") : m_lines[at].ending;
        m_lines[at] = line;
        return;
    }
    // After the last key of the section, else in a new section at the end.
    qsizetype last = -1;
    // Headers count too, so a section without keys takes its first key right below its header.
    for (qsizetype i = 0; i < m_lines.size(); ++i)
        if ((m_lines[i].isKey || m_lines[i].isSection) && m_lines[i].section == section)
            last = i;
    // Without this break the added line would run on in the text of the old last line.
    if (!m_lines.isEmpty() && m_lines.last().ending.isEmpty())
        m_lines.last().ending = "\n";
    if (last >= 0) {
        m_lines.insert(last + 1, line);
        return;
    }
    // A blank line sets the new section apart, unless there are no lines yet or the last one is
    // blank already.
    if (!m_lines.isEmpty() && !m_lines.last().text.trimmed().isEmpty()) {
        Line blank;
        blank.ending = "\n";
        m_lines << blank;
    }
    Line header;
    header.isSection = true;
    header.section = section;
    header.text = '[' + (section.isEmpty() ? QByteArray("General") : escapedKey(section)) + ']';
    header.ending = "\n";
    m_lines << header << line;
}

QByteArray IniFile::escapedKey(const QString &key)
{
    QByteArray out;
    for (const QChar qc : key) {
        const char16_t c = qc.unicode();
        if (c == u'/')
            out += '\\';
        else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'
            || c == u'-' || c == u'.')
            out += char(c);
        else if (c <= 0xFF)
            out += '%' + QByteArray::number(c, 16).rightJustified(2, '0').toUpper();
        else
            out += "%U" + QByteArray::number(c, 16).rightJustified(4, '0').toUpper();
    }
    return out;
}

// An escape that is cut short or lacks its hex digits stays as it stands: "%2" gives "%2".
QString IniFile::unescapedKey(const QByteArray &key)
{
    QByteArray utf8;
    for (qsizetype i = 0; i < key.size(); ++i) {
        const char c = key[i];
        if (c == '\\') {
            utf8 += '/';
        } else if (c == '%' && i + 5 < key.size() && key[i + 1] == 'U') {
            bool ok = false;
            const uint u = key.mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                appendCodePoint(utf8, char32_t(u));
                i += 5;
            } else {
                utf8 += c;
            }
        } else if (c == '%' && i + 2 < key.size() && hexValue(key[i + 1]) >= 0 && hexValue(key[i + 2]) >= 0) {
            appendCodePoint(utf8, char32_t(hexValue(key[i + 1]) * 16 + hexValue(key[i + 2])));
            i += 2;
        } else {
            utf8 += c;
        }
    }
    return QString::fromUtf8(utf8);
}

QByteArray IniFile::escapedValue(const QString &value)
{
    QString text = value;
    // A leading @ marks a typed value to QSettings: a text beginning with one doubles it.
    if (text.startsWith(QLatin1Char('@')))
        text.prepend(QLatin1Char('@'));
    QByteArray out;
    bool needsQuotes = false;
    bool escapeNextIfHex = false;
    QString plain; // characters written as they are, encoded together (surrogate pairs)
    auto flush = [&] {
        out += plain.toUtf8();
        plain.clear();
    };
    for (const QChar qc : std::as_const(text)) {
        const char16_t c = qc.unicode();
        if (c <= 0x1F || c == u'"' || c == u'\\' || (escapeNextIfHex && c < 0x80 && hexValue(char(c)) >= 0))
            flush();
        if (c == u';' || c == u',' || c == u'=')
            needsQuotes = true;
        if (escapeNextIfHex && c < 0x80 && hexValue(char(c)) >= 0) {
            out += "\\x" + QByteArray::number(c, 16);
            continue;
        }
        escapeNextIfHex = false;
        switch (c) {
        case u'\0':
            out += "\\0";
            escapeNextIfHex = true;
            break;
        case u'\a': out += "\\a"; break;
        case u'\b': out += "\\b"; break;
        case u'\f': out += "\\f"; break;
        case u'\n': out += "\\n"; break;
        case u'\r': out += "\\r"; break;
        case u'\t': out += "\\t"; break;
        case u'\v': out += "\\v"; break;
        case u'"': out += "\\\""; break;
        case u'\\': out += "\\\\"; break;
        default:
            if (c <= 0x1F) {
                out += "\\x" + QByteArray::number(c, 16);
                escapeNextIfHex = true;
            } else {
                plain += qc;
            }
        }
    }
    flush();
    if (needsQuotes || out.startsWith(' ') || out.endsWith(' '))
        out = '"' + out + '"';
    return out;
}

std::optional<QString> IniFile::unescapedValue(const QByteArray &raw)
{
    QByteArray utf8;
    bool quoted = false;
    qsizetype keep = 0; // the length without trailing blanks outside quotes
    qsizetype i = 0;
    while (i < raw.size() && isSpace(raw[i]))
        ++i;
    for (; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '"') {
            quoted = !quoted;
            keep = utf8.size();
            continue;
        }
        if (c == ';' && !quoted)
            break; // the rest of the line is a comment
        if (c == '\\' && i + 1 < raw.size()) {
            const char e = raw[++i];
            switch (e) {
            case 'a': utf8 += '\a'; break;
            case 'b': utf8 += '\b'; break;
            case 'f': utf8 += '\f'; break;
            case 'n': utf8 += '\n'; break;
            case 'r': utf8 += '\r'; break;
            case 't': utf8 += '\t'; break;
            case 'v': utf8 += '\v'; break;
            case 'x': {
                uint u = 0;
                int digits = 0;
                while (digits < 4 && i + 1 < raw.size() && hexValue(raw[i + 1]) >= 0) {
                    u = u * 16 + uint(hexValue(raw[++i]));
                    ++digits;
                }
                appendCodePoint(utf8, char32_t(u));
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    uint u = uint(e - '0');
                    for (int digits = 1; digits < 3 && i + 1 < raw.size() && raw[i + 1] >= '0' && raw[i + 1] <= '7';
                         ++digits)
                        u = u * 8 + uint(raw[++i] - '0');
                    appendCodePoint(utf8, char32_t(u));
                } else {
                    utf8 += e; // \" \' \\ \? and anything else stand for themselves
                }
            }
            keep = utf8.size();
            continue;
        }
        utf8 += c;
        if (quoted || !isSpace(c))
            keep = utf8.size();
    }
    utf8.truncate(keep);
    QString text = QString::fromUtf8(utf8);
    if (text.startsWith(QLatin1String("@@")))
        return text.mid(1);
    if (text == QLatin1String("@Invalid()"))
        return std::nullopt;
    if (text.startsWith(QLatin1String("@String(")) && text.endsWith(QLatin1Char(')')))
        return text.mid(8, text.size() - 9);
    return text;
}
