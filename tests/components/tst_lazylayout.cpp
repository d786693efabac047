// The layout for big documents: it shows, places the caret and answers clicks as Qt's
// own layout does, and setting the selection far into a big document lays out only the
// paragraphs there.
#include "components/LazyDocumentLayout.h"
#include "components/RichTextControl.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QScrollBar>
#include <QPaintEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

namespace {

constexpr QChar LS(0x2028);

// A document from a pattern: '\n' a paragraph break, '|' a line separator; '*' starts and
// ends bold text, '~' starts and ends large text; "^c"/"^r" at a paragraph's start centres
// or right-aligns it, "^t"/"^b" give it space above or below.
void fill(QTextDocument *doc, const QString &pattern)
{
    QTextCursor c(doc);
    QTextCharFormat plain;
    bool bold = false, large = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar ch = pattern.at(i);
        if (ch == u'*' || ch == u'~') {
            (ch == u'*' ? bold : large) = !(ch == u'*' ? bold : large);
            continue;
        }
        if (ch == u'^' && i + 1 < pattern.size()) {
            QTextBlockFormat bf;
            switch (pattern.at(++i).unicode()) {
            case u'c': bf.setAlignment(Qt::AlignHCenter); break;
            case u'r': bf.setAlignment(Qt::AlignRight); break;
            case u't': bf.setTopMargin(12); break;
            case u'b': bf.setBottomMargin(18); break;
            case u'd':
            case u'n': {
                const auto style = pattern.at(i) == u'd' ? QTextListFormat::ListDisc : QTextListFormat::ListDecimal;
                const QTextList *before = c.block().previous().textList();
                if (before && before->format().style() == style)
                    const_cast<QTextList *>(before)->add(c.block());
                else
                    c.createList(style);
                continue;
            }
            }
            c.mergeBlockFormat(bf);
            continue;
        }
        if (ch == u'\n') {
            c.insertBlock();
            continue;
        }
        QTextCharFormat f = plain;
        if (bold)
            f.setFontWeight(QFont::Bold);
        if (large)
            f.setFontPointSize(20);
        c.insertText(ch == u'|' ? QString(LS) : QString(ch), f);
    }
}

QString longParagraph(int words)
{
    static const char *const vocabulary[] = {"quill", "pane", "letter", "window", "a", "paragraph", "of", "text"};
    QString s;
    for (int i = 0; i < words; ++i)
        s += QLatin1String(vocabulary[(i * 7 + i / 3) % 8]) + QLatin1Char(' ');
    return s;
}

// Two controls of the same size on the same text: one with Qt's layout, one with ours.
struct Pair {
    RichTextControl qt;
    RichTextControl lazy;

    explicit Pair(const QString &pattern)
    {
        fill(qt.document(), pattern);
        auto *doc = new QTextDocument(&lazy);
        doc->setDefaultFont(qt.document()->defaultFont());
        fill(doc, pattern);
        doc->setDocumentLayout(new LazyDocumentLayout(doc));
        lazy.setDocument(doc);
        for (RichTextControl *c : {&qt, &lazy}) {
            c->resize(420, 300);
            c->show();
        }
    }
    bool shown() { return QTest::qWaitForWindowExposed(&qt) && QTest::qWaitForWindowExposed(&lazy); }
};

QRect caretAt(RichTextControl &c, int position)
{
    QTextCursor cur(c.document());
    cur.setPosition(position);
    return c.cursorRect(cur);
}

const char *const Patterns[][2] = {
    {"short paragraphs", "one\ntwo\n\nfour"},
    {"wrapped paragraph", "start "}, // a long paragraph is appended below
    {"line separators", "first line|second line|third\nnext paragraph|x"},
    {"formats", "plain *bold* ~large~ plain again\n*~bold large~*\nend"},
    {"alignment", "^cthe centred paragraph\n^rright\nleft"},
    {"spacing", "^t^bfirst\n^tsecond\n^bthird\nfourth\n^t^blast"},
    {"lists", "before\n^done\n^dtwo\n^nfirst\n^nsecond\n^nthird\nfourth"},
};

