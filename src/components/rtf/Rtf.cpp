#include "Rtf.h"

#include <unordered_map>

#include <QThread>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

namespace rtf {

bool isRtf(const QByteArray &bytes)
{
    qsizetype i = 0;
    const qsizetype n = bytes.size();
    if (n >= 3 && uchar(bytes[0]) == 0xEF && uchar(bytes[1]) == 0xBB && uchar(bytes[2]) == 0xBF)
        i = 3;
    while (i < n && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    return bytes.mid(i, 5) == "{\\rtf";
}

namespace {

struct BorderName {
    const char *word;
    QTextFrameFormat::BorderStyle style;
};

// The first word of each style is the one written for it.
constexpr BorderName BorderNames[] = {
    {"brdrs", QTextFrameFormat::BorderStyle_Solid},
    {"brdrth", QTextFrameFormat::BorderStyle_Solid},
    {"brdrsh", QTextFrameFormat::BorderStyle_Solid},
    {"brdrhair", QTextFrameFormat::BorderStyle_Solid},
    {"brdrdb", QTextFrameFormat::BorderStyle_Double},
    {"brdrtriple", QTextFrameFormat::BorderStyle_Double},
    {"brdrdot", QTextFrameFormat::BorderStyle_Dotted},
    {"brdrdash", QTextFrameFormat::BorderStyle_Dashed},
    {"brdrdashsm", QTextFrameFormat::BorderStyle_Dashed},
    {"brdrdashd", QTextFrameFormat::BorderStyle_DotDash},
    {"brdrdashdd", QTextFrameFormat::BorderStyle_DotDotDash},
    {"brdrengrave", QTextFrameFormat::BorderStyle_Groove},
    {"brdremboss", QTextFrameFormat::BorderStyle_Ridge},
    {"brdrinset", QTextFrameFormat::BorderStyle_Inset},
    {"brdroutset", QTextFrameFormat::BorderStyle_Outset},
};

QString roman(int n)
{
    static const std::pair<int, const char *> parts[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"},
        {90, "xc"}, {50, "l"}, {40, "xl"}, {10, "x"}, {9, "ix"}, {5, "v"}, {4, "iv"}, {1, "i"}};
    QString out;
    for (const auto &[value, text] : parts) {
        while (n >= value && out.size() < 64) {
            out += QLatin1String(text);
            n -= value;
        }
    }
    return out;
}

// Counts without a zero digit, hence the decrement before each division: 27 becomes 26, which
// gives a with 1 left over, which gives another a, so "aa".
QString letters(int n)
{
    QString out;
    while (n > 0) {
        --n;
        out.prepend(QChar(u'a' + n % 26));
        n /= 26;
    }
    return out;
}

} // namespace

QTextFrameFormat::BorderStyle borderStyleOf(QByteArrayView word)
{
    for (const BorderName &b : BorderNames) {
        if (word == b.word)
            return b.style;
    }
    return QTextFrameFormat::BorderStyle_None;
}

const char *borderWord(QTextFrameFormat::BorderStyle style)
{
    for (const BorderName &b : BorderNames) {
        if (b.style == style)
            return b.word;
    }
    return "brdrs";
}

QString listMarkText(QTextListFormat::Style style, int n)
{
    switch (style) {
    case QTextListFormat::ListUpperRoman: return roman(n).toUpper() + QLatin1Char('.');
    case QTextListFormat::ListLowerRoman: return roman(n) + QLatin1Char('.');
    case QTextListFormat::ListUpperAlpha: return letters(n).toUpper() + QLatin1Char('.');
    case QTextListFormat::ListLowerAlpha: return letters(n) + QLatin1Char('.');
    default: return QString::number(n) + QLatin1Char('.');
    }
}

const QTextList *previousListPiece(const QTextList *list)
{
    // The nearest list of the same style and level before the piece's first paragraph: the
    // piece before it, however many items edits have since given either.
    if (!list || list->format().intProperty(ListNumberOffset) <= 0 || list->count() == 0)
        return nullptr;
    const QTextListFormat lf = list->format();
    for (QTextBlock b = list->item(0).previous(); b.isValid(); b = b.previous()) {
        const QTextList *other = b.textList();
        if (other && other != list && other->format().style() == lf.style() && other->format().indent() == lf.indent())
            return other;
    }
    return nullptr;
}

namespace {

// The items of the pieces before a piece, remembered per document until its next change (a
// paint asks for every shown item, and each would walk back over all the pieces before it).
// Only on the document's own thread: a save on another thread counts them itself.
constexpr char PieceCountsProperty[] = "rtfListPieceCounts";

class PieceCounts : public QObject {
public:
    explicit PieceCounts(QTextDocument *doc) : QObject(doc)
    {
        connect(doc, &QTextDocument::contentsChanged, this, [this] { before.clear(); });
    }
    std::unordered_map<const QTextList *, int> before;
};

int countItemsBefore(const QTextList *list)
{
    int before = 0;
    for (const QTextList *piece = previousListPiece(list); piece; piece = previousListPiece(piece))
        before += piece->count();
    return before;
}

int itemsBefore(const QTextList *list)
{
    if (list->format().intProperty(ListNumberOffset) <= 0)
        return 0;
    auto *doc = const_cast<QTextDocument *>(list->document());
    if (!doc || doc->thread() != QThread::currentThread())
        return countItemsBefore(list);
    // Found through a property: the document's children are its lists, too many to search.
    auto *counts = static_cast<PieceCounts *>(doc->property(PieceCountsProperty).value<QObject *>());
    if (!counts || counts->parent() != doc) { // (a copy of the document carries no counts of its own)
        counts = new PieceCounts(doc);
        doc->setProperty(PieceCountsProperty, QVariant::fromValue<QObject *>(counts));
    }
    if (const auto it = counts->before.find(list); it != counts->before.end())
        return it->second;
    // Back to a piece already counted (or the first), then forward, remembering each: a
    // walk down a long list costs one step per piece.
    std::vector<const QTextList *> chain{list};
    int before = 0;
    for (const QTextList *p = previousListPiece(list); p; p = previousListPiece(p)) {
        if (const auto it = counts->before.find(p); it != counts->before.end()) {
            before = it->second + p->count();
            break;
        }
        chain.push_back(p);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        counts->before.emplace(*it, before);
        before += (*it)->count();
    }
    return counts->before.at(list);
}

} // namespace

int listItemNumber(const QTextBlock &block)
{
    const QTextList *list = block.textList();
    if (!list)
        return 0;
    const int index = list->itemNumber(block);
    if (index < 0)
        return 0;
    return index + 1 + itemsBefore(list);
}

QString listItemText(const QTextBlock &block)
{
    const QTextList *list = block.textList();
    if (!list)
        return QString();
    const QTextListFormat::Style style = list->format().style();
    if (style != QTextListFormat::ListDecimal && style != QTextListFormat::ListLowerAlpha
        && style != QTextListFormat::ListUpperAlpha && style != QTextListFormat::ListLowerRoman
        && style != QTextListFormat::ListUpperRoman)
        return QString();
    // Without the offset the list starts its own count at 1, so Qt's text for the item is already
    // right.
    if (!list->format().hasProperty(ListNumberOffset))
        return list->itemText(block); // its own prefix and suffix, if it has them
    const int n = listItemNumber(block);
    return n > 0 ? listMarkText(style, n) : QString();
}

std::vector<std::pair<int, QString>> numberedListMarks(const QTextDocument *doc, bool *pieces)
{
    struct Seen {
        int before = 0; // items of the pieces before this one
        int items = 0;  // items of this one met so far
    };
    std::unordered_map<const QTextList *, Seen> seen;
    std::vector<std::pair<int, QString>> marks;
    bool anyPiece = false;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QTextList *list = block.textList();
        if (!list)
            continue;
        const QTextListFormat lf = list->format();
        const QTextListFormat::Style style = lf.style();
        if (style != QTextListFormat::ListDecimal && style != QTextListFormat::ListLowerAlpha
            && style != QTextListFormat::ListUpperAlpha && style != QTextListFormat::ListLowerRoman
            && style != QTextListFormat::ListUpperRoman)
            continue;
        auto it = seen.find(list);
        if (it == seen.end()) {
            Seen s;
            if (lf.hasProperty(ListNumberOffset)) {
                anyPiece = true;
                // The piece before was met earlier in the document, with all its items.
                if (const QTextList *previous = previousListPiece(list)) {
                    const auto p = seen.find(previous);
                    s.before = p != seen.end() ? p->second.before + previous->count()
                                               : listItemNumber(previous->item(0)) - 1 + previous->count();
                }
            }
            it = seen.emplace(list, s).first;
        }
        const int n = ++it->second.items;
        if (lf.hasProperty(ListNumberOffset))
            marks.emplace_back(block.blockNumber(), listMarkText(style, it->second.before + n));
        else if (lf.hasProperty(QTextFormat::ListNumberPrefix) || lf.hasProperty(QTextFormat::ListNumberSuffix))
            marks.emplace_back(block.blockNumber(), list->itemText(block));
        else
            marks.emplace_back(block.blockNumber(), listMarkText(style, n));
    }
    if (pieces)
        *pieces = anyPiece;
    return marks;
}

QString documentText(const QTextDocument *doc)
{
    const QString raw = doc->toRawText();
    QString out;
    out.reserve(raw.size() + raw.size() / 16);
    for (const QChar c : raw) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c.unicode() == 0xFDD0
            || c.unicode() == 0xFDD1)
            out += QLatin1String("\r\n");
        else
            out += c;
    }
    return out;
}

} // namespace rtf
