#include "components/LazyDocumentLayout.h"

#include "components/TextLayoutSteps.h"
#include "components/LazyTableLayout.h"
#include "components/rtf/Rtf.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>
#include <QTextObjectInterface>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

constexpr int GroupSize = 128;
// Characters whose shaped lines are kept; paragraphs beyond it are laid out again when
// they are next needed (their heights stay known).
constexpr qsizetype ShapedBudget = qsizetype(1) << 20;
constexpr qreal Unlimited = qreal(1 << 24);
constexpr QChar LineSeparator(0x2028);
// A run of characters with no space longer than this is one no line can break inside at a
// word boundary; a line that can reach one breaks anywhere.
constexpr int RunReach = 2048;
// An edit that touched paragraphs held shaped lays out again at once at most this many of
// the paragraphs it left (a paste of many paragraphs waits for them to be shown).
constexpr size_t MaxRelaidOnEdit = 16;

// Pictures: the image resource the format names, at the size the format gives.
class ImageHandler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    explicit ImageHandler(QObject *parent) : QObject(parent) { }

    // A side given in the format wins, and a missing side follows the picture's proportions: a 400
    // by 200 picture with only a width of 100 becomes 200 * 100 / 400 = 50 high. With neither side
    // given the picture's own pixel size is used. The checks on the picture's sides avoid dividing
    // by zero when no picture could be loaded.
    QSizeF intrinsicSize(QTextDocument *doc, int, const QTextFormat &format) override
    {
        const QTextImageFormat f = format.toImageFormat();
        const QImage image = imageOf(doc, f);
        QSizeF size(f.width() > 0 ? f.width() : image.width(), f.height() > 0 ? f.height() : image.height());
        if (f.width() > 0 && f.height() <= 0 && image.width() > 0)
            size.setHeight(image.height() * f.width() / image.width());
        if (f.height() > 0 && f.width() <= 0 && image.height() > 0)
            size.setWidth(image.width() * f.height() / image.height());
        return size;
    }

    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *doc, int, const QTextFormat &format) override
    {
        const QImage image = imageOf(doc, format.toImageFormat());
        if (!image.isNull())
            painter->drawImage(rect, image);
    }

private:
    // The resource may be held as an image, a pixmap or encoded bytes, tried in that order. Bytes
    // that cannot be decoded give a null image, which has size 0 by 0 and is not drawn.
    static QImage imageOf(QTextDocument *doc, const QTextImageFormat &f)
    {
        const QVariant v = doc->resource(QTextDocument::ImageResource, QUrl(f.name()));
        if (v.canConvert<QImage>())
            return v.value<QImage>();
        if (v.canConvert<QPixmap>())
            return v.value<QPixmap>().toImage();
        QImage image;
        image.loadFromData(v.toByteArray());
        return image;
    }
};

qreal lineSpacing(const QTextBlockFormat &format, qreal natural)
{
    switch (format.lineHeightType()) {
    case QTextBlockFormat::ProportionalHeight: return natural * format.lineHeight() / 100.0;
    case QTextBlockFormat::FixedHeight: return format.lineHeight();
    case QTextBlockFormat::MinimumHeight: return std::max(natural, format.lineHeight());
    case QTextBlockFormat::LineDistanceHeight: return natural + format.lineHeight();
    default: return natural;
    }
}

} // namespace

// countSeparators takes a start and an end position, end excluded, and returns the number of line
// separators between them. It may be empty; the paragraph's text is then searched instead.
LazyDocumentLayout::LazyDocumentLayout(QTextDocument *document, std::function<int(int, int)> countSeparators)
    : QAbstractTextDocumentLayout(document), m_countSeparators(std::move(countSeparators))
{
    registerHandler(QTextFormat::ImageObject, new ImageHandler(this));
    // contentsChange comes just before documentChanged for an edit; a change of width or
    // of the default font calls documentChanged alone.
    connect(document, &QTextDocument::contentsChange, this, [this] { m_contentsChanging = true; });
}

LazyDocumentLayout::~LazyDocumentLayout() = default;

bool LazyDocumentLayout::suits(const QTextDocument *document)
{
    const QList<QTextFrame *> frames = document->rootFrame()->childFrames();
    return std::all_of(frames.cbegin(), frames.cend(), [](const QTextFrame *f) { return LazyTableLayout::suits(f); });
}

qreal LazyDocumentLayout::margin() const { return document()->documentMargin(); }
qreal LazyDocumentLayout::leftMargin() const { return document()->rootFrame()->frameFormat().leftMargin(); }
qreal LazyDocumentLayout::rightMargin() const { return document()->rootFrame()->frameFormat().rightMargin(); }

qreal LazyDocumentLayout::textWidth() const
{
    const qreal width = document()->pageSize().width();
    if (width <= 0 || document()->defaultTextOption().wrapMode() == QTextOption::NoWrap)
        return Unlimited;
    return std::max<qreal>(width - leftMargin() - rightMargin(), 1);
}

// The format of the first fragment stands for the whole paragraph, and the result is cached by
// that format's index. Character width is an average over a sample sentence. Both values are at
// least 1, which keeps heightOf from dividing by zero. The default font is part of the result, so
// rebuildAll must empty the cache.
const LazyDocumentLayout::Metrics &LazyDocumentLayout::metricsFor(const QTextBlock &block) const
{
    const QTextBlock::iterator it = block.begin();
    const int index = it.atEnd() ? block.charFormatIndex() : it.fragment().charFormatIndex();
    auto found = m_metrics.find(index);
    if (found != m_metrics.end())
        return *found;
    const QTextCharFormat cf = it.atEnd() ? block.charFormat() : it.fragment().charFormat();
    const QFont font = cf.font().resolve(document()->defaultFont());
    const QFontMetricsF fm(font, paintDevice());
    static const QString sample = QStringLiteral("The quick brown fox jumps over the lazy dog, 0123456789.");
    Metrics m;
    m.lineHeight = std::max<qreal>(fm.height(), 1);
    m.charWidth = std::max<qreal>(fm.horizontalAdvance(sample) / sample.size(), 1);
    return *m_metrics.insert(index, m);
}

