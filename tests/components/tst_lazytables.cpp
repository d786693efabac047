// Tables in the layout for big documents: cells, rows, borders and merged cells placed as
// Qt's own layout places them; clicks, edits and cell selections inside them.
#include "components/LazyDocumentLayout.h"
#include "components/RichTextControl.h"
#include "components/SpellChecker.h"
#include "components/rtf/Rtf.h"
#include "document/Printing.h"
#include "platform/Printer.h"

#include <QApplication>
#include <QDir>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QScrollBar>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

namespace {

void fillCells(QTextTable *t)
{
    for (int r = 0; r < t->rows(); ++r)
        for (int c = 0; c < t->columns(); ++c)
            t->cellAt(r, c).firstCursorPosition().insertText(
                QStringLiteral("r%1c%2 some words ").arg(r).arg(c).repeated(c + 1));
}

void setCellBorder(QTextTable *t, int row, int column, qreal width)
{
    QTextTableCell cell = t->cellAt(row, column);
    QTextTableCellFormat cf = cell.format().toTableCellFormat();
    cf.setBorder(width);
    cf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    cell.setFormat(cf);
}

QList<QTextLength> fixedWidths(std::initializer_list<qreal> widths)
{
    QList<QTextLength> list;
    for (qreal w : widths)
        list.append(QTextLength(QTextLength::FixedLength, w));
    return list;
}

// Tables as LibreOffice writes them: thin sides of their own, padding, a shaded row, cells
// merged across and down, a cell centred down, a row of fewer cells, a table in a cell.
const char LibreOfficeTables[] =
    "{\\rtf1\\ansi\\deff3{\\fonttbl{\\f3\\froman\\fprq2\\fcharset0 Liberation Serif;}}"
    "{\\colortbl;\\red0\\green0\\blue0;\\red221\\green232\\blue203;\\red200\\green0\\blue0;}\n"
    "\\pard\\plain \\sl276\\slmult1\\sb0\\sa140{\\loch\\f3\\fs24 A paragraph before the tables.}\\par\n"
    "\\trowd\\trql\\trleft0\\ltrrow\\trpaddft3\\trpaddt55\\trpaddfl3\\trpaddl55\\trpaddfb3\\trpaddb55"
    "\\trpaddfr3\\trpaddr55"
    "\\clbrdrt\\brdrs\\brdrw10\\brdrcf1\\clbrdrl\\brdrs\\brdrw10\\brdrcf1\\clbrdrb\\brdrs\\brdrw10\\brdrcf1"
    "\\clcbpat2\\clmgf\\cellx3000"
    "\\clbrdrt\\brdrs\\brdrw10\\brdrcf1\\clbrdrl\\brdrs\\brdrw10\\brdrcf1\\clbrdrb\\brdrs\\brdrw10\\brdrcf1"
    "\\clcbpat2\\clmrg\\cellx6000"
    "\\clbrdrt\\brdrs\\brdrw30\\brdrcf3\\clbrdrl\\brdrs\\brdrw10\\brdrcf1\\clbrdrb\\brdrs\\brdrw10\\brdrcf1"
    "\\clbrdrr\\brdrs\\brdrw10\\brdrcf1\\clcbpat2\\cellx9638\n"
    "\\pard\\plain \\intbl{\\loch\\f3\\fs24\\b A heading over two columns}\\cell"
    "\\pard\\plain \\intbl\\cell\\pard\\plain \\intbl\\qc{\\loch\\f3\\fs24\\b Third}\\cell\\row\n"
    "\\trowd\\trql\\trleft0\\ltrrow\\trpaddft3\\trpaddt55\\trpaddfl3\\trpaddl55\\trpaddfb3\\trpaddb55"
    "\\trpaddfr3\\trpaddr55"
    "\\clvmgf\\clbrdrl\\brdrs\\brdrw10\\brdrcf1\\clbrdrb\\brdrs\\brdrw10\\brdrcf1\\cellx3000"
    "\\clvertalc\\clbrdrl\\brdrs\\brdrw10\\brdrcf1\\clbrdrb\\brdrs\\brdrw10\\brdrcf1\\cellx6000"
    "\\clbrdrl\\brdrs\\brdrw10\\brdrcf1\\clbrdrb\\brdrs\\brdrw10\\brdrcf1\\clbrdrr\\brdrs\\brdrw10\\brdrcf1"
    "\\cellx9638\n"
    "\\pard\\plain \\intbl{\\loch\\f3\\fs24 Merged down over two rows, with words enough to wrap}\\cell"
    "\\pard\\plain \\intbl{\\loch\\f3\\fs24 centred down}\\cell"
    "\\pard\\plain \\intbl{\\loch\\f3\\fs24 one}\\par\\pard\\plain \\intbl\\sb120{\\loch\\f3\\fs24 two "
    "paragraphs of a cell}\\cell\\row\n"
    "\\trowd\\trql\\trleft0\\ltrrow\\trpaddft3\\trpaddt55\\trpaddfl3\\trpaddl55\\trpaddfb3\\trpaddb55"
    "\\trpaddfr3\\trpaddr55"
    "\\clvmrg\\clbrdrl\\brdrs\\brdrw10\\brdrcf1\\clbrdrb\\brdrs\\brdrw10\\brdrcf1\\cellx3000"
    "\\clbrdrl\\brdrs\\brdrw10\\brdrcf1\\clbrdrb\\brdrs\\brdrw10\\brdrcf1\\clbrdrr\\brdrs\\brdrw10\\brdrcf1"
    "\\cellx6000\n"
    "\\pard\\plain \\intbl\\cell\\pard\\plain \\intbl{\\loch\\f3\\fs24 a row of two cells}\\cell\\row\n"
    "\\pard\\plain \\sl276\\slmult1\\sb0\\sa140{\\loch\\f3\\fs24 Between the tables.}\\par\n"
    "\\trowd\\trql\\trleft0\\ltrrow\\trgaph108\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10"
    "\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10\\cellx4000\\clbrdrt\\brdrs\\brdrw10"
    "\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10\\cellx8000\n"
    "\\pard\\plain \\intbl{\\loch\\f3\\fs24 outer}\\cell\\pard\\plain \\intbl\\itap2{\\loch\\f3\\fs24 inner a}"
    "\\nestcell\\pard\\plain \\intbl\\itap2{\\loch\\f3\\fs24 inner b}\\nestcell{\\*\\nesttableprops\\trowd"
    "\\trgaph108\\clbrdrt\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\cellx5500\\clbrdrt\\brdrs\\brdrw10"
    "\\clbrdrb\\brdrs\\brdrw10\\cellx7500\\nestrow}{\\nonesttables\\par}\\pard\\plain \\intbl\\cell\\row\n"
    "\\pard\\plain \\sl276\\slmult1\\sb0\\sa140{\\loch\\f3\\fs24 After the tables.}\\par}";

// The documents: text, a table of the kind, text after it.
void build(QTextDocument *doc, const QString &kind)
{
    if (kind == u"LibreOffice") {
        rtf::readRtf(QByteArray(LibreOfficeTables), doc);
        return;
    }
    QTextCursor c(doc);
    c.insertText(QStringLiteral("A paragraph before the table."));
    c.insertBlock();
    QTextTableFormat f;
    QTextTable *t = nullptr;
    if (kind == u"separated") {
        t = c.insertTable(2, 3, f);
        fillCells(t);
    } else if (kind == u"fixed") {
        f.setCellPadding(5);
        f.setBorder(2);
        f.setCellSpacing(3);
        f.setColumnWidthConstraints(fixedWidths({100, 150, 80}));
        t = c.insertTable(2, 3, f);
        fillCells(t);
    } else if (kind == u"percentage") {
        f.setWidth(QTextLength(QTextLength::PercentageLength, 80));
        f.setColumnWidthConstraints({QTextLength(QTextLength::PercentageLength, 20),
            QTextLength(QTextLength::PercentageLength, 30), QTextLength(QTextLength::PercentageLength, 50)});
        t = c.insertTable(2, 3, f);
        fillCells(t);
    } else if (kind == u"collapsed") {
        // As the RTF reader makes them: collapsed borders, padding, fixed columns, sides of
        // the cells' own, one of them thick.
        f.setBorder(0);
        f.setBorderCollapse(true);
        f.setCellPadding(7.2);
        f.setCellSpacing(0);
        f.setColumnWidthConstraints(fixedWidths({100, 150, 80}));
        t = c.insertTable(3, 3, f);
        fillCells(t);
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col)
                setCellBorder(t, r, col, r == 1 && col == 1 ? 4 : 1);
    } else if (kind == u"collapsed grid") {
        f.setBorder(3);
        f.setBorderCollapse(true);
        f.setCellPadding(2);
        f.setColumnWidthConstraints(fixedWidths({120, 90}));
        t = c.insertTable(2, 2, f);
        fillCells(t);
        setCellBorder(t, 0, 0, 0);
    } else if (kind == u"merged") {
        t = c.insertTable(3, 3, f);
        fillCells(t);
        t->mergeCells(0, 0, 2, 2);
        t->mergeCells(2, 1, 1, 2);
    } else if (kind == u"centred") {
        f.setAlignment(Qt::AlignHCenter);
        f.setMargin(4);
        f.setPadding(3);
        t = c.insertTable(1, 2, f);
        fillCells(t);
    } else if (kind == u"nested") {
        t = c.insertTable(1, 2, f);
        fillCells(t);
        QTextCursor in = t->cellAt(0, 1).lastCursorPosition();
        fillCells(in.insertTable(2, 2, QTextTableFormat()));
    } else if (kind == u"cell formats") {
        f.setCellPadding(2);
        t = c.insertTable(2, 2, f);
        fillCells(t);
        QTextTableCell cell = t->cellAt(0, 1);
        QTextTableCellFormat cf = cell.format().toTableCellFormat();
        cf.setLeftPadding(10);
        cf.setTopPadding(6);
        cf.setBackground(QColor(200, 230, 200));
        cell.setFormat(cf);
        cell = t->cellAt(1, 0);
        cf = cell.format().toTableCellFormat();
        cf.setVerticalAlignment(QTextCharFormat::AlignMiddle);
        cell.setFormat(cf);
        // Two shaded paragraphs with space between them in one cell.
        QTextCursor in = t->cellAt(1, 1).lastCursorPosition();
        QTextBlockFormat spaced;
        spaced.setTopMargin(6);
        spaced.setBottomMargin(9);
        spaced.setBackground(QColor(250, 230, 200));
        in.setBlockFormat(spaced);
        in.insertBlock();
        in.insertText(QStringLiteral("second paragraph"));
    }
    c.setPosition(t->lastPosition() + 1);
    c.insertText(QStringLiteral("The paragraph after it."));
    // A table straight after it, then an empty last paragraph at its corner.
    c.insertBlock();
    fillCells(c.insertTable(1, 2, QTextTableFormat()));
}

