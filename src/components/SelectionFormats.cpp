#include "components/SelectionFormats.h"
#include "components/ParagraphCodes.h"

#include "platform/Screen.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <QObject>

#include <vector>

namespace {

using richtext::alignmentCode;
using richtext::hasBullet;

// One property's state while the scan runs: nothing seen yet, one value, or mixed.
template<typename T> struct Tally {
    std::optional<T> value;
    bool mixed = false;
    bool settled = false; // known before the scan (uniform over the document) or mixed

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
    void merge(const Tally &other)
    {
        if (other.mixed) {
            mixed = settled = true;
            value.reset();
        } else if (other.value) {
            add(*other.value);
        }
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
        return bold.settled && italic.settled && underline.settled && strike.settled && family.settled && size.settled;
    }
    bool blocksSettled() const { return bullet.settled && alignment.settled; }
    bool allSettled() const { return charsSettled() && blocksSettled(); }

    void merge(const Scan &o)
    {
        bold.merge(o.bold);
        italic.merge(o.italic);
        underline.merge(o.underline);
        strike.merge(o.strike);
        family.merge(o.family);
        size.merge(o.size);
        bullet.merge(o.bullet);
        alignment.merge(o.alignment);
    }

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

// Marks of the formats already looked at in one scan, by their index in the document's
// format table: each distinct format is looked at once, however many runs use it.
class SeenFormats {
public:
    bool firstTime(int index)
    {
        if (index < 0)
            return true;
        if (size_t(index) >= m_seen.size())
            m_seen.resize(size_t(index) + 1, false);
        if (m_seen[size_t(index)])
            return false;
        m_seen[size_t(index)] = true;
        return true;
    }

private:
    std::vector<bool> m_seen;
};

struct Seen {
    SeenFormats chars, blocks;
};

// Adds one paragraph: its bullet and alignment unless `blockToo` is false, and its runs
// that lie in [s, e) (every run when `whole`).
void scanBlock(const QTextBlock &b, bool blockToo, bool whole, int s, int e, const QFont &defaultFont, Scan &scan,
    Seen &seen, bool *anyFragment)
{
    if (blockToo && !scan.blocksSettled() && seen.blocks.firstTime(b.blockFormatIndex())) {
        scan.bullet.add(hasBullet(b));
        scan.alignment.add(alignmentCode(b.blockFormat().alignment()));
    }
    if (scan.charsSettled())
        return;
    for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (!whole) {
            const int fs = f.position();
            if (fs + f.length() <= s)
                continue;
            if (fs >= e)
                break;
        }
        *anyFragment = true;
        if (seen.chars.firstTime(f.charFormatIndex()))
            scan.addChar(charValues(f.charFormat(), defaultFont));
        if (scan.charsSettled())
            break;
    }
}

int g_chunkBlocks = 512;

// The formats of whole runs of paragraphs (chunks of g_chunkBlocks by paragraph number),
// kept with the document and dropped where it changes, so that a selection over many
// paragraphs is answered from a few summaries instead of its every run.
class ChunkSummaries : public QObject {
public:
    explicit ChunkSummaries(QTextDocument *doc) : QObject(doc), m_doc(doc)
    {
        setObjectName(QStringLiteral("SelectionFormatsChunks"));
        m_blockCount = doc->blockCount();
        m_chunkBlocks = g_chunkBlocks;
        connect(doc, &QTextDocument::contentsChange, this, &ChunkSummaries::changed);
    }

    static ChunkSummaries *of(const QTextDocument *doc)
    {
        auto *d = const_cast<QTextDocument *>(doc);
        auto *c = d->findChild<ChunkSummaries *>(QStringLiteral("SelectionFormatsChunks"), Qt::FindDirectChildrenOnly);
        return c ? c : new ChunkSummaries(d);
    }

    int chunkBlocks() const { return m_chunkBlocks; }