// A list's indent is added to the paragraph's own: a left margin of 10, paragraph indent 1 and
// list indent 1 at an indent width of 40 give 90.
qreal LazyDocumentLayout::leftIndent(const QTextBlock &block, const QTextBlockFormat &format) const
{
    qreal left = format.leftMargin() + format.indent() * document()->indentWidth();
    if (const QTextList *list = block.textList())
        left += list->format().indent() * document()->indentWidth();
    return left;
}

qreal LazyDocumentLayout::spaceAbove(const QTextBlock &block, const QTextBlockFormat &format) const
{
    // As Qt's own layout spaces paragraphs: the larger of the space below the one before and
    // the space above this one; none above the first paragraph nor below the last.
    const QTextBlock previous = block.previous();
    if (!previous.isValid() || tableOf(previous))
        return 0;
    return std::max(format.topMargin(), previous.blockFormat().bottomMargin());
}

// Collects the inputs of heightOf that follow from formats and document settings alone. Nothing
// that depends on the text may go in here, because rebuildAll shares one Shape among all
// paragraphs with the same two format indexes.
LazyDocumentLayout::Shape LazyDocumentLayout::shapeOf(const QTextBlock &block, const QTextBlockFormat &format) const
{
    const Metrics &m = metricsFor(block);
    Shape shape;
    shape.width = textWidth() - leftIndent(block, format) - format.rightMargin();
    shape.step = lineSpacing(format, m.lineHeight);
    shape.charWidth = m.charWidth;
    shape.top = format.topMargin();
    shape.bottom = format.bottomMargin();
    shape.unbreakable = format.nonBreakableLines();
    return shape;
}

// Estimates without shaping. At width 500 and character width 7 a line holds 71 characters; 1000
// characters with one separator average 499.5 per stretch, which needs 8 lines, so 16 in all. At a
// step of 18 with 10 above, the height is 298.
float LazyDocumentLayout::heightOf(const Shape &shape, qsizetype characters, int separators, qreal above) const
{
    qreal lines = separators + 1;
    if (shape.width < Unlimited / 2 && !shape.unbreakable) {
        // The lines between separators are taken as equally long.
        const qreal perLine = std::max<qreal>(std::floor(shape.width / shape.charWidth), 1);
        const qreal average = qreal(std::max<qsizetype>(characters - separators, 0)) / (separators + 1);
        lines *= std::max<qreal>(std::ceil(average / perLine), 1);
    }
    return float(lines * shape.step + above);
}

// A block's length includes its closing paragraph mark, which takes no room on a line, hence the
// minus one.
float LazyDocumentLayout::estimate(const QTextBlock &block, int separators) const
{
    const QTextBlockFormat bf = block.blockFormat();
    return heightOf(shapeOf(block, bf), block.length() - 1, separators, spaceAbove(block, bf));
}

LazyDocumentLayout::Info LazyDocumentLayout::measure(const QTextBlock &block) const
{
    Info info;
    info.format = block.blockFormatIndex();
    if (QTextTable *table = tableOf(block)) {
        // The table's first paragraph holds its height, and whether the table is laid out;
        // the others none.
        if (block.position() == table->firstPosition()) {
            info.height = tableHeight(table, false);
            const LazyTableLayout *t = tableLayout(table);
            info.laidOut = t->isLaidOut() && t->available() == textWidth();
        }
        return info;
    }
    info.separators = separatorsIn(block, block.position());
    info.height = estimate(block, info.separators);
    if (emptyAfterTable(block))
        info.height = 0;
    else if (emptyBeforeTable(block))
        info.height = float(spaceAbove(block, block.blockFormat()));
    return info;
}

// The position is passed in because rebuildAll already carries it along. A length of 1 is an empty
// paragraph holding just its end mark, and that mark is left out of the counted range.
int LazyDocumentLayout::separatorsIn(const QTextBlock &block, int position) const
{
    if (block.length() <= 1)
        return 0;
    if (m_countSeparators)
        return m_countSeparators(position, position + block.length() - 1);
    return int(block.text().count(LineSeparator));
}

// Must pick the same index as metricsFor, since rebuildAll uses it to decide which paragraphs may
// share a Shape.
int LazyDocumentLayout::firstCharFormatIndex(const QTextBlock &block)
{
    const QTextBlock::iterator it = block.begin();
    return it.atEnd() ? block.charFormatIndex() : it.fragment().charFormatIndex();
}

// ---- heights ---------------------------------------------------------------------------

void LazyDocumentLayout::refreshGroups() const
{
    if (m_groupsValid)
        return;
    // Rounded up so that a partly filled last group gets a sum too: 300 paragraphs make 3 groups.
    const size_t groups = (m_info.size() + GroupSize - 1) / GroupSize;
    m_groupSums.assign(groups, 0.0);
    m_total = 0;
    for (size_t i = 0; i < m_info.size(); ++i)
        m_groupSums[i / GroupSize] += m_info[i].height;
    for (double g : m_groupSums)
        m_total += g;
    m_groupsValid = true;
}

// Applies only the difference to the group sum and the total, so one paragraph's new height costs
// no re-adding. It reads the old height from the record, so the record must not be overwritten
// beforehand. With invalid sums only the record changes, as refreshGroups will add everything up
// later.
void LazyDocumentLayout::setHeight(int number, float height) const
{
    Info &info = m_info[size_t(number)];
    if (m_groupsValid) {
        m_groupSums[size_t(number) / GroupSize] += double(height) - info.height;
        m_total += double(height) - info.height;
    }
    info.height = height;
}

// For paragraph 300 this adds the sums of groups 0 and 1, then the heights of 256 to 299. The
// result rests on estimates for paragraphs not yet laid out, so it can move when one above is
// shaped.
qreal LazyDocumentLayout::topOf(int number) const
{
    refreshGroups();
    double y = 0;
    const int group = number / GroupSize;
    for (int g = 0; g < group; ++g)
        y += m_groupSums[size_t(g)];
    for (int i = group * GroupSize; i < number; ++i)
        y += m_info[size_t(i)].height;
    return margin() + y;
}