QString pattern(int row)
{
    QString p = QString::fromLatin1(Patterns[row][1]);
    if (row == 1)
        p += longParagraph(120) + QStringLiteral("\nafter");
    return p;
}

// The regions the widget was asked to paint.
struct PaintWatch : QObject {
    QRegion painted;
    explicit PaintWatch(QWidget *w) { w->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(e)->region();
        return false;
    }
};

} // namespace

class TestLazyLayout : public QObject {
    Q_OBJECT

private slots:
    void drawsAndPlacesAsQtDoes_data();
    void drawsAndPlacesAsQtDoes();
    void keysMoveAsWithQt_data();
    void keysMoveAsWithQt();
    void bigDocumentLaysOutOnlyWhereTheSelectionGoes();
    void farJumpShowsTheCaret_data();
    void farJumpShowsTheCaret();
    void clickLandsOnTheCharacterShown_data();
    void clickLandsOnTheCharacterShown();
    void editsKeepTheLayoutInStep();
    void paragraphInPiecesShowsQtsLines();
    void aKeyRepaintsOnlyItsParagraph_data();
    void aKeyRepaintsOnlyItsParagraph();
};

void TestLazyLayout::drawsAndPlacesAsQtDoes_data()
{
    QTest::addColumn<QString>("text");
    for (int i = 0; i < int(std::size(Patterns)); ++i)
        QTest::newRow(Patterns[i][0]) << pattern(i);
}

void TestLazyLayout::drawsAndPlacesAsQtDoes()
{
    QFETCH(QString, text);
    Pair p(text);
    QVERIFY(p.shown());
    const int end = p.qt.document()->characterCount() - 1;
    for (int pos = 0; pos <= end; ++pos)
        QCOMPARE(caretAt(p.lazy, pos), caretAt(p.qt, pos));
    QCOMPARE(p.lazy.document()->documentLayout()->documentSize(), p.qt.document()->documentLayout()->documentSize());
    // The same pixels, the caret left out (it blinks).
    p.qt.setCursorWidth(0);
    p.lazy.setCursorWidth(0);
    const QImage a = p.qt.viewport()->grab().toImage();
    const QImage b = p.lazy.viewport()->grab().toImage();
    QCOMPARE(b.size(), a.size());
    QVERIFY(a == b);
}

void TestLazyLayout::keysMoveAsWithQt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("keys");
    const QString wrapped = pattern(1) + QLatin1Char('\n') + longParagraph(60);
    QTest::newRow("down through wrapped lines") << wrapped << QList<int>(12, Qt::Key_Down);
    QTest::newRow("up from the end") << wrapped << (QList<int>{Qt::Key_End} + QList<int>(12, Qt::Key_Up));
    QTest::newRow("line ends") << pattern(2)
                               << QList<int>{Qt::Key_End, Qt::Key_Down, Qt::Key_Home, Qt::Key_Down, Qt::Key_End};
    QTest::newRow("page down") << wrapped << QList<int>{Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageUp};
}

void TestLazyLayout::keysMoveAsWithQt()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, keys);
    Pair p(text);
    QVERIFY(p.shown());
    p.qt.setSelStart(0);
    p.lazy.setSelStart(0);
    for (int key : keys) {
        QTest::keyClick(&p.qt, Qt::Key(key));
        QTest::keyClick(&p.lazy, Qt::Key(key));
        QCOMPARE(p.lazy.textCursor().position(), p.qt.textCursor().position());
    }
}

