#include "components/SelectionFormats.h"

#include "platform/Screen.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <vector>

namespace {

// One property's state while the scan runs: nothing seen yet, one value, or mixed.
template<typename T>
struct Tally {
    std::optional<T> value;
    bool mixed = false;
    bool settled = false;   // known before the scan (uniform over the document) or mixed

    void add(const T &v)
    {
        if (mixed)
            return;
        if (!value)
            value = v;
        else if (*value != v) {
            mixed = true;
            settled = true;
            value.reset();
        }
    }
    void settle(const T &v)
    {
        value = v;
        settled = true;
    }
    std::optional<T> result() const { return mixed ? std::nullopt : value; }
};

struct CharValues {
    bool bold, italic, underline, strike;
    QString family;
    double size;
};

CharValues charValues(const QTextCharFormat &f, const QFont &defaultFont)
{
    CharValues v;
    v.bold = f.fontWeight() >= QFont::Bold;
    v.italic = f.fontItalic();
    v.underline = f.fontUnderline();
    v.strike = f.fontStrikeOut();
    QString family = f.fontFamilies().toStringList().value(0);
    if (family.isEmpty())
        family = f.stringProperty(QTextFormat::FontFamily);
    if (family.isEmpty())
        family = defaultFont.family();
    v.family = platform::Screen::familyName(family);
    const double size = f.fontPointSize();
    v.size = size > 0 ? size : defaultFont.pointSizeF();
    return v;
}

int alignmentCode(Qt::Alignment alignment)
{
    const Qt::Alignment h = alignment & Qt::AlignHorizontal_Mask;
    if (h & Qt::AlignHCenter)
        return 2;
    if (h & Qt::AlignJustify)
        return 3;
    if (h & Qt::AlignRight)
        return 1;
    return 0;
}

bool hasBullet(const QTextBlock &block)
{
    const QTextList *list = block.textList();
    return list && list->format().style() == QTextListFormat::ListDisc;
}

struct Scan {
    Tally<bool> bold, italic, underline, strike, bullet;
    Tally<QString> family;
    Tally<double> size;
    Tally<int> alignment;

    void addChar(const CharValues &v)
    {
        bold.add(v.bold);
        italic.add(v.italic);
        underline.add(v.underline);
        strike.add(v.strike);
        family.add(v.family);
        size.add(v.size);
    }
    bool charsSettled() const
    {
        return bold.settled && italic.settled && underline.settled && strike.settled && family.settled
               && size.settled;
    }
    bool blocksSettled() const { return bullet.settled && alignment.settled; }

    SelectionFormats result() const
    {
        SelectionFormats r;
        r.bold = bold.result();
        r.italic = italic.result();
        r.underline = underline.result();
        r.strikeThru = strike.result();
        r.fontName = family.result();
        r.fontSize = size.result();
        r.bullet = bullet.result();
        r.alignment = alignment.result();
        return r;
    }
};

// Settles every property on which all formats of the document agree. The format table is
// small next to the text (one entry per distinct format), and every format in use is in it.
void settleFromFormatTable(const QTextDocument *doc, Scan &scan)
{
    const QFont defaultFont = doc->defaultFont();
    Scan table;
    bool anyChar = false;
    bool anyBulletList = false;
    const QList<QTextFormat> formats = doc->allFormats();
    for (const QTextFormat &f : formats) {
        if (f.isCharFormat()) {
            table.addChar(charValues(f.toCharFormat(), defaultFont));
            anyChar = true;
        } else if (f.isBlockFormat()) {
            table.alignment.add(alignmentCode(f.toBlockFormat().alignment()));
        } else if (f.isListFormat() && f.toListFormat().style() == QTextListFormat::ListDisc) {
            anyBulletList = true;
        }
    }
    auto settleIfUniform = [](auto &target, const auto &tally) {
        if (!tally.mixed && tally.value)
            target.settle(*tally.value);
    };
    if (anyChar) {
        settleIfUniform(scan.bold, table.bold);
        settleIfUniform(scan.italic, table.italic);
        settleIfUniform(scan.underline, table.underline);
        settleIfUniform(scan.strike, table.strike);
        settleIfUniform(scan.family, table.family);
        settleIfUniform(scan.size, table.size);
    }
    settleIfUniform(scan.alignment, table.alignment);
    if (!anyBulletList)
        scan.bullet.settle(false);
}

} // namespace

SelectionFormats ScanSelectionFormats(const QTextCursor &cursor)
{
    const QTextDocument *doc = cursor.document();
    Scan scan;
    if (!doc)
        return scan.result();
    const QFont defaultFont = doc->defaultFont();
    const int s = cursor.selectionStart();
    const int e = cursor.selectionEnd();

    if (s == e) {
        // The caret: its own character format and its paragraph.
        scan.addChar(charValues(cursor.charFormat(), defaultFont));
        const QTextBlock b = cursor.block();
        scan.bullet.add(hasBullet(b));
        scan.alignment.add(alignmentCode(b.blockFormat().alignment()));
        return scan.result();
    }

    settleFromFormatTable(doc, scan);

    // Each distinct format is looked at once, however many fragments and paragraphs use it.
    std::vector<bool> seenChar, seenBlock;
    auto firstTime = [](std::vector<bool> &seen, int index) {
        if (index < 0)
            return true;
        if (size_t(index) >= seen.size())
            seen.resize(size_t(index) + 1, false);
        if (seen[size_t(index)])
            return false;
        seen[size_t(index)] = true;
        return true;
    };

    bool anyFragment = false;
    const QTextBlock first = doc->findBlock(s);
    const QTextBlock last = doc->findBlock(e);
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        const bool charsDone = scan.charsSettled();
        const bool blocksDone = scan.blocksSettled();
        if (charsDone && blocksDone)
            break;
        const bool isLast = b == last;
        const bool endsAtThisStart = isLast && e == b.position();
        if (!blocksDone && !endsAtThisStart && firstTime(seenBlock, b.blockFormatIndex())) {
            scan.bullet.add(hasBullet(b));
            scan.alignment.add(alignmentCode(b.blockFormat().alignment()));
        }
        if (!charsDone && !endsAtThisStart) {
            // Only the first and the last paragraph can hold text outside the selection;
            // the runs of the ones between need no position checks.
            const bool edge = b == first || isLast;
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                if (edge) {
                    const int fs = f.position();
                    if (fs + f.length() <= s)
                        continue;
                    if (fs >= e)
                        break;
                }
                anyFragment = true;
                if (firstTime(seenChar, f.charFormatIndex()))
                    scan.addChar(charValues(f.charFormat(), defaultFont));
                if (scan.charsSettled())
                    break;
            }
        }
        if (isLast)
            break;
    }
    if (!anyFragment && !scan.charsSettled()) {
        // Only paragraph breaks selected: the format at the start.
        QTextCursor at(const_cast<QTextDocument *>(doc));
        at.setPosition(s);
        scan.addChar(charValues(at.charFormat(), defaultFont));
    }
    return scan.result();
}
