// Big texts in the control: what the clipboards get from a selection, and lines that have
// no place to break.
#include "components/LazyDocumentLayout.h"
#include "components/RichTextControl.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <memory>

namespace {

// The control, with the data it offers the clipboards in reach.
class Control : public RichTextControl {
public:
    using RichTextControl::createMimeDataFromSelection;
};

} // namespace

class tst_BigText : public QObject {
    Q_OBJECT

private slots:
    void offeredSelectionGivesTextWhenAsked();
    void offeredSelectionIsWithdrawnAtAnEdit();
    void copyKeepsWhatWasCopied();
    void longParagraphTakesTheBreakingLayout_data();
    void longParagraphTakesTheBreakingLayout();
    void longTextTakesTheShownOnlyLayout_data();
    void longTextTakesTheShownOnlyLayout();
};

void tst_BigText::offeredSelectionGivesTextWhenAsked()
{
    Control c;
    c.setText(QStringLiteral("first line\r\nsecond line\r\nthird"));
    c.setSelStart(6);
    c.setSelLength(17); // "line\r\nsecond line"
    std::unique_ptr<QMimeData> data(c.createMimeDataFromSelection());
    // Asked later, as another program asks for the primary selection: the text with LF.
    QVERIFY(data->hasText());
    QCOMPARE(data->text(), QStringLiteral("line\nsecond line"));
    QVERIFY(data->html().contains(QLatin1String("second line")));
    // Moving the caret does not change what was offered.
    c.setSelStart(0);
    QCOMPARE(data->text(), QStringLiteral("line\nsecond line"));
}

void tst_BigText::offeredSelectionIsWithdrawnAtAnEdit()
{
    Control c;
    c.setText(QStringLiteral("alpha beta gamma"));
    c.setSelStart(6);
    c.setSelLength(4);
    std::unique_ptr<QMimeData> data(c.createMimeDataFromSelection());
    // Text added after the range (as a file still arriving adds it) leaves the offer.
    c.setSelStart(16);
    c.setSelText(QStringLiteral(" delta"));
    QCOMPARE(data->text(), QStringLiteral("beta"));
    c.setSelStart(0);
    c.setSelText(QStringLiteral("XX"));
    // The range now holds other text: nothing is offered rather than the wrong words.
    QVERIFY(!data->hasText());
    QCOMPARE(data->text(), QString());

    // A control that is gone offers nothing either.
    auto *other = new Control;
    other->setText(QStringLiteral("gone soon"));
    other->selectAll();
    std::unique_ptr<QMimeData> orphan(other->createMimeDataFromSelection());
    delete other;
    QVERIFY(!orphan->hasText());
}

void tst_BigText::copyKeepsWhatWasCopied()
{
    // Qt's own copy (the context menu's) puts the same data on the clipboard: it must hold
    // the text as it was when copied, whatever the document does afterwards.
    Control c;
    c.setText(QStringLiteral("one two three"));
    c.setSelStart(4);
    c.setSelLength(3);
    c.copy();
    c.selectAll();
    c.setSelText(QStringLiteral("replaced"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("two"));
    // Cut: the text is copied before it is removed.
    c.setSelStart(0);
    c.setSelLength(3);
    c.cut();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("rep"));
    QCOMPARE(c.Text(), QStringLiteral("laced"));
}

void tst_BigText::longParagraphTakesTheBreakingLayout_data()
{
    // However a paragraph with no place to break arrives in a short document, the document
    // first takes the layout that breaks such lines anywhere (Qt's own costs the square of
    // the line's length); short ones keep Qt's layout.
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("breaking");
    for (const char *how : {"setText", "paste", "setSelText"}) {
        QTest::addRow("%s, long", how) << QString::fromLatin1(how) << 100000 << true;
        QTest::addRow("%s, short", how) << QString::fromLatin1(how) << 1000 << false;
    }
}

void tst_BigText::longParagraphTakesTheBreakingLayout()
{
    QFETCH(QString, how);
    QFETCH(int, length);
    QFETCH(bool, breaking);
    QString line(length, Qt::Uninitialized);
    for (int i = 0; i < length; ++i)
        line[i] = QChar(char16_t(u'a' + (i * 7) % 26));
    Control c;
    c.resize(500, 300);
    c.show();
    c.setText(QStringLiteral("before\r\nafter"));
    c.setSelStart(9); // after the "a"
    if (how == QLatin1String("setText")) {
        c.setText(QStringLiteral("before\r\na") + line + QStringLiteral("fter"));
    } else if (how == QLatin1String("paste")) {
        QGuiApplication::clipboard()->setText(line);
        c.paste();
    } else {
        c.setSelText(line);
    }
    QCOMPARE(c.Text(), QStringLiteral("before\r\na") + line + QStringLiteral("fter"));
    QCOMPARE(qobject_cast<LazyDocumentLayout *>(c.document()->documentLayout()) != nullptr, breaking);
    // Shown: every line fits the view.
    c.viewport()->repaint();
    const QTextBlock b = c.document()->lastBlock();
    c.document()->documentLayout()->blockBoundingRect(b);
    std::vector<LongParagraphLayout::Line> lines;
    if (auto *lazy = qobject_cast<LazyDocumentLayout *>(c.document()->documentLayout()))
        lines = lazy->linesOf(b);
    else
        for (int i = 0; i < b.layout()->lineCount(); ++i)
            lines.push_back({0, 0, b.layout()->lineAt(i).naturalTextWidth()});
    QVERIFY(lines.size() > size_t(length / 200));
    for (const LongParagraphLayout::Line &line : lines)
        QVERIFY(line.width <= c.viewport()->width());
}

void tst_BigText::longTextTakesTheShownOnlyLayout_data()
{
    // Qt's own layout moves every paragraph after an edit: a text of many short lines set
    // whole takes the layout that lays out only what is shown, from a million characters
    // on, as one that size read from a file or installed does.
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("shownOnly");
    QTest::addRow("short text") << 20000 << false;
    QTest::addRow("long text") << 30000 << true;
}

void tst_BigText::longTextTakesTheShownOnlyLayout()
{
    QFETCH(int, lines);
    QFETCH(bool, shownOnly);
    QStringList all;
    for (int i = 0; i < lines; ++i)
        all << QStringLiteral("line %1 of some forty characters..").arg(i, 5, 10, QChar(u'0'));
    const QString text = all.join(QStringLiteral("\r\n"));
    Control c;
    c.resize(500, 300);
    c.show();
    c.setText(text);
    QCOMPARE(qobject_cast<LazyDocumentLayout *>(c.document()->documentLayout()) != nullptr, shownOnly);
    QCOMPARE(c.Text(), text);
    // Typing at the start and at the end: the text and the positions are as they were.
    c.setFocus();
    c.setSelStart(0);
    QTest::keyClicks(&c, "ab");
    QCOMPARE(c.SelStart(), 2);
    c.setSelStart(c.TextLength());
    QTest::keyClick(&c, Qt::Key_Return);
    QTest::keyClick(&c, Qt::Key_Z);
    QCOMPARE(c.Text(), QStringLiteral("ab") + text + QStringLiteral("\r\nz"));
    QCOMPARE(c.SelStart(), c.TextLength());
    c.setSelStart(all.first().size() + 4); // the start of the second line
    QCOMPARE(c.document()->findBlock(c.textCursor().position()).blockNumber(), 1);
    QCOMPARE(c.textCursor().positionInBlock(), 0);
}

QTEST_MAIN(tst_BigText)
#include "tst_bigtext.moc"