// A y above the text gives the first paragraph and one below it the last. With a margin of 4 and
// heights of 20, y 50 leaves 46, then 26, then 6, so the answer is 2. A y exactly on a boundary
// belongs to the lower paragraph. The heights may be estimates, so callers lay the paragraph out
// and go on from there.
int LazyDocumentLayout::blockAt(qreal y) const
{
    refreshGroups();
    if (m_info.empty())
        return 0;
    double rest = y - margin();
    size_t g = 0;
    while (g + 1 < m_groupSums.size() && rest >= m_groupSums[g]) {
        rest -= m_groupSums[g];
        ++g;
    }
    size_t i = g * GroupSize;
    const size_t end = std::min(m_info.size(), i + GroupSize);
    while (i + 1 < end && rest >= m_info[i].height) {
        rest -= m_info[i].height;
        ++i;
    }
    return int(i);
}

// ---- laying out ------------------------------------------------------------------------

std::vector<std::pair<int, int>> LazyDocumentLayout::unbreakableRuns(const QTextBlock &block)
{
    std::vector<std::pair<int, int>> runs;
    if (block.length() <= RunReach)
        return runs;
    const QString text = block.text();
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i <= n; ++i) {
        if (i == n || text.at(i).isSpace()) {
            if (i - start > RunReach)
                runs.emplace_back(int(start), int(i));
            start = i + 1;
        }
    }
    return runs;
}

void LazyDocumentLayout::layoutBlock(const QTextBlock &block, int number) const
{
    QTextLayout *tl = block.layout();
    const QTextBlockFormat bf = block.blockFormat();
    if (wantsPieces(block, number)) {
        Info &info = m_info[size_t(number)];
        if (!info.pieces)
            info.pieces = std::make_shared<LongParagraphLayout>();
        tl->clearLayout();
        qreal widest = 0;
        const qreal lines = info.pieces->layout(block, pieceStyle(block), &widest);
        m_widest = std::max(m_widest, leftIndent(block, bf) + widest + bf.rightMargin());
        settle(number, float(lines + spaceAbove(block, bf)), textOrigin(block).y() + info.pieces->changedTop());
        return;
    }
    m_info[size_t(number)].pieces.reset();
    QTextOption option = document()->defaultTextOption();
    option.setTextDirection(block.textDirection());
    option.setAlignment(bf.alignment());
    if (bf.nonBreakableLines() || textWidth() >= Unlimited / 2)
        option.setWrapMode(QTextOption::ManualWrap);
    tl->setTextOption(option);
    tl->setCacheEnabled(true);

    const qreal left = leftIndent(block, bf);
    const qreal width = textWidth() >= Unlimited / 2 ? Unlimited : textWidth() - left - bf.rightMargin();
    qreal y = 0;
    bool first = true;
    // Qt breaks a line at a word boundary by first reading on to the end of the word: in a
    // run of characters with no place to break (base64, minified code) every line reads to
    // the run's end, and laying out the paragraph costs the square of its length. A line
    // that meets such a run is broken anywhere instead, as editors do.
    const std::vector<std::pair<int, int>> runs = unbreakableRuns(block);
    if (!runs.empty()) {
        // Such a paragraph is code or data rather than prose: its glyphs are placed without
        // shaping (kerning, ligatures), which halves the cost of laying it out.
        QList<QTextLayout::FormatRange> formats = tl->formats();
        const bool given = std::any_of(formats.cbegin(), formats.cend(), [&](const QTextLayout::FormatRange &r) {
            return r.start == 0 && r.length >= block.length() && r.format.hasProperty(QTextFormat::FontStyleStrategy);
        });
        if (!given) {
            QTextLayout::FormatRange plain;
            plain.start = 0;
            plain.length = block.length();
            plain.format.setFontStyleStrategy(QFont::PreferNoShaping);
            formats.append(plain);
            tl->setFormats(formats);
        }
    }
    QTextOption anywhere = option;
    if (option.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere || option.wrapMode() == QTextOption::WordWrap)
        anywhere.setWrapMode(QTextOption::WrapAnywhere);
    size_t run = 0;
    // Only a run that can reach into the line matters: a generous count of the characters
    // a line can hold (a quarter of the average width each).
    const qreal perLine = std::ceil(4 * width / metricsFor(block).charWidth);
    const int reach = int(std::min<qreal>(RunReach, perLine));
    tl->beginLayout();
    for (QTextLine line = tl->createLine(); line.isValid(); line = tl->createLine()) {
        const qreal x = first ? bf.textIndent() : 0;
        if (!runs.empty()) {
            const int start = line.textStart();
            while (run < runs.size() && runs[run].second <= start)
                ++run;
            const bool meetsRun = run < runs.size() && runs[run].first < start + reach;
            tl->setTextOption(meetsRun ? anywhere : option);
        }
        line.setLineWidth(std::max<qreal>(width - x, 1));
        line.setPosition(QPointF(x, y));
        y += lineSpacing(bf, line.height());
        m_widest = std::max(m_widest, left + x + line.naturalTextWidth() + bf.rightMargin());
        first = false;
    }
    tl->endLayout();
    tl->setTextOption(option);
    const qreal above = spaceAbove(block, bf);
    tl->setPosition(QPointF(leftMargin() + left, above));
    if (QTextTable *table = emptyAfterTable(block)) {
        // At the table's corner: the table is laid out first (its height is kept as ever).
        const QTextBlock first = document()->findBlock(table->firstPosition());
        ensureLaidOut(first, first.blockNumber());
        const LazyTableLayout *t = tableLayout(table);
        tl->setPosition(QPointF(leftMargin() + t->x() + t->width(), tl->lineCount() ? -tl->lineAt(0).height() : 0));
        y = -above;
    } else if (emptyBeforeTable(block)) {
        y = 0;
    }
    settle(number, float(y + above), 0);
}

void LazyDocumentLayout::settle(int number, float height, qreal changedTop) const
{
    const float old = m_info[size_t(number)].height;
    m_info[size_t(number)].laidOut = true;
    remember(number);
    if (height != old) {
        setHeight(number, height);
        sizeMayHaveChanged();
        auto *self = const_cast<LazyDocumentLayout *>(this);
        emit self->heightChanged(topOf(number) + changedTop, qreal(height) - qreal(old));
    }
}

bool LazyDocumentLayout::wantsPieces(const QTextBlock &block, int number) const
{
    // Not for lines that do not wrap (one line of a whole paragraph), nor pictures, which a
    // piece cannot draw; a paragraph in pieces keeps them until it is far shorter.
    const int length = block.length() - 1;
    if (length <= LongParagraphLayout::MinLength / 2
        || (length <= LongParagraphLayout::MinLength && !m_info[size_t(number)].pieces))
        return false;
    if (textWidth() >= Unlimited / 2 || block.blockFormat().nonBreakableLines())
        return false;
    // A paragraph already in pieces was looked through when it took them, and an edit that
    // brings a picture in takes them away (documentChanged).
    if (m_info[size_t(number)].pieces)
        return true;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().isImageFormat())
            return false;
    return true;
}