    const Scan &chunk(int k)
    {
        const QFont font = m_doc->defaultFont();
        if (font != m_font || m_chunkBlocks != g_chunkBlocks) {
            m_font = font;
            m_chunkBlocks = g_chunkBlocks;
            m_chunks.clear();
        }
        if (size_t(k) >= m_chunks.size())
            m_chunks.resize(size_t(k) + 1);
        std::optional<Scan> &slot = m_chunks[size_t(k)];
        if (!slot) {
            Scan scan;
            Seen seen;
            bool any = false;
            QTextBlock b = m_doc->findBlockByNumber(k * m_chunkBlocks);
            for (int i = 0; i < m_chunkBlocks && b.isValid(); ++i, b = b.next())
                scanBlock(b, true, true, 0, 0, font, scan, seen, &any);
            slot = scan;
        }
        return *slot;
    }

private:
    void changed(int from, int, int added)
    {
        const int count = m_doc->blockCount();
        const int first = m_doc->findBlock(from).blockNumber();
        if (first < 0) {
            m_chunks.clear();
        } else if (count != m_blockCount) {
            // Paragraphs came or went: every chunk from here on holds other paragraphs now.
            if (size_t(first / m_chunkBlocks) < m_chunks.size())
                m_chunks.resize(size_t(first / m_chunkBlocks));
        } else {
            const int last = qMax(first, m_doc->findBlock(from + qMax(added, 0)).blockNumber());
            for (int k = first / m_chunkBlocks; k <= last / m_chunkBlocks && size_t(k) < m_chunks.size(); ++k)
                m_chunks[size_t(k)].reset();
        }
        m_blockCount = count;
    }

    QTextDocument *m_doc;
    int m_blockCount = 0;
    int m_chunkBlocks = 512;
    QFont m_font;
    std::vector<std::optional<Scan>> m_chunks;
};

} // namespace

void SetSelectionScanChunkBlocks(int blocks) { g_chunkBlocks = qMax(1, blocks); }

SelectionFormats ScanSelectionFormats(const QTextCursor &cursor)
{
    // The control's cursor is null for a moment while its text is replaced.
    Scan scan;
    if (cursor.isNull())
        return scan.result();
    const QTextDocument *doc = cursor.document();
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
    if (scan.allSettled())
        return scan.result();

    Seen seen;
    bool anyFragment = false;
    const QTextBlock first = doc->findBlock(s);
    QTextBlock last = doc->findBlock(e);
    // A selection that ends right at the start of a paragraph does not take it in.
    const bool endsAtStart = last != first && e == last.position();
    if (endsAtStart)
        last = last.previous();
    const int firstNumber = first.blockNumber();
    const int lastNumber = last.blockNumber();

    // The paragraphs between the first and the last are wholly selected: whole chunks of
    // them come from their summaries, the rest run by run.
    scanBlock(first, true, false, s, e, defaultFont, scan, seen, &anyFragment);
    if (first != last && !scan.allSettled()) {
        ChunkSummaries *chunks = ChunkSummaries::of(doc);
        const int size = chunks->chunkBlocks();
        int n = firstNumber + 1;
        QTextBlock b = first.next();
        while (n < lastNumber && !scan.allSettled()) {
            if (n % size == 0 && n + size <= lastNumber) {
                const Scan &summary = chunks->chunk(n / size);
                scan.merge(summary);
                anyFragment = anyFragment || summary.family.value || summary.family.mixed;
                n += size;
                b = doc->findBlockByNumber(n);
                continue;
            }
            scanBlock(b, true, true, s, e, defaultFont, scan, seen, &anyFragment);
            b = b.next();
            ++n;
        }
        if (!scan.allSettled())
            scanBlock(last, true, endsAtStart, s, e, defaultFont, scan, seen, &anyFragment);
    }
    if (!anyFragment && !scan.charsSettled()) {
        // Only paragraph breaks selected: the format at the start.
        QTextCursor at(const_cast<QTextDocument *>(doc));
        at.setPosition(s);
        scan.addChar(charValues(at.charFormat(), defaultFont));
    }
    return scan.result();
}