struct Pair {
    RichTextControl qt;
    RichTextControl lazy;

    explicit Pair(const std::function<void(QTextDocument *)> &fill)
    {
        fill(qt.document());
        auto *doc = new QTextDocument(&lazy);
        doc->setDefaultFont(qt.document()->defaultFont());
        fill(doc);
        doc->setDocumentLayout(new LazyDocumentLayout(doc));
        lazy.setDocument(doc);
        for (RichTextControl *c : {&qt, &lazy}) {
            c->resize(520, 400);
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

// Every caret place within a pixel of Qt's (fractional borders round either way).
QString compareCarets(Pair &p, int end = -1)
{
    if (end < 0)
        end = p.qt.document()->characterCount() - 1;
    for (int pos = 0; pos <= end; ++pos) {
        const QRect a = caretAt(p.qt, pos), b = caretAt(p.lazy, pos);
        if (std::abs(a.x() - b.x()) > 1 || std::abs(a.y() - b.y()) > 1 || std::abs(a.height() - b.height()) > 1)
            return QStringLiteral("position %1 (%8): Qt (%2,%3 h%4), ours (%5,%6 h%7)")
                .arg(pos)
                .arg(a.x())
                .arg(a.y())
                .arg(a.height())
                .arg(b.x())
                .arg(b.y())
                .arg(b.height())
                .arg(p.qt.document()->findBlock(pos).text().left(12));
    }
    const QSizeF a = p.qt.document()->documentLayout()->documentSize();
    const QSizeF b = p.lazy.document()->documentLayout()->documentSize();
    if (std::abs(a.height() - b.height()) > 1)
        return QStringLiteral("height: Qt %1, ours %2").arg(a.height()).arg(b.height());
    return {};
}

int differingPixels(Pair &p)
{
    QCoreApplication::processEvents(); // the scroll bars a table laid out while painting needs
    const QImage a = p.qt.viewport()->grab().toImage();
    const QImage b = p.lazy.viewport()->grab().toImage();
    int n = 0;
    if (a.size() != b.size())
        n = a.width() * a.height();
    else
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                n += a.pixel(x, y) != b.pixel(x, y);
    if (n > 4 && qEnvironmentVariableIsSet("QUILLANE_TEST_IMAGES")) {
        a.save(QDir::temp().filePath(QStringLiteral("tables-qt.png")));
        b.save(QDir::temp().filePath(QStringLiteral("tables-lazy.png")));
    }
    return n;
}

// A numbered list long enough for the layout for big documents, a table before it whose
// cells hold the given text.
QByteArray tableBeforeAList(const QByteArray &cellText)
{
    QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\*\\listtable{\\list{\\listlevel\\levelnfc0}\\listid4}}"
                     "{\\*\\listoverridetable{\\listoverride\\listid4\\ls1}}\\pard Before the table.\\par\n";
    for (int r = 0; r < 3; ++r) {
        rtf += "\\trowd\\trgaph108\\clbrdrt\\brdrs\\clbrdrb\\brdrs\\cellx2500\\cellx5000\\cellx7500\n";
        for (int c = 0; c < 3; ++c)
            rtf +=
                "\\pard\\intbl " + (r == 1 && c == 1 ? cellText : "cell " + QByteArray::number(r * 3 + c)) + "\\cell";
        rtf += "\\row\n";
    }
    for (int i = 1; i <= 3 * rtf::NumberedListChunk; ++i)
        rtf += "\\pard\\ls1 item " + QByteArray::number(i) + "\\par\n";
    return rtf + "}";
}

const char *const Kinds[] = {"separated", "fixed", "percentage", "collapsed", "collapsed grid", "merged", "centred",
    "nested", "cell formats", "LibreOffice"};

// Paragraphs with, when tables is set, a three by three table after each: some 150
// characters a section.
QByteArray sections(int count, bool tables)
{
    QByteArray rtf = "{\\rtf1\\ansi\n";
    for (int i = 0; i < count; ++i) {
        rtf += "\\pard Paragraph " + QByteArray::number(i) + " before the cells of a section.\\par\n";
        for (int r = 0; r < 3; ++r) {
            if (tables)
                rtf += "\\trowd\\trgaph108\\clbrdrt\\brdrs\\cellx2500\\cellx5000\\cellx7500\n";
            for (int col = 0; col < 3; ++col)
                rtf += (tables ? "\\pard\\intbl r" : "\\pard r") + QByteArray::number(r) + "c" + QByteArray::number(col)
                    + (tables ? " words\\cell" : " words\\par");
            if (tables)
                rtf += "\\row\n";
        }
    }
    return rtf + "}";
}

} // namespace

class TestLazyTables : public QObject {
    Q_OBJECT

private slots:
    void placesCellsAsQtDoes_data();
    void placesCellsAsQtDoes();
    void documentsOfTablesPastAFewPagesAreLaidOutLazily_data();
    void documentsOfTablesPastAFewPagesAreLaidOutLazily();
    void writingRtfLaysOutNoTable();
    void clickInACellLandsThere();
    void onlyTheTablesShownAreLaidOut();
    void manyShortTablesTakeTheShownOnlyLayout_data();
    void manyShortTablesTakeTheShownOnlyLayout();
    void editsInCellsKeepTheLayoutInStep();
    void selectedCellsAreDrawnSelected();
    void printingIsAsWithQtsLayout();
    void misspeltWordInACellIsMarked();
};

void TestLazyTables::placesCellsAsQtDoes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("pixels"); // that may differ
    // Where three or four lines of a collapsed grid meet, a corner pixel may take the colour
    // of another of them; what LibreOffice wrote holds a table in a cell, which Qt's layout
    // draws a pixel lower than the places it gives for it.
    for (const char *kind : Kinds)
        QTest::newRow(kind) << QString::fromLatin1(kind) << (qstrcmp(kind, "LibreOffice") == 0 ? 2000 : 4);
}