LongParagraphLayout::Style LazyDocumentLayout::pieceStyle(const QTextBlock &block) const
{
    const QTextBlockFormat bf = block.blockFormat();
    LongParagraphLayout::Style style;
    style.option = document()->defaultTextOption();
    style.option.setTextDirection(block.textDirection());
    style.option.setAlignment(bf.alignment());
    if (!bf.tabPositions().isEmpty())
        style.option.setTabs(bf.tabPositions());
    style.font = document()->defaultFont();
    style.device = paintDevice();
    style.format = bf;
    style.width = textWidth() - leftIndent(block, bf) - bf.rightMargin();
    style.spacing = &lineSpacing;
    style.runReach = RunReach;
    style.reach = int(std::min<qreal>(RunReach, std::ceil(4 * style.width / metricsFor(block).charWidth)));
    return style;
}

QPointF LazyDocumentLayout::textOrigin(const QTextBlock &block) const
{
    const QTextBlockFormat bf = block.blockFormat();
    return QPointF(leftMargin() + leftIndent(block, bf), spaceAbove(block, bf));
}

LongParagraphLayout *LazyDocumentLayout::piecesFor(const QTextBlock &block, int number) const
{
    ensureLaidOut(block, number);
    return m_info[size_t(number)].pieces.get();
}

void LazyDocumentLayout::ensureLaidOut(const QTextBlock &block, int number) const
{
    if (QTextTable *table = tableOf(block)) {
        const int first = block.position() == table->firstPosition()
            ? number
            : document()->findBlock(table->firstPosition()).blockNumber();
        const LazyTableLayout *t = tableLayout(table);
        // A new height can change the width (a scroll bar comes or goes), and that lays
        // everything out anew: once more then, at the width that stays.
        for (int pass = 0;
             pass < 2 && (!m_info[size_t(first)].laidOut || !t->isLaidOut() || t->available() != textWidth()); ++pass)
            layoutTable(table, first);
        // However the table came to be laid out (on a reading thread, say), its paragraph
        // holds its height.
        if (t->isLaidOut() && m_info[size_t(first)].height != float(t->height())) {
            setHeight(first, float(t->height()));
            sizeMayHaveChanged();
        }
        return;
    }
    for (int pass = 0; pass < 2; ++pass) {
        const Info &info = m_info[size_t(number)];
        if (info.laidOut && (info.pieces || block.layout()->lineCount() != 0))
            break;
        layoutBlock(block, number);
    }
}

// Moves the paragraph to the end of the list, leaving the one shaped longest ago in front. Using a
// paragraph that still has its lines does not move it.
void LazyDocumentLayout::remember(int number) const
{
    auto it = std::find(m_recent.begin(), m_recent.end(), number);
    if (it != m_recent.end())
        m_recent.erase(it);
    m_recent.push_back(number);
    // During a draw nothing is dropped, so a large visible area cannot lose lines that were shaped
    // for this same paint.
    if (!m_inDraw)
        evict();
}

void LazyDocumentLayout::evict() const
{
    QTextDocument *doc = document();
    qsizetype characters = 0;
    // A paragraph in pieces keeps its own budget of shaped pieces.
    const auto shapedLength = [&](int n) {
        return size_t(n) < m_info.size() && m_info[size_t(n)].pieces ? 0 : doc->findBlockByNumber(n).length();
    };
    for (int n : m_recent)
        characters += shapedLength(n);
    // The most recent few stay whatever their size: they are what is shown and edited.
    while (m_recent.size() > 8 && characters > ShapedBudget) {
        const QTextBlock b = doc->findBlockByNumber(m_recent.front());
        characters -= shapedLength(m_recent.front());
        if (b.isValid())
            b.layout()->clearLayout();
        m_recent.erase(m_recent.begin());
    }
}

// Keeps the remembered numbers in step with the records. If paragraphs 5 and 6 become three, shift
// is 1: numbers 5 and 6 are dropped and 9 becomes 10.
void LazyDocumentLayout::forget(int from, int to, int shift)
{
    // Paragraphs [from, to] were replaced; those after them moved by shift.
    std::vector<int> kept;
    kept.reserve(m_recent.size());
    for (int n : m_recent) {
        if (n < from)
            kept.push_back(n);
        else if (n > to)
            kept.push_back(n + shift);
    }
    m_recent.swap(kept);
}

LazyDocumentLayout::Basis LazyDocumentLayout::basis() const
{
    const QTextDocument *doc = document();
    const QTextOption option = doc->defaultTextOption();
    Basis b;
    b.pageSize = doc->pageSize();
    b.margin = doc->documentMargin();
    b.left = leftMargin();
    b.right = rightMargin();
    b.indentWidth = doc->indentWidth();
    b.font = doc->defaultFont();
    b.wrap = int(option.wrapMode());
    b.alignment = int(option.alignment());
    b.flags = int(option.flags());
    b.tabStop = option.tabStopDistance();
    b.direction = int(option.textDirection());
    b.designMetrics = doc->useDesignMetrics();
    b.device = paintDevice();
    b.revision = doc->revision();
    b.characters = doc->characterCount();
    b.blocks = doc->blockCount();
    return b;
}