void TestLazyLayout::bigDocumentLaysOutOnlyWhereTheSelectionGoes()
{
    // Four million characters in paragraphs of 200 lines, as a long text file opens.
    QString text;
    for (int i = 0; text.size() < (4 << 20); ++i)
        text += QStringLiteral("line %1 of a long file with some words\r\n").arg(i);
    RichTextControl c;
    c.setTextInGroups(text, 200);
    auto *layout = qobject_cast<LazyDocumentLayout *>(c.document()->documentLayout());
    QVERIFY(layout);
    c.resize(600, 400);
    c.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c));
    const int blocks = c.document()->blockCount();
    QVERIFY(blocks > 400);

    const qsizetype at = text.indexOf(QStringLiteral("line 90000 "));
    c.setSelStart(at);
    c.setSelLength(10);
    QCOMPARE(c.SelText(), QStringLiteral("line 90000"));
    QVERIFY2(layout->laidOutBlocks() < 10, qPrintable(QString::number(layout->laidOutBlocks())));
    // The selection is in view, drawn where the caret says.
    QCoreApplication::processEvents();
    QVERIFY(c.viewport()->rect().contains(c.cursorRect().center()));
    QVERIFY(layout->laidOutBlocks() < 10);

    // The end, then back to the start: still only those paragraphs.
    QTest::keyClick(&c, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(c.SelStart(), c.TextLength());
    QTest::keyClick(&c, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(c.SelStart(), 0);
    QCoreApplication::processEvents();
    QVERIFY(layout->laidOutBlocks() < 16);
    QVERIFY(c.verticalScrollBar()->value() <= c.document()->documentMargin());
    QVERIFY(c.viewport()->rect().contains(c.cursorRect().center()));
}

// A jump far into paragraphs whose heights are still estimates (taller once laid out, for
// their large words) ends with the caret on the screen once the view is painted.
void TestLazyLayout::farJumpShowsTheCaret_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Ctrl+End") << QStringLiteral("end");
    QTest::newRow("a selection far on, as Find makes") << QStringLiteral("select");
}

void TestLazyLayout::farJumpShowsTheCaret()
{
    QFETCH(QString, how);
    QString pattern;
    for (int i = 0; i < 3000; ++i)
        pattern += QStringLiteral("words ~large words~ %1 and some more\n").arg(i);
    pattern += QStringLiteral("the end");
    RichTextControl c;
    auto *doc = new QTextDocument(&c);
    fill(doc, pattern);
    doc->setDocumentLayout(new LazyDocumentLayout(doc));
    c.setDocument(doc);
    c.resize(420, 300);
    c.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c));
    if (how == QLatin1String("select")) {
        c.setSelStart(c.TextLength() - 3);
        c.setSelLength(3);
    } else {
        QTest::keyClick(&c, Qt::Key_End, Qt::ControlModifier);
    }
    // Painted, and any correction of the estimates made.
    c.viewport()->repaint();
    QTest::qWait(20);
    c.viewport()->repaint();
    QCoreApplication::processEvents();
    const QRect caret = c.cursorRect();
    QVERIFY2(c.viewport()->rect().contains(caret),
        qPrintable(QStringLiteral("caret %1..%2, view 0..%3")
                       .arg(caret.top())
                       .arg(caret.bottom())
                       .arg(c.viewport()->height())));
}

void TestLazyLayout::clickLandsOnTheCharacterShown_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("position");
    QTest::newRow("first paragraph") << 0 << 2;
    QTest::newRow("inside a wrapped paragraph") << 1 << 300;
    QTest::newRow("after a line separator") << 2 << 14;
    QTest::newRow("large text") << 3 << 20;
}

void TestLazyLayout::clickLandsOnTheCharacterShown()
{
    QFETCH(int, row);
    QFETCH(int, position);
    Pair p(pattern(row));
    QVERIFY(p.shown());
    // A click just right of the caret's place for a position lands on that position.
    const QRect caret = caretAt(p.lazy, position);
    QTest::mouseClick(p.lazy.viewport(), Qt::LeftButton, {}, caret.center() + QPoint(1, 0));
    QCOMPARE(p.lazy.textCursor().position(), position);
}