void TestLazyTables::placesCellsAsQtDoes()
{
    QFETCH(QString, kind);
    Pair p([&](QTextDocument *d) { build(d, kind); });
    QVERIFY(qobject_cast<LazyDocumentLayout *>(p.lazy.document()->documentLayout()));
    QVERIFY(p.shown());
    const QString diff = compareCarets(p);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    // The same pixels, the caret left out (it blinks).
    QFETCH(int, pixels);
    p.qt.setCursorWidth(0);
    p.lazy.setCursorWidth(0);
    const int differ = differingPixels(p);
    QVERIFY2(differ <= pixels, qPrintable(QString::number(differ)));
}

void TestLazyTables::documentsOfTablesPastAFewPagesAreLaidOutLazily_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("tables");
    QTest::addColumn<bool>("lazy");
    // Qt's layout would lay out a long document of tables whole at its first paint.
    QTest::newRow("tables, a few pages") << 20 << true << false;
    QTest::newRow("tables, many pages") << 400 << true << true;
    QTest::newRow("the same paragraphs without tables") << 400 << false << false;
}

void TestLazyTables::documentsOfTablesPastAFewPagesAreLaidOutLazily()
{
    QFETCH(int, count);
    QFETCH(bool, tables);
    QFETCH(bool, lazy);
    RichTextControl c;
    QVERIFY(c.loadRtf(sections(count, tables)));
    QCOMPARE(c.document()->rootFrame()->childFrames().size(), tables ? count : 0);
    auto *layout = qobject_cast<LazyDocumentLayout *>(c.document()->documentLayout());
    QCOMPARE(bool(layout), lazy);
    c.resize(600, 400);
    c.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c));
    QCoreApplication::processEvents();
    if (layout)
        QVERIFY2(layout->laidOutBlocks() < 40, qPrintable(QString::number(layout->laidOutBlocks())));
    // The last cell is where the caret goes, whichever layout shows it.
    c.moveCursor(QTextCursor::End);
    c.ensureCursorVisible();
    QCoreApplication::processEvents();
    QVERIFY(c.viewport()->rect().contains(c.cursorRect().center()));
    QCOMPARE(c.cursorForPosition(c.cursorRect().center() + QPoint(1, 0)).position(), c.textCursor().position());
}