void LazyDocumentLayout::rebuildAll()
{
    m_basis = basis();
    QTextDocument *doc = document();
    const bool keepCounts = m_info.size() == size_t(doc->blockCount());
    for (int n : m_recent)
        if (QTextBlock b = doc->findBlockByNumber(n); b.isValid())
            b.layout()->clearLayout();
    m_recent.clear();
    m_metrics.clear();
    m_widest = 0;
    m_widestTable = 0;
    // Tables are laid out again when next needed; until then their heights count.
    for (auto &[table, layout] : m_tables)
        layout->clear();
    m_recentTables.clear();
    if (!keepCounts) {
        m_info.clear();
        m_info.resize(size_t(doc->blockCount()));
    }
    // One pass: paragraphs of the same paragraph and character format share their shape,
    // and each paragraph's place and the space below the one before are carried along.
    QHash<quint64, Shape> shapes;
    const bool tables = !doc->rootFrame()->childFrames().isEmpty();
    int position = 0;
    qreal bottomBefore = -1;
    size_t n = 0;
    for (QTextBlock b = doc->begin(); b.isValid() && n < m_info.size(); b = b.next(), ++n) {
        const int length = b.length();
        if (tables) {
            if (tableOf(b)) {
                Info &info = m_info[n];
                info = measure(b);
                bottomBefore = -1;
                position += length;
                continue;
            }
        }
        const quint64 key = quint64(quint32(b.blockFormatIndex())) << 32 | quint32(firstCharFormatIndex(b));
        auto shape = shapes.constFind(key);
        if (shape == shapes.constEnd())
            shape = shapes.insert(key, shapeOf(b, b.blockFormat()));
        Info &info = m_info[n];
        info.format = b.blockFormatIndex();
        // Only the width or the fonts changed when the counts are kept: the text, and so the
        // separators, did not.
        if (!keepCounts)
            info.separators = separatorsIn(b, position);
        const qreal above = bottomBefore < 0 ? 0 : std::max(shape->top, bottomBefore);
        info.height = heightOf(*shape, length - 1, info.separators, above);
        info.laidOut = false;
        if (info.pieces)
            info.pieces->clear();
        if (tables && length == 1 && (emptyAfterTable(b) || emptyBeforeTable(b)))
            info.height = emptyAfterTable(b) ? 0 : float(above);
        bottomBefore = shape->bottom;
        position += length;
    }
    m_groupsValid = false;
}

void LazyDocumentLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    QTextDocument *doc = document();
    const bool edit = m_contentsChanging;
    m_contentsChanging = false;
    int firstChanged = 0;
    int lastChanged = -1;
    bool tableMoved = false;
    // The heights and paragraph formats of the edited paragraphs before the edit, when it
    // keeps their count.
    std::vector<std::pair<float, int>> unchanged;
    if (!edit && !m_info.empty() && basis() == m_basis) {
        // Nothing the heights depend on has changed.
        emit update(QRectF(0, 0, Unlimited, Unlimited));
        return;
    }
    for (auto it = m_tables.begin(); it != m_tables.end();)
        it = it->second->table() ? std::next(it) : m_tables.erase(it);
    if (!edit || m_info.empty()) {
        rebuildAll();
    } else {
        const QTextBlock first = doc->findBlock(from);
        QTextBlock last = doc->findBlock(from + std::max(charsAdded, 0));
        if (!last.isValid())
            last = doc->lastBlock();

        const int f = first.isValid() ? first.blockNumber() : 0;
        const int l = std::max(last.blockNumber(), f);
        const int shift = doc->blockCount() - int(m_info.size());
        const int oldLast = l - shift;
        if (oldLast < f - 1 || oldLast >= int(m_info.size())) {
            rebuildAll();
        } else {
            // A table the edit is in lays out again the cell it touched (or the whole table).
            QTextTable *tables[2] = {
                first.isValid() ? tableOf(first) : nullptr, last.isValid() ? tableOf(last) : nullptr};
            if (tables[1] == tables[0])
                tables[1] = nullptr;
            for (QTextTable *table : tables) {
                if (!table)
                    continue;
                auto found = m_tables.find(table);
                if (found != m_tables.end() && found->second->table() == table && found->second->isLaidOut())
                    found->second->relayout(from, std::max(charsAdded, 0), textWidth(), textWidth() + rightMargin());
            }
            std::vector<Info> fresh;
            fresh.reserve(size_t(l - f + 1));
            QTextBlock b = first;
            for (int n = f; n <= l && b.isValid(); ++n, b = b.next())
                fresh.push_back(measure(b));
            const auto bringsObject = [doc](int at, int count) {
                for (int i = at; i < at + count; ++i)
                    if (doc->characterAt(i) == QChar::ObjectReplacementCharacter)
                        return true;
                return false;
            };
            if (shift == 0 && f == l && m_info[size_t(f)].pieces && !fresh.empty() && !bringsObject(from, charsAdded)) {
                // An edit inside a paragraph in pieces: only the touched pieces are laid out
                // again, and the height stays exact meanwhile.
                fresh[0].pieces = m_info[size_t(f)].pieces;
                fresh[0].pieces->edit(from - first.position(), charsRemoved, charsAdded);
                fresh[0].height = m_info[size_t(f)].height;
            }
            // A paragraph whose glyphs are held was shown or looked at lately: it is laid out
            // again at once below, so that the view and the scroll bar see its exact height.
            const bool shaped =
                std::any_of(m_recent.cbegin(), m_recent.cend(), [&](int n) { return n >= f && n <= oldLast; });
            if (shift == 0) {
                // The same paragraphs: one laid out keeps its exact height until it is laid
                // out again. Its estimate would move everything below it on every key.
                b = first;
                for (size_t i = 0; i < fresh.size(); ++i, b = b.next()) {
                    const Info &old = m_info[size_t(f) + i];
                    unchanged.push_back({old.height, old.format});
                    if (old.laidOut && !fresh[i].pieces && !tableOf(b))
                        fresh[i].height = old.height;
                }
            }
            forget(f, oldLast, shift);
            if (shift == 0) {
                for (size_t i = 0; i < fresh.size(); ++i)
                    setHeight(f + int(i), fresh[i].height), m_info[size_t(f) + i] = fresh[i];
            } else {
                m_info.erase(m_info.begin() + f, m_info.begin() + oldLast + 1);
                m_info.insert(m_info.begin() + f, fresh.begin(), fresh.end());
                m_groupsValid = false;
            }
            firstChanged = f;
            lastChanged = f + int(fresh.size()) - 1;
            for (QTextTable *table : tables) {
                if (!table)
                    continue;
                // The table's first paragraph may lie before the edit: its height moves there.
                const int number = doc->findBlock(table->firstPosition()).blockNumber();
                if (number >= 0 && size_t(number) < m_info.size()) {
                    const Info info = measure(doc->findBlockByNumber(number));
                    if (info.height != m_info[size_t(number)].height)
                        tableMoved = true;
                    setHeight(number, info.height);
                    m_info[size_t(number)].laidOut = info.laidOut;
                    firstChanged = std::min(firstChanged, number);
                }
            }
            if (shaped && fresh.size() <= MaxRelaidOnEdit) {
                b = first;
                // A paragraph long enough for pieces that does not hold them yet (a long line
                // split or joined) would be cut whole: that waits until it is shown.
                for (int n = f; n <= lastChanged && b.isValid(); ++n, b = b.next())
                    if (!tableOf(b) && (b.length() <= LongParagraphLayout::MinLength || m_info[size_t(n)].pieces))
                        ensureLaidOut(b, n);
            }
        }
    }
    // Only the edited paragraphs are painted again when everything else stays where it was:
    // as many paragraphs, each as high as before and of the same paragraph format (a list
    // joined or left numbers the ones after it anew).
    bool inPlace = edit && !unchanged.empty() && !tableMoved && lastChanged >= firstChanged;
    for (size_t i = 0; inPlace && i < unchanged.size(); ++i) {
        const Info &now = m_info[size_t(lastChanged + 1 - int(unchanged.size())) + i];
        inPlace = now.height == unchanged[i].first && now.format == unchanged[i].second;
    }
    if (inPlace) {
        const qreal top = topOf(firstChanged);
        const qreal bottom = topOf(lastChanged + 1);
        if (bottom > top) {
            emit update(QRectF(0, top, Unlimited, bottom - top));
            sizeMayHaveChanged();
            return;
        }
    }
    const qreal top = firstChanged > 0 ? topOf(firstChanged) : 0;
    emit update(QRectF(0, top, Unlimited, Unlimited));
    sizeMayHaveChanged();
}