void TestLazyLayout::editsKeepTheLayoutInStep()
{
    // Typing, new paragraphs and deletions across paragraphs: afterwards the layout agrees
    // with Qt's on every caret place.
    Pair p(pattern(1) + QStringLiteral("\nthird\nfourth paragraph\nfifth"));
    QVERIFY(p.shown());
    auto edit = [&](auto step) {
        for (RichTextControl *c : {&p.qt, &p.lazy})
            step(*c);
    };
    edit([](RichTextControl &c) {
        c.setSelStart(3);
        QTest::keyClicks(&c, QStringLiteral("typed "));
    });
    edit([](RichTextControl &c) {
        c.setSelStart(40);
        QTest::keyClick(&c, Qt::Key_Return);
        QTest::keyClick(&c, Qt::Key_Return);
    });
    edit([](RichTextControl &c) {
        c.setSelStart(30);
        c.setSelLength(300);
        QTest::keyClick(&c, Qt::Key_Delete);
    });
    edit([](RichTextControl &c) {
        c.setSelStart(c.TextLength());
        c.setSelText(QStringLiteral("\r\nlast\r\n"));
    });
    // Space above a paragraph, then more space below the one before it: the larger counts.
    const auto space = [&](int block, qreal above, qreal below) {
        edit([&](RichTextControl &c) {
            QTextCursor cur(c.document()->findBlockByNumber(block));
            QTextBlockFormat f;
            if (above >= 0)
                f.setTopMargin(above);
            if (below >= 0)
                f.setBottomMargin(below);
            cur.mergeBlockFormat(f);
        });
    };
    space(3, 10, -1);
    space(2, -1, 25);
    // Joined to the paragraph before, the spaced one takes its format, and the space shrinks.
    edit([](RichTextControl &c) {
        c.setTextCursor(QTextCursor(c.document()->findBlockByNumber(2)));
        QTest::keyClick(&c, Qt::Key_Backspace);
    });
    QCOMPARE(p.lazy.Text(), p.qt.Text());
    // A narrower window and a bigger font: the same places again.
    for (RichTextControl *c : {&p.qt, &p.lazy}) {
        c->resize(300, 300);
        c->document()->setDefaultFont(QFont(c->document()->defaultFont().family(), 14));
    }
    QCoreApplication::processEvents();
    const int end = p.qt.document()->characterCount() - 1;
    for (int pos = 0; pos <= end; ++pos)
        QCOMPARE(caretAt(p.lazy, pos), caretAt(p.qt, pos));
    QCOMPARE(p.lazy.document()->documentLayout()->documentSize(), p.qt.document()->documentLayout()->documentSize());
}