void TestLazyTables::writingRtfLaysOutNoTable()
{
    RichTextControl c;
    QVERIFY(c.loadRtf(sections(400, true)));
    auto *layout = qobject_cast<LazyDocumentLayout *>(c.document()->documentLayout());
    QVERIFY(layout);
    c.resize(600, 400);
    c.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c));
    QCoreApplication::processEvents();
    const int shown = layout->laidOutBlocks();
    const QByteArray written = rtf::writeRtf(c.document());
    QCOMPARE(layout->laidOutBlocks(), shown);
    // And what is written reads back as the same tables and text.
    QTextDocument back;
    QVERIFY(rtf::readRtf(written, &back).isRtf);
    QCOMPARE(back.rootFrame()->childFrames().size(), 400);
    QCOMPARE(back.toPlainText(), c.document()->toPlainText());
}

void TestLazyTables::clickInACellLandsThere()
{
    Pair p([](QTextDocument *d) { build(d, QStringLiteral("nested")); });
    QVERIFY(p.shown());
    QTextTable *outer = qobject_cast<QTextTable *>(p.lazy.document()->rootFrame()->childFrames().first());
    QTextTable *inner = qobject_cast<QTextTable *>(outer->childFrames().first());
    for (int position : {outer->cellAt(0, 0).firstPosition() + 5, outer->cellAt(0, 1).firstPosition() + 3,
             inner->cellAt(1, 1).firstPosition() + 4}) {
        const QRect caret = caretAt(p.lazy, position);
        QTest::mouseClick(p.lazy.viewport(), Qt::LeftButton, {}, caret.center() + QPoint(1, 0));
        QCOMPARE(p.lazy.textCursor().position(), position);
    }
}