void LazyDocumentLayout::sizeMayHaveChanged() const
{
    auto *self = const_cast<LazyDocumentLayout *>(this);
    const auto report = [self] {
        self->m_sizeChangePending = false;
        const QSizeF size = self->documentSize();
        // Listeners hear only of a real change, so repeated layouts of the same size stay silent.
        if (size != self->m_lastSize) {
            self->m_lastSize = size;
            emit self->documentSizeChanged(size);
        }
    };
    if (!m_inDraw) {
        report();
        return;
    }
    // Not from inside a paint: the scroll bars and a repaint follow once it is over.
    if (m_sizeChangePending)
        return;
    // However many paragraphs change height in one paint, a single report is queued. The layout is
    // the timer's context object, so the call is dropped if the layout is destroyed first.
    m_sizeChangePending = true;
    QTimer::singleShot(0, self, [self, report] {
        report();
        emit self->update(QRectF(0, 0, Unlimited, Unlimited));
    });
}

// Counts paragraphs with a real height, including those whose lines have since been dropped.
int LazyDocumentLayout::laidOutBlocks() const
{
    return int(std::count_if(m_info.begin(), m_info.end(), [](const Info &i) { return i.laidOut; }));
}

// ---- questions -------------------------------------------------------------------------

QSizeF LazyDocumentLayout::documentSize() const
{
    refreshGroups();
    // A table wider than the page widens the document, as with Qt's layout.
    const qreal width = document()->pageSize().width() > 0 && textWidth() < Unlimited / 2
        ? std::max(document()->pageSize().width(), m_widestTable + leftMargin() + rightMargin())
        : m_widest + leftMargin() + rightMargin();
    return QSizeF(width, m_total + 2 * margin());
}

QRectF LazyDocumentLayout::frameBoundingRect(QTextFrame *frame) const
{
    const QTextFrame *root = document()->rootFrame();
    if (frame == root)
        return QRectF(QPointF(0, 0), documentSize());
    QTextFrame *top = frame;
    while (top && top->parentFrame() != root)
        top = top->parentFrame();
    auto *table = qobject_cast<QTextTable *>(top);
    if (!table)
        return QRectF();
    const QTextBlock first = document()->findBlock(table->firstPosition());
    ensureLaidOut(first, first.blockNumber());
    return tableLayout(table)->frameRect(frame).translated(tableOrigin(table, first.blockNumber()));
}

QRectF LazyDocumentLayout::blockBoundingRect(const QTextBlock &block) const
{
    if (!block.isValid() || block.document() != document())
        return QRectF();
    const int n = block.blockNumber();
    if (n < 0 || size_t(n) >= m_info.size())
        return QRectF();
    QTextTable *blockTable = tableOf(block);
    const int unit = blockTable ? document()->findBlock(blockTable->firstPosition()).blockNumber() : n;
    const bool fresh = !m_info[size_t(unit)].laidOut;
    ensureLaidOut(block, n);
    if (fresh)
        settleTablesAbove(unit);
    if (const LongParagraphLayout *pieces = m_info[size_t(n)].pieces.get()) {
        const QPointF origin = textOrigin(block);
        const QTextBlockFormat bf = block.blockFormat();
        const qreal width = textWidth() - leftIndent(block, bf) - bf.rightMargin();
        return QRectF(QPointF(origin.x(), topOf(n) + origin.y()), QSizeF(width, pieces->height()));
    }
    const QTextLayout *tl = block.layout();
    if (QTextTable *table = blockTable) {
        const int first = document()->findBlock(table->firstPosition()).blockNumber();
        const QPointF origin = tableOrigin(table, first) + tableLayout(table)->blockOrigin(block);
        return QRectF(origin, tl->boundingRect().size());
    }
    const qreal above = tl->position().y();
    const qreal height = m_info[size_t(n)].height - above;

    return QRectF(QPointF(tl->position().x(), topOf(n) + above), QSizeF(tl->boundingRect().width(), height));
}