void TestLazyLayout::paragraphInPiecesShowsQtsLines()
{
    // A paragraph long enough to be laid out in pieces, cut where lines end: at its top,
    // middle and end it shows the pixels of Qt's one layout, the caret stands where Qt's
    // does, and Down goes through it as with Qt.
    // It is a list's item: its bullet stands before its first line.
    Pair p(QStringLiteral("before\n^d"));
    for (RichTextControl *c : {&p.qt, &p.lazy}) {
        QTextCursor end(c->document());
        end.movePosition(QTextCursor::End);
        end.insertText(longParagraph(7000));
        end.insertBlock(QTextBlockFormat());
        end.insertText(QStringLiteral("after"));
    }
    QVERIFY(p.shown());
    auto *lazy = qobject_cast<LazyDocumentLayout *>(p.lazy.document()->documentLayout());
    const QTextBlock block = p.lazy.document()->begin().next();
    QVERIFY2(lazy->piecesOf(block) > 4, qPrintable(QString::number(lazy->piecesOf(block))));
    // Heights are kept as floats, as for any paragraph of this layout.
    const QSizeF size = p.qt.document()->documentLayout()->documentSize();
    QCOMPARE(lazy->documentSize().width(), size.width());
    QVERIFY(std::abs(lazy->documentSize().height() - size.height()) < 0.5);
    // Every line's ends and middle, piece ends among them.
    for (const LongParagraphLayout::Line &line : lazy->linesOf(block)) {
        const int start = block.position() + line.start;
        for (const int pos : {start - 1, start, start + 1, start + line.length / 2}) {
            const QPoint scroll(p.qt.horizontalScrollBar()->value(), p.qt.verticalScrollBar()->value());
            QCOMPARE(lazy->caretRect(pos).toRect(), caretAt(p.qt, pos).translated(scroll));
        }
    }
    const int end = p.qt.document()->characterCount() - 1;
    QVERIFY(block.textList());
    for (const int at : {block.position() + 10, block.position() + block.length() / 2, end}) {
        for (RichTextControl *c : {&p.qt, &p.lazy}) {
            QTextCursor cur(c->document());
            cur.setPosition(at);
            c->setTextCursor(cur);
            c->ensureCursorVisible();
        }
        p.lazy.verticalScrollBar()->setValue(p.qt.verticalScrollBar()->value());
        QCOMPARE(p.lazy.verticalScrollBar()->value(), p.qt.verticalScrollBar()->value());
        p.qt.setCursorWidth(0);
        p.lazy.setCursorWidth(0);
        QVERIFY(p.qt.viewport()->grab().toImage() == p.lazy.viewport()->grab().toImage());
        p.qt.setCursorWidth(1);
        p.lazy.setCursorWidth(1);
    }
    p.qt.setSelStart(block.position() + 5000);
    p.lazy.setSelStart(block.position() + 5000);
    for (const int key : {Qt::Key_Down, Qt::Key_Up}) {
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(&p.qt, Qt::Key(key));
            QTest::keyClick(&p.lazy, Qt::Key(key));
            QCOMPARE(p.lazy.textCursor().position(), p.qt.textCursor().position());
        }
    }
}

void TestLazyLayout::aKeyRepaintsOnlyItsParagraph_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("at");
    QTest::addColumn<bool>("sameSize");
    enum { Plain, List, Table };
    QTest::newRow("one line") << QStringLiteral("the edited line") << int(Plain) << 4 << true;
    QTest::newRow("wrapped paragraph") << longParagraph(60) << int(Plain) << 100 << true;
    QTest::newRow("list item") << QStringLiteral("second item") << int(List) << 3 << true;
    QTest::newRow("table cell") << QStringLiteral("cell text") << int(Table) << 2 << true;
    // The first line holds one word more than fits: a letter more wraps it onto a new line.
    QTest::newRow("key that adds a line") << QString() << int(Plain) << -1 << false;
}