void TestLazyTables::manyShortTablesTakeTheShownOnlyLayout_data()
{
    // Tables of short cells hold many paragraphs in few characters; Qt's layout walks all of
    // them on every key.
    QTest::addColumn<int>("tables");
    QTest::addColumn<bool>("shownOnly");
    QTest::addRow("a few tables") << 100 << false;
    QTest::addRow("many tables") << 2000 << true;
}

void TestLazyTables::manyShortTablesTakeTheShownOnlyLayout()
{
    QFETCH(int, tables);
    QFETCH(bool, shownOnly);
    QByteArray rtf = "{\\rtf1\\ansi\n";
    for (int i = 0; i < tables; ++i) {
        rtf += "\\pard Section " + QByteArray::number(i) + "\\par\n";
        for (int r = 0; r < 3; ++r) {
            rtf += "\\trowd\\cellx2500\\cellx5000\\cellx7500\n";
            for (int col = 0; col < 3; ++col)
                rtf += "\\pard\\intbl c" + QByteArray::number(col) + "\\cell";
            rtf += "\\row\n";
        }
    }
    RichTextControl c;
    QVERIFY(c.loadRtf(rtf + "\\pard end\\par}"));
    QTextDocument *doc = c.document();
    QVERIFY(doc->characterCount() < (1 << 20));
    QCOMPARE(doc->rootFrame()->childFrames().size(), tables);
    QCOMPARE(qobject_cast<LazyDocumentLayout *>(doc->documentLayout()) != nullptr, shownOnly);
    c.resize(600, 400);
    c.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c));
    // Typing at the start and in the last table's last cell lands there.
    const QString text = c.Text();
    c.setFocus();
    c.setSelStart(0);
    QTest::keyClick(&c, Qt::Key_X);
    const QTextTable *last = qobject_cast<QTextTable *>(doc->rootFrame()->childFrames().last());
    c.setTextCursor(last->cellAt(2, 2).lastCursorPosition());
    QTest::keyClick(&c, Qt::Key_Y);
    QCOMPARE(last->cellAt(2, 2).firstCursorPosition().block().text(), QStringLiteral("c2y"));
    QCOMPARE(c.Text().size(), text.size() + 2);
    QVERIFY(c.Text().startsWith(QStringLiteral("xSection 0")));
}