int LazyDocumentLayout::hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const
{
    QTextDocument *doc = document();
    if (m_info.empty())
        return -1;
    int n = blockAt(point.y());
    QTextBlock b = doc->findBlockByNumber(n);
    if (!b.isValid())
        return -1;
    if (QTextTable *table = tableOf(b)) {
        b = doc->findBlock(table->firstPosition());
        n = b.blockNumber();
    }
    ensureLaidOut(b, n);
    qreal top = topOf(n);
    // Laying the paragraph out may have made it shorter than its estimate.
    while (point.y() >= top + m_info[size_t(n)].height && b.next().isValid()) {
        top += m_info[size_t(n)].height;
        if (QTextTable *table = tableOf(b)) {
            const QTextBlock after = doc->findBlock(table->lastPosition() + 1);
            if (!after.isValid() || after.blockNumber() <= n)
                break;
            b = after;
            n = after.blockNumber();
        } else {
            b = b.next();
            ++n;
        }
        ensureLaidOut(b, n);
    }
    if (LongParagraphLayout *pieces = m_info[size_t(n)].pieces.get()) {
        const int at = pieces->hitTest(b, point - textOrigin(b) - QPointF(0, top), accuracy);
        return at < 0 ? -1 : b.position() + at;
    }
    if (QTextTable *table = tableOf(b)) {
        const LazyTableLayout *t = tableLayout(table);
        const QPointF origin = tableOrigin(table, n);
        // Right of the table's last line is the empty paragraph after it, which stands at
        // its lower right corner: a click there goes to that paragraph, as in Qt's layout.
        const QTextBlock after = doc->findBlock(table->lastPosition() + 1);
        if (point.x() >= origin.x() + t->width() && after.isValid() && emptyAfterTable(after) == table) {
            ensureLaidOut(after, after.blockNumber());
            const QTextLayout *tl = after.layout();
            if (tl->lineCount() && point.y() >= topOf(after.blockNumber()) + tl->position().y())
                return after.position();
        }
        return t->hitTest(point - origin, accuracy);
    }
    const QTextLayout *tl = b.layout();
    const int at = layoutsteps::hitTest(tl, point - QPointF(tl->position().x(), top + tl->position().y()), accuracy);
    return at < 0 ? -1 : b.position() + at;
}

// ---- the caret in paragraphs laid out in pieces -----------------------------------------

bool LazyDocumentLayout::inPieces(const QTextBlock &block) const
{
    const int n = block.isValid() && block.document() == document() ? block.blockNumber() : -1;
    return n >= 0 && size_t(n) < m_info.size() && (m_info[size_t(n)].pieces || wantsPieces(block, n));
}

int LazyDocumentLayout::piecesOf(const QTextBlock &block) const
{
    if (!inPieces(block))
        return 0;
    const LongParagraphLayout *pieces = piecesFor(block, block.blockNumber());
    return pieces ? pieces->pieceCount() : 0;
}

std::vector<LongParagraphLayout::Line> LazyDocumentLayout::linesOf(const QTextBlock &block) const
{
    if (!block.isValid() || block.document() != document() || size_t(block.blockNumber()) >= m_info.size())
        return {};
    if (LongParagraphLayout *pieces = piecesFor(block, block.blockNumber()))
        return pieces->lines(block);
    std::vector<LongParagraphLayout::Line> lines;
    const QTextLayout *tl = block.layout();
    for (int i = 0; i < tl->lineCount(); ++i)
        lines.push_back({tl->lineAt(i).textStart(), tl->lineAt(i).textLength(), tl->lineAt(i).naturalTextWidth()});
    return lines;
}

std::vector<QLineF> LazyDocumentLayout::baselines(const QTextBlock &block, int start, int length) const
{
    std::vector<QLineF> segments;
    if (!block.isValid() || block.document() != document() || size_t(block.blockNumber()) >= m_info.size())
        return segments;
    const int n = block.blockNumber();
    const int end = start + length;
    if (LongParagraphLayout *pieces = piecesFor(block, n)) {
        const QPointF origin = textOrigin(block) + QPointF(0, topOf(n));
        for (const QLineF &l : pieces->baselines(block, start, end))
            segments.push_back(l.translated(origin));
        return segments;
    }
    const QTextLayout *tl = block.layout();
    const QPointF origin = tl->position() + QPointF(0, topOf(n));
    for (int i = std::max(tl->lineForTextPosition(start).lineNumber(), 0); i < tl->lineCount(); ++i) {
        const QTextLine line = tl->lineAt(i);
        if (line.textStart() >= end)
            break;
        const qreal x1 = line.cursorToX(std::max(start, line.textStart()));
        const qreal x2 = line.cursorToX(std::min(end, line.textStart() + line.textLength()));
        const qreal y = line.y() + line.ascent();
        segments.push_back(QLineF(std::min(x1, x2), y, std::max(x1, x2), y).translated(origin));
    }
    return segments;
}

QRectF LazyDocumentLayout::caretRect(int position, int width) const
{
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid() || size_t(block.blockNumber()) >= m_info.size())
        return QRectF();
    const int n = block.blockNumber();
    const int at = position - block.position();
    if (LongParagraphLayout *pieces = piecesFor(block, n))
        return pieces->cursorRect(block, at, width).translated(textOrigin(block) + QPointF(0, topOf(n)));
    const QTextLayout *tl = block.layout();
    const QPointF origin = tl->position() + QPointF(0, topOf(n));
    const QTextLine line = tl->lineForTextPosition(at);
    if (!line.isValid())
        return QRectF(origin, QSizeF(width, metricsFor(block).lineHeight));
    return QRectF(origin.x() + line.cursorToX(at), origin.y() + line.y(), width, line.height());
}

std::pair<int, int> LazyDocumentLayout::lineAt(int position) const
{
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid() || size_t(block.blockNumber()) >= m_info.size())
        return {position, 0};
    const int at = position - block.position();
    if (LongParagraphLayout *pieces = piecesFor(block, block.blockNumber())) {
        const auto [start, length] = pieces->lineAt(block, at);
        return {block.position() + start, length};
    }
    const QTextLine line = block.layout()->lineForTextPosition(at);
    if (!line.isValid())
        return {block.position(), block.length() - 1};
    return {block.position() + line.textStart(), line.textLength()};
}

int LazyDocumentLayout::nextCursorPosition(int position, bool words) const
{
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid() || size_t(block.blockNumber()) >= m_info.size())
        return position;
    const int at = position - block.position();
    if (at >= block.length() - 1)
        return block.next().isValid() ? position + 1 : position;
    const QTextLayout::CursorMode mode = words ? QTextLayout::SkipWords : QTextLayout::SkipCharacters;
    if (LongParagraphLayout *pieces = piecesFor(block, block.blockNumber()))
        return block.position() + pieces->nextCursorPosition(block, at, mode);
    return block.position() + block.layout()->nextCursorPosition(at, mode);
}