void TestLazyLayout::aKeyRepaintsOnlyItsParagraph()
{
    QFETCH(QString, target);
    QFETCH(int, kind);
    QFETCH(int, at);
    QFETCH(bool, sameSize);
    // Twenty thousand paragraphs; the edited one in the middle of the view, laid out.
    RichTextControl c;
    auto *doc = new QTextDocument(&c);
    QStringList lines;
    for (int i = 0; i < 20000; ++i)
        lines << QStringLiteral("paragraph %1 of a big document").arg(i);
    QTextCursor cur(doc);
    cur.insertText(lines.join(u'\n'));
    const QTextBlock middle = doc->findBlockByNumber(10000);
    cur.setPosition(middle.position());
    cur.insertBlock();
    cur.movePosition(QTextCursor::PreviousBlock);
    int targetPosition = cur.position();
    if (kind == 1) {
        // The second of three items of a numbered list.
        cur.insertText(QStringLiteral("first item"));
        QTextList *list = cur.createList(QTextListFormat::ListDecimal);
        cur.insertBlock();
        targetPosition = cur.position();
        cur.insertText(target);
        cur.insertBlock();
        cur.insertText(QStringLiteral("third item"));
        list->add(cur.block());
    } else if (kind == 2) {
        QTextTable *table = cur.insertTable(3, 3);
        for (int cell = 0; cell < 9; ++cell) {
            QTextCursor in = table->cellAt(cell / 3, cell % 3).firstCursorPosition();
            if (cell == 4)
                targetPosition = in.position();
            in.insertText(cell == 4 ? target : QStringLiteral("cell %1").arg(cell));
        }
    } else {
        cur.insertText(target);
    }
    doc->setDocumentLayout(new LazyDocumentLayout(doc));
    c.setDocument(doc);
    c.resize(500, 400);
    c.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c));
    auto *layout = qobject_cast<LazyDocumentLayout *>(doc->documentLayout());
    QVERIFY(layout);
    if (at < 0) {
        // Letters until the line wraps, then one away: the line is full, a letter more wraps.
        QTextCursor fill(doc->findBlock(targetPosition));
        fill.insertText(QStringLiteral("a line filled to its end "));
        const qreal oneLine = layout->blockBoundingRect(fill.block()).height();
        while (layout->blockBoundingRect(fill.block()).height() == oneLine)
            fill.insertText(QStringLiteral("x"));
        fill.deletePreviousChar();
        QCOMPARE(layout->blockBoundingRect(fill.block()).height(), oneLine);
        at = fill.positionInBlock();
    }
    QTextCursor caret(doc);
    caret.setPosition(targetPosition + at);
    c.setTextCursor(caret);
    c.ensureCursorVisible();
    c.setFocus();
    QCoreApplication::processEvents();
    // The caret in the middle of the view, away from the edge it scrolls at.
    c.verticalScrollBar()->setValue(c.verticalScrollBar()->value() + c.viewport()->height() / 2);
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(10);
    }
    QTextTable *table = caret.currentTable();
    const auto shownRect = [&] {
        const QRectF r = table ? layout->frameBoundingRect(table) : layout->blockBoundingRect(c.textCursor().block());
        return r.translated(-c.horizontalScrollBar()->value(), -c.verticalScrollBar()->value()).toAlignedRect();
    };
    const QRect before = shownRect();
    QVERIFY(c.viewport()->rect().intersects(before));
    QVERIFY(layout->laidOutBlocks() < 100);
    const QSizeF size = layout->documentSize();
    const int scroll = c.verticalScrollBar()->value();

    PaintWatch watch(c.viewport());
    QSignalSpy resized(layout, &QAbstractTextDocumentLayout::documentSizeChanged);
    QTest::keyClick(&c, Qt::Key_X);
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(10);
    }
    QCOMPARE(doc->findBlock(targetPosition + at).text().mid(at, 1), QStringLiteral("x"));
    QVERIFY(!watch.painted.isEmpty());
    QCOMPARE(c.verticalScrollBar()->value(), scroll);
    const QRect paragraph = shownRect();
    const QRect painted = watch.painted.boundingRect();
    if (sameSize) {
        QCOMPARE(layout->documentSize(), size);
        QCOMPARE(resized.count(), 0);
        QCOMPARE(paragraph.top(), before.top());
        QCOMPARE(paragraph.height(), before.height());
        // The caret may stand a pixel outside the text.
        QVERIFY2(painted.top() >= paragraph.top() - 2 && painted.bottom() <= paragraph.bottom() + 2,
            qPrintable(QStringLiteral("painted %1..%2, paragraph %3..%4")
                           .arg(painted.top())
                           .arg(painted.bottom())
                           .arg(paragraph.top())
                           .arg(paragraph.bottom())));
    } else {
        // A line more: what is below moved and is painted again, down to the view's end.
        QVERIFY(layout->documentSize().height() > size.height());
        QVERIFY(paragraph.height() > before.height());
        QVERIFY(painted.top() <= paragraph.top() + 2);
        QCOMPARE(painted.bottom(), c.viewport()->rect().bottom());
    }
    if (kind == 1) {
        // The first item leaves the list: the items after it are numbered anew, and painted.
        watch.painted = QRegion();
        const QTextBlock item = doc->findBlock(targetPosition);
        item.textList()->remove(item.previous());
        QCoreApplication::processEvents();
        QVERIFY(watch.painted.contains(shownRect().translated(0, paragraph.height()).center()));
    }
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestLazyLayout test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_lazylayout.moc"