void TestLazyTables::onlyTheTablesShownAreLaidOut()
{
    // Four hundred tables between paragraphs, read from RTF (a long list after them takes
    // the layout for big documents).
    QByteArray rtf = "{\\rtf1\\ansi{\\*\\listtable{\\list{\\listlevel\\levelnfc0}\\listid4}}"
                     "{\\*\\listoverridetable{\\listoverride\\listid4\\ls1}}\n";
    for (int i = 0; i < 400; ++i) {
        rtf += "\\pard Paragraph " + QByteArray::number(i) + " before a table.\\par\n";
        for (int r = 0; r < 3; ++r) {
            rtf += "\\trowd\\trgaph108\\clbrdrt\\brdrs\\cellx2500\\cellx5000\\cellx7500\n";
            for (int col = 0; col < 3; ++col)
                rtf += "\\pard\\intbl r" + QByteArray::number(r) + "c" + QByteArray::number(col) + " some words\\cell";
            rtf += "\\row\n";
        }
    }
    for (int i = 1; i <= 3 * rtf::NumberedListChunk; ++i)
        rtf += "\\pard\\ls1 item " + QByteArray::number(i) + "\\par\n";
    RichTextControl c;
    QVERIFY(c.loadRtf(rtf + "}"));
    QTextDocument *doc = c.document();
    auto *layout = qobject_cast<LazyDocumentLayout *>(doc->documentLayout());
    QVERIFY(layout);
    c.resize(600, 400);
    c.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c));
    QCoreApplication::processEvents();
    QVERIFY2(layout->laidOutBlocks() < 30, qPrintable(QString::number(layout->laidOutBlocks())));

    // The middle table: it is laid out and shown where the caret says, the rest are not.
    const auto *middle = qobject_cast<QTextTable *>(doc->rootFrame()->childFrames().at(200));
    QTextCursor in(doc);
    in.setPosition(middle->cellAt(1, 1).firstPosition());
    c.setTextCursor(in);
    c.ensureCursorVisible();
    QCoreApplication::processEvents();
    QVERIFY(c.viewport()->rect().contains(c.cursorRect().center()));
    QCOMPARE(c.cursorForPosition(c.cursorRect().center() + QPoint(1, 0)).position(), in.position());
    QVERIFY2(layout->laidOutBlocks() < 60, qPrintable(QString::number(layout->laidOutBlocks())));
    // Typing in its cell lays out no other table.
    const int before = layout->laidOutBlocks();
    QTest::keyClicks(&c, QStringLiteral("typed in the middle cell"));
    QCoreApplication::processEvents();
    QCOMPARE(layout->laidOutBlocks(), before);
    QCOMPARE(
        middle->cellAt(1, 1).firstCursorPosition().block().text().left(24), QStringLiteral("typed in the middle cell"));
}