int LazyDocumentLayout::previousCursorPosition(int position, bool words) const
{
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid() || size_t(block.blockNumber()) >= m_info.size())
        return position;
    const int at = position - block.position();
    if (at == 0)
        return std::max(position - 1, 0);
    const QTextLayout::CursorMode mode = words ? QTextLayout::SkipWords : QTextLayout::SkipCharacters;
    if (LongParagraphLayout *pieces = piecesFor(block, block.blockNumber()))
        return block.position() + pieces->previousCursorPosition(block, at, mode);
    return block.position() + block.layout()->previousCursorPosition(at, mode);
}

// ---- painting --------------------------------------------------------------------------

void LazyDocumentLayout::draw(QPainter *painter, const PaintContext &context)
{
    QTextDocument *doc = document();
    if (m_info.empty())
        return;
    m_inDraw = true;
    const QRectF clip = context.clip.isValid() ? context.clip : QRectF(0, 0, Unlimited, Unlimited);
    int n = blockAt(clip.top());
    QTextBlock b = doc->findBlockByNumber(n);
    if (QTextTable *table = b.isValid() ? tableOf(b) : nullptr) {
        b = doc->findBlock(table->firstPosition());
        n = b.blockNumber();
    }
    qreal top = topOf(n);
    painter->setPen(context.palette.color(QPalette::Text));
    while (b.isValid() && top < clip.bottom()) {
        if (QTextTable *table = tableOf(b)) {
            ensureLaidOut(b, n);
            const qreal height = m_info[size_t(n)].height;
            if (top + height >= clip.top()) {
                const int width = property("cursorWidth").isValid() ? property("cursorWidth").toInt() : 1;
                tableLayout(table)->draw(painter, tableOrigin(table, n), context, width);
            }
            top += height;
            const QTextBlock after = doc->findBlock(table->lastPosition() + 1);
            if (!after.isValid() || after.blockNumber() <= n)
                break;
            b = after;
            n = after.blockNumber();
            continue;
        }
        ensureLaidOut(b, n);
        const qreal height = m_info[size_t(n)].height;
        if (top + height >= clip.top())
            drawBlock(painter, context, b, top);
        top += height;
        b = b.next();
        ++n;
    }
    m_inDraw = false;
    evict();
}

void LazyDocumentLayout::drawBlock(
    QPainter *painter, const PaintContext &context, const QTextBlock &block, qreal top) const
{
    QTextLayout *tl = block.layout();
    const QTextBlockFormat bf = block.blockFormat();
    const int position = block.position();
    const int length = block.length();
    const QPointF offset(0, top);
    LongParagraphLayout *pieces = m_info[size_t(block.blockNumber())].pieces.get();

    const QBrush background = bf.background();
    if (background.style() != Qt::NoBrush) {
        const qreal above = pieces ? textOrigin(block).y() : tl->position().y();
        const qreal height = m_info[size_t(block.blockNumber())].height - above;
        painter->fillRect(
            QRectF(leftMargin(), top + above, documentSize().width() - leftMargin() - rightMargin(), height),
            background);
    }

    const QList<QTextLayout::FormatRange> selections = layoutsteps::selectionRanges(context, position, length);
    const QRectF clip = context.clip.isValid() ? context.clip : QRectF();
    if (pieces) {
        const int cursor = context.cursorPosition;
        const int width = property("cursorWidth").isValid() ? property("cursorWidth").toInt() : 1;
        pieces->draw(painter, textOrigin(block) + offset, block, selections, clip,
            cursor >= position && cursor < position + length ? cursor - position : -1, width);
        if (block.textList())
            drawListMark(painter, block, textOrigin(block) + offset, paintDevice(), rtf::listItemText(block),
                pieces->firstLines(block));
        return;
    }
    tl->draw(painter, offset, selections, clip);

    if (block.textList())
        drawListMarker(painter, block, QPointF(tl->position().x(), top + tl->position().y()));

    const int cursor = context.cursorPosition;
    if (cursor >= position && cursor < position + length) {
        const int width = property("cursorWidth").isValid() ? property("cursorWidth").toInt() : 1;
        tl->drawCursor(painter, offset, cursor - position, width);
    }
}

void LazyDocumentLayout::drawListMarker(QPainter *painter, const QTextBlock &block, const QPointF &origin) const
{
    drawListMark(
        painter, block, origin, paintDevice(), rtf::listItemText(block)); // counts on across a long list's pieces
}

void LazyDocumentLayout::drawListMark(QPainter *painter, const QTextBlock &block, const QPointF &origin,
    const QPaintDevice *device, const QString &number, const QTextLayout *lines)
{
    // Markers are drawn as Qt's own layout draws them, so both layouts show the same pixels:
    // a space before the first line's text; bullets a third of the line spacing, centred on
    // the font's height; numbers laid out as a line of their own.
    const QTextList *list = block.textList();
    const QTextLayout *tl = lines ? lines : block.layout();
    if (!list || !tl || tl->lineCount() == 0)
        return;
    const QFont font = block.charFormat().font().resolve(block.document()->defaultFont());
    const QFontMetrics fm(font, device);
    const QPoint at = (origin + tl->lineAt(0).naturalTextRect().topLeft()).toPoint();
    const qreal space = fm.horizontalAdvance(QLatin1Char(' '));
    const QTextListFormat::Style style = list->format().style();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (const QBrush colour = block.charFormat().foreground(); colour.style() != Qt::NoBrush)
        painter->setPen(QPen(colour, 0));
    if (!number.isEmpty()) {
        QTextLayout mark(number, font, device);
        mark.setTextOption(QTextOption(Qt::AlignLeft | Qt::AlignAbsolute));
        mark.beginLayout();
        if (QTextLine line = mark.createLine(); line.isValid())
            line.setLeadingIncluded(true);
        mark.endLayout();
        mark.draw(painter, QPointF(at.x() - space - fm.horizontalAdvance(number), at.y()));
    } else if (style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle
        || style == QTextListFormat::ListSquare) {
        const qreal size = fm.lineSpacing() / 3;
        const QRectF r(at.x() - space - size, at.y() + fm.height() / 2 - size / 2, size, size);
        if (style == QTextListFormat::ListSquare) {
            painter->fillRect(r, painter->pen().brush());
        } else if (style == QTextListFormat::ListCircle) {
            painter->drawEllipse(r.translated(0.5, 0.5));
        } else {
            painter->setBrush(painter->pen().brush());
            painter->setPen(Qt::NoPen);
            painter->drawEllipse(r);
        }
    }
    painter->restore();
}

#include "LazyDocumentLayout.moc"