void TestLazyTables::editsInCellsKeepTheLayoutInStep()
{
    Pair p([](QTextDocument *d) { build(d, QStringLiteral("collapsed")); });
    QVERIFY(p.shown());
    auto edit = [&](auto step) {
        for (RichTextControl *c : {&p.qt, &p.lazy})
            step(*c, qobject_cast<QTextTable *>(c->document()->rootFrame()->childFrames().first()));
        QCoreApplication::processEvents();
        const QString diff = compareCarets(p);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    };
    // Typing that makes a cell's row taller, then a word too long for its column.
    edit([](RichTextControl &c, QTextTable *t) {
        c.setTextCursor(t->cellAt(1, 0).lastCursorPosition());
        QTest::keyClicks(&c, QStringLiteral(" and more words typed into the cell"));
    });
    edit([](RichTextControl &c, QTextTable *t) {
        c.setTextCursor(t->cellAt(0, 2).firstCursorPosition());
        QTest::keyClicks(&c, QStringLiteral("unbreakablewordwiderthanitscolumn "));
    });
    edit([](RichTextControl &c, QTextTable *t) {
        c.setTextCursor(t->cellAt(2, 1).firstCursorPosition());
        QTest::keyClick(&c, Qt::Key_Return);
        QTest::keyClick(&c, Qt::Key_Return);
    });
    edit([](RichTextControl &, QTextTable *t) { t->insertRows(1, 1); });
    edit([](RichTextControl &, QTextTable *t) { t->mergeCells(0, 0, 1, 2); });
    edit([](RichTextControl &c, QTextTable *) {
        c.setSelStart(3);
        QTest::keyClicks(&c, QStringLiteral("typed before the table "));
    });
    edit([](RichTextControl &c, QTextTable *t) {
        QTextCursor cur(c.document());
        cur.setPosition(t->cellAt(0, 2).firstPosition());
        cur.setPosition(t->cellAt(1, 2).lastPosition(), QTextCursor::KeepAnchor);
        c.setTextCursor(cur);
        QTest::keyClick(&c, Qt::Key_Delete);
    });
    QCOMPARE(p.lazy.Text(), p.qt.Text());
    // A narrower window: the same places again.
    for (RichTextControl *c : {&p.qt, &p.lazy})
        c->resize(300, 400);
    QCoreApplication::processEvents();
    // The table is wider than the window now: both show a scroll bar for it.
    QVERIFY(p.qt.horizontalScrollBar()->isVisible());
    QTRY_VERIFY(p.lazy.horizontalScrollBar()->isVisible()); // once the table is painted
    const QString diff = compareCarets(p);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void TestLazyTables::selectedCellsAreDrawnSelected()
{
    Pair p([](QTextDocument *d) { build(d, QStringLiteral("separated")); });
    QVERIFY(p.shown());
    const QColor highlight = p.lazy.palette().color(QPalette::Highlight);
    for (RichTextControl *c : {&p.qt, &p.lazy}) {
        c->setCursorWidth(0);
        QTextTable *t = qobject_cast<QTextTable *>(c->document()->rootFrame()->childFrames().first());
        QTextCursor cur(c->document());
        cur.setPosition(t->cellAt(0, 1).firstPosition());
        cur.setPosition(t->cellAt(1, 2).firstPosition(), QTextCursor::KeepAnchor);
        QVERIFY(cur.hasComplexSelection());
        c->setTextCursor(cur);
    }
    QCoreApplication::processEvents();
    // The selected cells' text is highlighted as with Qt's layout, the others' not.
    const int differ = differingPixels(p);
    QVERIFY2(differ == 0, qPrintable(QString::number(differ)));
    const QImage b = p.lazy.viewport()->grab().toImage();
    QTextTable *t = qobject_cast<QTextTable *>(p.lazy.document()->rootFrame()->childFrames().first());
    for (int r = 0; r < 2; ++r) {
        for (int col = 0; col < 3; ++col) {
            const QRect caret = caretAt(p.lazy, t->cellAt(r, col).firstPosition() + 1);
            bool highlighted = false;
            for (int x = caret.left() - 4; x < caret.left() + 4; ++x)
                highlighted = highlighted || b.pixelColor(x, caret.center().y()) == highlight;
            QCOMPARE(highlighted, col >= 1);
        }
    }
}

// The printed copy is laid out apart from the screen: a document with tables prints the same
// whichever layout shows it.
void TestLazyTables::printingIsAsWithQtsLayout()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("needs pdftotext (poppler-utils)");
    // A long numbered list takes the layout for big documents on screen.
    const QByteArray rtf = tableBeforeAList("cell 4");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto printed = [&](bool lazy) {
        RichTextControl c;
        c.resize(600, 400);
        if (!c.loadRtf(rtf))
            return QString();
        if (!lazy)
            c.document()->setDocumentLayout(nullptr); // Qt's own layout, made when next asked
        c.show();
        if (!QTest::qWaitForWindowExposed(&c))
            return QString();
        if (bool(qobject_cast<LazyDocumentLayout *>(c.document()->documentLayout())) != lazy)
            return QStringLiteral("wrong layout");
        const QString pdf = dir.filePath(lazy ? QStringLiteral("lazy.pdf") : QStringLiteral("qt.pdf"));
        platform::Printer &printer = platform::Printer::instance();
        printer.reset();
        printer.device()->setOutputFormat(QPrinter::PdfFormat);
        printer.device()->setOutputFileName(pdf);
        PrintDocument(&c, printing::PageMargin, printing::PageMargin, printing::PageMargin, printing::PageMargin);
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        p.waitForFinished();
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    const QString qt = printed(false);
    const QString lazy = printed(true);
    QVERIFY2(qt.contains(QRegularExpression(QStringLiteral("cell 3\\s+cell 4\\s+cell 5"))), qPrintable(qt));
    QVERIFY(qt.contains(QStringLiteral("item 48")));
    QCOMPARE(lazy, qt);
}

void TestLazyTables::misspeltWordInACellIsMarked()
{
    RichTextControl c;
    c.resize(600, 400);
    QVERIFY(c.loadRtf(tableBeforeAList("a wronng word")));
    QVERIFY(qobject_cast<LazyDocumentLayout *>(c.document()->documentLayout()));
    c.setSpellingDictionary(QStringLiteral("en_US"));
    c.setSpellingEnabled(true);
    c.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c));
    SpellChecker *checker = c.spellChecker();
    if (!checker)
        QSKIP("no spelling dictionary");
    QTRY_VERIFY_WITH_TIMEOUT(checker->state() != SpellChecker::State::Loading, 10000);
    if (checker->state() != SpellChecker::State::Ready)
        QSKIP("no spelling dictionary");
    const qsizetype at = c.Text().indexOf(QStringLiteral("wronng"));
    const auto marked = [&] {
        const auto words = c.misspeltWords();
        return std::any_of(words.cbegin(), words.cend(), [&](const auto &w) { return w.first == at; });
    };
    QTRY_VERIFY_WITH_TIMEOUT(marked(), 20000);
    c.viewport()->update();
    QCoreApplication::processEvents();
    // The wavy line runs under the word, inside its cell.
    QTextCursor word(c.document());
    word.setPosition(c.documentPositionFromText(at));
    const QRect start = c.cursorRect(word);
    word.setPosition(c.documentPositionFromText(at + 6));
    const QRect end = c.cursorRect(word);
    QCOMPARE(end.top(), start.top());
    const QImage image = c.viewport()->grab().toImage();
    const auto reds = [&](const QRect &r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor p = image.pixelColor(x, y);
                n += p.red() > 150 && p.green() < 90 && p.blue() < 90;
            }
        return n;
    };
    const QRect under(start.left(), start.center().y(), end.left() - start.left(), start.height());
    QVERIFY2(reds(under) > 5, qPrintable(QString::number(reds(under))));
    QCOMPARE(reds(image.rect()), reds(under));
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestLazyTables test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_lazytables.moc"
