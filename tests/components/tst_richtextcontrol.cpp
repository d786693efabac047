#include "components/RichTextControl.h"
#include "platform/Twips.h"
#include "components/LazyDocumentLayout.h"
#include "components/rtf/Rtf.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMainWindow>
#include <QMenuBar>
#include <QPrinter>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>

#include <functional>

namespace {

// Breaks a line without ending the paragraph, so it stays inside one text block, unlike '\n'.
constexpr QChar LS(0x2028);

// Builds the document from a pattern: '\n' makes a paragraph break, '|' a line separator.
void build(RichTextControl &c, const QString &pattern)
{
    // Emptying first and then inserting through a cursor keeps U+2028 as it is: "a|b\nc" becomes
    // two blocks, the first holding 'a', the separator and 'b'.
    c.setText(QString());
    QTextCursor cur(c.document());
    QString t = pattern;
    t.replace(QLatin1Char('|'), LS);
    cur.insertText(t);
}

// Position in Text() of a document position, counted the slow way.
qsizetype slowTextPosition(const QTextDocument *doc, int d)
{
    const QString raw = doc->toRawText();
    // Starts at d and adds one per break passed, since one document character stands for the two
    // of CR LF. For "ab\ncd" and d = 3 the break at 2 has been passed, which gives 4, the place of
    // 'c' in "ab\r\ncd".
    qsizetype t = d;
    for (int i = 0; i < d && i < raw.size(); ++i) {
        const ushort u = raw.at(i).unicode();
        // toRawText() leaves these characters as they are, where toPlainText() would turn them
        // into '\n'. The last two are the marks Qt puts at the start and end of a frame or table
        // cell.
        if (u == 0x2028 || u == 0x2029 || u == 0xfdd0 || u == 0xfdd1)
            ++t;
    }
    return t;
}

void select(RichTextControl &c, qsizetype start, qsizetype length)
{
    // The start has to come first: setSelStart leaves an empty selection, so a length set before
    // it would be lost.
    c.setSelStart(start);
    c.setSelLength(length);
}

// Lays the whole document out and returns its lines' natural widths in pixels.
QList<qreal> lineWidths(RichTextControl &c)
{
    QList<qreal> widths;
    QTextDocument *doc = c.document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        // Asking for the rectangle makes the layout reach this block. Qt lays long documents out
        // bit by bit, and a block not reached yet would have no lines to measure.
        doc->documentLayout()->blockBoundingRect(b);
        for (int i = 0; i < b.layout()->lineCount(); ++i)
            widths << b.layout()->lineAt(i).naturalTextWidth();
    }
    return widths;
}

// Stored as int in the "property" column of the mixed selection test and passed on to
// applyProperty() and readProperty(), so both switches must know each value.
enum Property { FontName, FontSize, Bold, Italic, Underline, StrikeThru, Color, Bullet, Alignment };

// Applies the property's non-default value to the selection.
void applyProperty(RichTextControl &c, int p)
{
    // The values set here must match the "formatted" column of
    // mixedSelectionReadsAsNoValue_data(), which holds them as text.
    switch (p) {
    case FontName: c.setSelFontName(QStringLiteral("Quillane Test Face")); break;
    case FontSize: QVERIFY(c.setSelFontSize(QStringLiteral("20"))); break;
    case Bold: c.setSelBold(true); break;
    case Italic: c.setSelItalic(true); break;
    case Underline: c.setSelUnderline(true); break;
    case StrikeThru: c.setSelStrikeThru(true); break;
    // Red sits in the lowest byte, so this is pure red and reads back as "255".
    case Color: c.setSelColor(0x0000ff); break;
    case Bullet: c.setSelBullet(true); break;
    case Alignment: c.setSelAlignment(2); break;
    }
}

// The property as text, "<mixed>" when it reads as no value.
QString readProperty(const RichTextControl &c, int p)
{
    // The getters give optionals of different types, hence the generic parameter. QVariant turns
    // each value into text the table can hold: true becomes "true", 20.0 becomes "20".
    const auto text = [](const auto &v) -> QString {
        if (!v)
            return QStringLiteral("<mixed>");
        return QVariant::fromValue(*v).toString();
    };
    switch (p) {
    case FontName: return text(c.SelFontName());
    case FontSize: return text(c.SelFontSize());
    case Bold: return text(c.SelBold());
    case Italic: return text(c.SelItalic());
    case Underline: return text(c.SelUnderline());
    case StrikeThru: return text(c.SelStrikeThru());
    case Color: return text(c.SelColor());
    case Bullet: return text(c.SelBullet());
    case Alignment: return text(c.SelAlignment());
    }
    return QString();
}

} // namespace

class TestRichTextControl : public QObject {
    Q_OBJECT

private slots:
    void textInGroupsFromPieces_data();
    void textInGroupsFromPieces();
    void bigTextReadsTheSameInParts();
    void textInGroupsFailingPieceKeepsTheText();
    void textAndPositions_data();
    void textAndPositions();
    void writingTextMakesParagraphs_data();
    void writingTextMakesParagraphs();
    void selectionIsWidenedOverLineBreaks_data();
    void selectionIsWidenedOverLineBreaks();
    void selTextReplacesAndDeletes();
    void mappingSurvivesEdits();
    void mixedSelectionReadsAsNoValue_data();
    void mixedSelectionReadsAsNoValue();
    void fontSizeFromText();
    void bulletsAreOneDiscList();
    void selColorByteOrder_data();
    void selColorByteOrder();
    void userChangedContents_data();
    void userChangedContents();
    void menuShortcutTakesTheKey_data();
    void menuShortcutTakesTheKey();
    void insertKeyTogglesOverwrite();
    void returnInEmptyParagraph_data();
    void returnInEmptyParagraph();
    void events();
    void targetDeviceSetsTheWrapWidth();
    void hangingFirstLineIsShown_data();
    void hangingFirstLineIsShown();
};

void TestRichTextControl::textAndPositions_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("one line") << "abc"
                              << "abc";
    QTest::newRow("paragraphs") << "ab\ncd\nef"
                                << "ab\r\ncd\r\nef";
    QTest::newRow("empty paragraphs") << "\n\nx\n"
                                      << "\r\n\r\nx\r\n";
    QTest::newRow("line separators") << "a|b||c"
                                     << "a\r\nb\r\n\r\nc";
    QTest::newRow("separators and paragraphs") << "|a\nb|\n|\nc|"
                                               << "\r\na\r\nb\r\n\r\n\r\n\r\nc\r\n";
}

void TestRichTextControl::textAndPositions()
{
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    RichTextControl c;
    build(c, pattern);
    QCOMPARE(c.Text(), text);
    QCOMPARE(c.TextLength(), text.size());

    // Every document position reads back as its place in Text().
    const QTextDocument *doc = c.document();
    // characterCount() includes the final paragraph mark, so the last d is the end of the text,
    // and an empty document still gets one pass with d = 0.
    for (int d = 0; d < doc->characterCount(); ++d) {
        QTextCursor cur = c.textCursor();
        cur.setPosition(d);
        // Places the caret by document position, without setSelStart, so SelStart() has to do the
        // conversion by itself.
        c.setTextCursor(cur);
        QCOMPARE(c.SelStart(), slowTextPosition(doc, d));
    }
    // Every position in Text() selects that place, or the start of the CR LF it splits.
    for (qsizetype t = 0; t <= text.size(); ++t) {
        c.setSelStart(t);
        // In "ab\r\ncd", t = 3 lies between CR and LF and must read back as 2. Text() has no LF
        // without a CR before it, so looking for '\n' is enough; the bound on t keeps at() inside
        // the string.
        const bool splitsBreak = t > 0 && t < text.size() && text.at(t) == u'\n';
        QCOMPARE(c.SelStart(), splitsBreak ? t - 1 : t);
        QCOMPARE(c.SelLength(), 0);
        // From here to the end of the text.
        c.setSelLength(text.size());
        // The length reaches past the end for every t above 0 and is cut there. It counts from the
        // start as moved: with t = 3 in "ab\r\ncd" the selection is "\r\ncd".
        QCOMPARE(c.SelText(), text.mid(c.SelStart()));
    }
    // A start beyond the text is brought back to its end.
    c.setSelStart(text.size() + 10);
    QCOMPARE(c.SelStart(), text.size());
}

void TestRichTextControl::writingTextMakesParagraphs_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("paragraphs");
    QTest::newRow("CR LF") << "a\r\nb"
                           << "a\r\nb" << 2;
    QTest::newRow("lone LF") << "a\nb"
                             << "a\r\nb" << 2;
    QTest::newRow("lone CR") << "a\rb"
                             << "a\r\nb" << 2;
    QTest::newRow("LF CR is two") << "a\n\rb"
                                  << "a\r\n\r\nb" << 3;
    QTest::newRow("trailing") << "a\r\n"
                              << "a\r\n"
                              << 2;
    QTest::newRow("markup is text") << "<b>x</b>"
                                    << "<b>x</b>" << 1;
}

void TestRichTextControl::writingTextMakesParagraphs()
{
    QFETCH(QString, written);
    QFETCH(QString, text);
    QFETCH(int, paragraphs);
    RichTextControl c;
    c.setText(written);
    QCOMPARE(c.Text(), text);
    // Text() looks the same for a paragraph break and a line separator, so only the block count
    // shows that real paragraphs were made.
    QCOMPARE(c.document()->blockCount(), paragraphs);
}

void TestRichTextControl::selectionIsWidenedOverLineBreaks_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");
    QTest::addColumn<QString>("selText");
    // Text "ab\r\ncd": CR at 2, LF at 3.
    QTest::newRow("whole break") << "ab\ncd" << 2 << 2 << 2 << 2 << "\r\n";
    QTest::newRow("CR only") << "ab\ncd" << 2 << 1 << 2 << 2 << "\r\n";
    // Start 1 and length 2 would end at 3, between CR and LF. The end moves on to 4, which makes
    // the length 3.
    QTest::newRow("ends after CR") << "ab\ncd" << 1 << 2 << 1 << 3 << "b\r\n";
    // setSelStart(3) has already moved back to 2 when the length arrives, so 2 characters from
    // there end at 4: the break alone, without 'c'.
    QTest::newRow("starts after CR") << "ab\ncd" << 3 << 2 << 2 << 2 << "\r\n";
    // An empty selection inside a break moves to its front but stays empty; it is not widened to
    // cover the break.
    QTest::newRow("caret after CR") << "ab\ncd" << 3 << 0 << 2 << 0 << "";
    QTest::newRow("across") << "ab\ncd" << 1 << 4 << 1 << 4 << "b\r\nc";
    QTest::newRow("past the end") << "ab\ncd" << 4 << 100 << 4 << 2 << "cd";
    QTest::newRow("line separator") << "a|b" << 1 << 1 << 1 << 2 << "\r\n";
    // The text is "a\r\nb\r\nc". Start 3 is just behind the separator's LF and needs no move,
    // while the end, 5, splits the paragraph break and moves to 6.
    QTest::newRow("after line separator") << "a|b\nc" << 3 << 2 << 3 << 3 << "b\r\n";
}

void TestRichTextControl::selectionIsWidenedOverLineBreaks()
{
    QFETCH(QString, pattern);
    QFETCH(int, start);
    QFETCH(int, length);
    RichTextControl c;
    build(c, pattern);
    select(c, start, length);
    // QTEST compares with the named column of the current row, so the three expected values need
    // no QFETCH.
    QTEST(int(c.SelStart()), "selStart");
    QTEST(int(c.SelLength()), "selLength");
    QTEST(c.SelText(), "selText");
}

void TestRichTextControl::selTextReplacesAndDeletes()
{
    RichTextControl c;
    c.setText(QStringLiteral("one\r\ntwo\r\nthree"));

    // Replace "two\r\n"; the caret ends after the new text.
    select(c, 5, 5);
    QCOMPARE(c.SelText(), QStringLiteral("two\r\n"));
    // The lone CR at the end counts as a full break, so the six characters given take up seven in
    // Text(); this is the 7 added to the start below.
    c.setSelText(QStringLiteral("2\r\n2b\r"));
    QCOMPARE(c.Text(), QStringLiteral("one\r\n2\r\n2b\r\nthree"));
    QCOMPARE(c.SelStart(), 5 + 7);
    QCOMPARE(c.SelLength(), 0);
    QCOMPARE(c.document()->blockCount(), 4);

    // An empty text deletes the selection, here a whole line break.
    select(c, 3, 2);
    // Positions 3 and 4 are the break after "one", so deleting them joins the first two paragraphs
    // and leaves the caret at the joint.
    c.setSelText(QString());
    QCOMPARE(c.Text(), QStringLiteral("one2\r\n2b\r\nthree"));
    QCOMPARE(c.SelStart(), 3);

    // The caret before a break with a length of 1 selects the whole CR LF.
    select(c, 4, 1);
    QCOMPARE(c.SelText(), QStringLiteral("\r\n"));

    // Inserted text takes the formatting at the insertion point.
    select(c, 0, 3);
    c.setSelBold(true);
    // Position 2 lies between 'n' and 'e' of the bold "one", so the text on both sides of the
    // insertion is bold.
    select(c, 2, 0);
    c.setSelText(QStringLiteral("xy"));
    select(c, 2, 2);
    QCOMPARE(c.SelText(), QStringLiteral("xy"));
    QCOMPARE(c.SelBold(), std::optional<bool>(true));
}

// The index of line separators is kept up to date by edits, undo and redo; every mapping
// must agree with a count made from scratch.
void TestRichTextControl::mappingSurvivesEdits()
{
    RichTextControl c;
    build(c, QStringLiteral("start|of\nthe|text"));
    QRandomGenerator rng(42);
    const QString pieces[] = {QStringLiteral("x"), QString(LS), QStringLiteral("\n"), QStringLiteral("ab|c"),
        QStringLiteral("|\n|"), QStringLiteral("long piece of words ")};
    QTextDocument *doc = c.document();
    for (int step = 0; step < 400; ++step) {
        const int len = doc->characterCount() - 1;
        QTextCursor cur(doc);
        const int a = rng.bounded(len + 1);
        const int b = rng.bounded(len + 1);
        switch (rng.bounded(6)) {
        case 0:
        case 1: {
            cur.setPosition(a);
            QString piece = pieces[rng.bounded(6)];
            cur.insertText(piece.replace(QLatin1Char('|'), LS));
            break;
        }
        case 2:
            cur.setPosition(a);
            cur.setPosition(b, QTextCursor::KeepAnchor);
            cur.removeSelectedText();
            break;
        case 3: doc->undo(); break;
        case 4: doc->redo(); break;
        case 5: {
            QTextCursor sel = c.textCursor();
            sel.setPosition(a);
            sel.setPosition(b, QTextCursor::KeepAnchor);
            c.setTextCursor(sel);
            c.setSelBold(step % 2);
            break;
        }
        }
        const QString text = c.Text();
        QCOMPARE(c.TextLength(), text.size());
        for (int probe = 0; probe < 5; ++probe) {
            const int d = rng.bounded(doc->characterCount());
            QCOMPARE(c.textPositionFromDocument(d), slowTextPosition(doc, d));
        }
    }
    // A document of many paragraphs gets its index from one read of the whole (by several
    // threads), which agrees as well.
    QByteArray rtf = "{\\rtf1\\ansi ";
    for (int i = 0; i < 40000; ++i)
        rtf += i % 7 == 0 ? "p\\line q\\line r\\par " : i % 3 == 0 ? "s\\line t\\par " : "plain\\par ";
    rtf += "}";
    QVERIFY(c.loadRtf(rtf));
    doc = c.document();
    QCOMPARE(doc->blockCount(), 40000);
    for (int d : {0, 1, 2, 5, doc->characterCount() / 3, doc->characterCount() / 2 + 7, doc->characterCount() - 3,
             doc->characterCount() - 1})
        QCOMPARE(c.textPositionFromDocument(d), slowTextPosition(doc, d));
    QCOMPARE(c.TextLength(), c.Text().size());

    // And a fresh text replaces the index as a whole.
    c.setText(QStringLiteral("a\r\nb"));
    QCOMPARE(c.TextLength(), 4);
    select(c, 3, 1);
    QCOMPARE(c.SelText(), QStringLiteral("b"));
}

void TestRichTextControl::mixedSelectionReadsAsNoValue_data()
{
    QTest::addColumn<int>("property");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("formatted");
    QTest::addColumn<bool>("perParagraph");
    const QString defaultFamily = QTextDocument().defaultFont().family();
    const QString defaultSize = QString::number(QTextDocument().defaultFont().pointSizeF());
    QTest::newRow("SelFontName") << int(FontName) << defaultFamily << "Quillane Test Face" << false;
    QTest::newRow("SelFontSize") << int(FontSize) << defaultSize << "20" << false;
    QTest::newRow("SelBold") << int(Bold) << "false"
                             << "true" << false;
    QTest::newRow("SelItalic") << int(Italic) << "false"
                               << "true" << false;
    QTest::newRow("SelUnderline") << int(Underline) << "false"
                                  << "true" << false;
    QTest::newRow("SelStrikeThru") << int(StrikeThru) << "false"
                                   << "true" << false;
    QTest::newRow("SelColor") << int(Color) << "0"
                              << "255" << false;
    QTest::newRow("SelBullet") << int(Bullet) << "false"
                               << "true" << true;
    QTest::newRow("SelAlignment") << int(Alignment) << "0"
                                  << "2" << true;
}

void TestRichTextControl::mixedSelectionReadsAsNoValue()
{
    QFETCH(int, property);
    QFETCH(QString, plain);
    QFETCH(QString, formatted);
    QFETCH(bool, perParagraph);
    const QString mixed = QStringLiteral("<mixed>");
    RichTextControl c;
    // Text "aaaa\r\nbbbb\r\ncccc"; the property is applied to "aa" (a character property) or
    // to the first paragraph (a paragraph property).
    c.setText(QStringLiteral("aaaa\r\nbbbb\r\ncccc"));
    select(c, 0, 2);
    applyProperty(c, property);

    select(c, 0, 2);
    QCOMPARE(readProperty(c, property), formatted);
    select(c, 1, 0); // caret inside the formatted run
    QCOMPARE(readProperty(c, property), formatted);
    select(c, 12, 3); // untouched paragraph
    QCOMPARE(readProperty(c, property), plain);
    select(c, 14, 0);
    QCOMPARE(readProperty(c, property), plain);
    select(c, 0, 8); // both paragraphs
    QCOMPARE(readProperty(c, property), mixed);
    select(c, 3, 10);
    QCOMPARE(readProperty(c, property), perParagraph ? mixed : plain);
    select(c, 1, 2); // within the first paragraph
    QCOMPARE(readProperty(c, property), perParagraph ? formatted : mixed);
    select(c, 0, 6); // ends where the second paragraph starts
    QCOMPARE(readProperty(c, property), perParagraph ? formatted : mixed);
}

void TestRichTextControl::fontSizeFromText()
{
    RichTextControl c;
    c.setText(QStringLiteral("abc"));
    select(c, 0, 3);
    QVERIFY(c.setSelFontSize(QStringLiteral("12")));
    QCOMPARE(c.SelFontSize(), std::optional<double>(12.0));
    QVERIFY(c.setSelFontSize(QStringLiteral(" 10.5 ")));
    QCOMPARE(c.SelFontSize(), std::optional<double>(10.5));
    // Each of these is refused with false, and the comparison after the loop shows that the
    // earlier 10.5 stays in place. A unit is refused too, while the spaces around " 10.5 " were
    // accepted.
    for (const char *bad : {"", "abc", "0", "-3", "12pt"})
        QVERIFY2(!c.setSelFontSize(QString::fromLatin1(bad)), bad);
    QCOMPARE(c.SelFontSize(), std::optional<double>(10.5));
    // The format keeps the size as fontPointSize, as the RTF code reads it.
    QCOMPARE(c.document()->begin().begin().fragment().charFormat().fontPointSize(), 10.5);
}

void TestRichTextControl::bulletsAreOneDiscList()
{
    RichTextControl c;
    c.setText(QStringLiteral("one\r\ntwo\r\nthree"));
    select(c, 1, 6); // "ne\r\ntw"
    c.setSelBullet(true);
    const QTextBlock first = c.document()->begin();
    QVERIFY(first.textList());
    QCOMPARE(first.textList()->format().style(), QTextListFormat::ListDisc);
    QCOMPARE(first.next().textList(), first.textList());
    QVERIFY(!first.next().next().textList());
    QCOMPARE(c.SelBullet(), std::optional<bool>(true));
    QCOMPARE(c.Text(), QStringLiteral("one\r\ntwo\r\nthree"));

    // A list of another style is no bullet.
    QTextListFormat decimal;
    decimal.setStyle(QTextListFormat::ListDecimal);
    QTextCursor(first.next().next()).createList(decimal);
    select(c, 10, 0);
    QCOMPARE(c.SelBullet(), std::optional<bool>(false));

    select(c, 0, 15);
    QCOMPARE(c.SelBullet(), std::nullopt);
    c.setSelBullet(false);
    for (QTextBlock b = c.document()->begin(); b.isValid(); b = b.next())
        QVERIFY(!b.textList());
    QCOMPARE(c.SelBullet(), std::optional<bool>(false));
}

void TestRichTextControl::selColorByteOrder_data()
{
    QTest::addColumn<uint>("value");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<uint>("readBack");
    QTest::newRow("red") << 0x0000ffu << QColor(255, 0, 0) << 0x0000ffu;
    QTest::newRow("green") << 0x00ff00u << QColor(0, 255, 0) << 0x00ff00u;
    QTest::newRow("blue") << 0xff0000u << QColor(0, 0, 255) << 0xff0000u;
    // Red is the low byte, green the middle and blue the high one, so 0x123456 is red 0x56, green
    // 0x34 and blue 0x12. Three different bytes would show any swap.
    QTest::newRow("mixed bytes") << 0x123456u << QColor(0x56, 0x34, 0x12) << 0x123456u;
    QTest::newRow("top byte ignored") << 0x80123456u << QColor(0x56, 0x34, 0x12) << 0x123456u;
}

void TestRichTextControl::selColorByteOrder()
{
    QFETCH(uint, value);
    QFETCH(QColor, color);
    QFETCH(uint, readBack);
    RichTextControl c;
    c.setText(QStringLiteral("abc"));
    select(c, 0, 3);
    QCOMPARE(c.SelColor(), std::optional<quint32>(0)); // automatic colour reads as black
    c.setSelColor(value);
    QCOMPARE(c.SelColor(), std::optional<quint32>(readBack));
    QCOMPARE(c.document()->begin().begin().fragment().charFormat().foreground().color(), color);
}

void TestRichTextControl::userChangedContents_data()
{
    // The number picks the case in userChangedContents(), so rows and cases must be changed
    // together.
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("counts");
    QTest::newRow("typing") << 0 << true;
    QTest::newRow("paste") << 1 << true;
    QTest::newRow("cut") << 2 << true;
    QTest::newRow("delete key") << 3 << true;
    QTest::newRow("bold from a menu") << 4 << true;
    QTest::newRow("SelText from a command") << 5 << true;
    QTest::newRow("undo") << 6 << true;
    QTest::newRow("setText") << 7 << false;
    QTest::newRow("selecting") << 8 << false;
    QTest::newRow("loading in a silent scope") << 9 << false;
    QTest::newRow("target device") << 10 << false;
}

void TestRichTextControl::userChangedContents()
{
    QFETCH(int, action);
    QFETCH(bool, counts);
    RichTextControl c;
    c.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c));
    c.setText(QStringLiteral("hello world"));
    c.setFocus();
    select(c, 0, 5);
    // Created after the text and selection are set up, so it records only what the action below
    // causes.
    QSignalSpy spy(&c, &RichTextControl::userChangedContents);
    switch (action) {
    case 0: QTest::keyClicks(&c, QStringLiteral("ab")); break;
    case 1:
        QApplication::clipboard()->setText(QStringLiteral("pasted"));
        c.paste();
        break;
    case 2: c.cut(); break;
    case 3: QTest::keyClick(&c, Qt::Key_Delete); break;
    case 4: c.setSelBold(true); break;
    case 5: c.setSelText(QStringLiteral("bye")); break;
    case 6:
        QTest::keyClicks(&c, QStringLiteral("x"));
        // Typing the 'x' raises the signal too; without this the row would pass even if undo
        // raised nothing.
        spy.clear();
        c.undo();
        break;
    case 7: c.setText(QStringLiteral("other\r\ntext")); break;
    case 8: select(c, 2, 3); break;
    case 9: {
        // Must live until the insert is done. The braces end it before the count is read, so its
        // destruction must not raise the signal either.
        RichTextControl::SilentChange silent(&c);
        QTextCursor(c.document()).insertText(QStringLiteral("loaded"));
        break;
    }
    // Changes how lines wrap and not what the text says, so it does not count as a change of
    // contents.
    case 10: c.setTargetDevice(nullptr, 5000); break;
    }
    // Asks only whether the signal came, as one action may raise it more than once.
    QCOMPARE(spy.count() > 0, counts);
}

void TestRichTextControl::menuShortcutTakesTheKey_data()
{
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<bool>("menuVisible");
    QTest::addColumn<bool>("actionEnabled");
    QTest::addColumn<bool>("menuTakesIt");
    QTest::addColumn<QString>("textAfterControl");
    QTest::newRow("Ctrl+X, visible menu") << QKeySequence(QStringLiteral("Ctrl+X")) << true << true << true << "";
    QTest::newRow("Ctrl+X, hidden menu") << QKeySequence(QStringLiteral("Ctrl+X")) << false << true << false
                                         << " world";
    QTest::newRow("Ctrl+X, disabled item")
        << QKeySequence(QStringLiteral("Ctrl+X")) << true << false << false << " world";
    QTest::newRow("Del, visible menu") << QKeySequence(Qt::Key_Delete) << true << true << true << "";
    QTest::newRow("Ctrl+A, visible menu") << QKeySequence(QStringLiteral("Ctrl+A")) << true << true << true << "";
}

// A focused text edit normally claims editing keys such as Ctrl+X for itself before menu shortcuts
// are tried. The rows show when this control gives way: the menu must be visible and its item
// enabled, otherwise the key cuts "hello" as usual.
void TestRichTextControl::menuShortcutTakesTheKey()
{
    QFETCH(QKeySequence, key);
    QFETCH(bool, menuVisible);
    QFETCH(bool, actionEnabled);
    QFETCH(bool, menuTakesIt);
    QFETCH(QString, textAfterControl);
    QMainWindow window;
    auto *control = new RichTextControl;
    // The window takes ownership of the control, so it is deleted along with the window at the end
    // of the test.
    window.setCentralWidget(control);
    QMenu *edit = window.menuBar()->addMenu(QStringLiteral("&Edit"));
    QAction *item = edit->addAction(QStringLiteral("Item"));
    item->setShortcut(key);
    item->setEnabled(actionEnabled);
    edit->menuAction()->setVisible(menuVisible);
    QSignalSpy triggered(item, &QAction::triggered);
    window.show();
    // Shortcuts are matched only in the active window, so being visible would not be enough here.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    control->setFocus();
    QTRY_VERIFY(control->hasFocus());
    control->setText(QStringLiteral("hello world"));
    select(*control, 0, 5);

    // Takes the first key press of the sequence; the sequences in the table have just one.
    const QKeyCombination k = key[0];
    QTest::keyClick(control, k.key(), k.keyboardModifiers());
    QCOMPARE(triggered.count(), menuTakesIt ? 1 : 0);
    // The item has nothing connected to it, so when the menu takes the key the text must be
    // untouched. A change would mean that both had acted on it.
    if (menuTakesIt)
        QCOMPARE(control->Text(), QStringLiteral("hello world"));
    else
        QCOMPARE(control->Text(), textAfterControl);

    // A key no menu binds stays with the control.
    QVERIFY(!control->isKeyOwnedByMenus(QKeySequence(QStringLiteral("Ctrl+Z"))));
    // Keys can also be declared as the menus' own.
    control->setMenuOwnedKeys({QKeySequence(QStringLiteral("Ctrl+Z"))});
    // No item in this window has Ctrl+Z, so the answer can come only from the keys just declared.
    QVERIFY(control->isKeyOwnedByMenus(QKeySequence(QStringLiteral("Ctrl+Z"))));
}

void TestRichTextControl::insertKeyTogglesOverwrite()
{
    RichTextControl c;
    c.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c));
    c.setText(QStringLiteral("abc"));
    select(c, 0, 0);
    QSignalSpy spy(&c, &RichTextControl::overwriteModeChanged);
    QTest::keyClick(&c, Qt::Key_Insert);
    QVERIFY(c.overwriteMode());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    // With the caret at 0, 'X' replaces 'a' and 'Y' replaces 'b', which leaves 'c' with the caret
    // before it.
    QTest::keyClicks(&c, QStringLiteral("XY"));
    QCOMPARE(c.Text(), QStringLiteral("XYc"));
    QTest::keyClick(&c, Qt::Key_Insert);
    QVERIFY(!c.overwriteMode());
    // Back in insert mode, 'Z' goes in at position 2 and pushes 'c' along, so no letter is lost.
    QTest::keyClicks(&c, QStringLiteral("Z"));
    QCOMPARE(c.Text(), QStringLiteral("XYZc"));
}

void TestRichTextControl::returnInEmptyParagraph_data()
{
    QTest::addColumn<QTextBlockFormat>("format");
    QTextBlockFormat plain, spaced, indented, kept;
    spaced.setBottomMargin(10);
    indented.setIndent(1);
    // Properties from UserProperty up are the application's own and have no meaning to Qt; they
    // must be carried over to the new paragraph all the same.
    kept.setProperty(QTextFormat::UserProperty + 5, 3);
    QTest::newRow("no format") << plain;
    QTest::newRow("spacing after") << spaced;
    QTest::newRow("indent") << indented;
    QTest::newRow("kept code") << kept;
}

// Return in an empty paragraph always makes a new paragraph, keeping the paragraph's format;
// only an empty list item ends its list.
void TestRichTextControl::returnInEmptyParagraph()
{
    QFETCH(QTextBlockFormat, format);
    RichTextControl c;
    c.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c));
    c.setText(QStringLiteral("first\r\n"));
    QTextCursor cursor(c.document());
    // The text ends in a break, so End is the empty second paragraph, and the format goes to that
    // one only.
    cursor.movePosition(QTextCursor::End);
    cursor.setBlockFormat(format);
    c.setTextCursor(cursor);
    QTest::keyClick(&c, Qt::Key_Return);
    QCOMPARE(c.document()->blockCount(), 3);
    QCOMPARE(c.Text(), QStringLiteral("first\r\n\r\n"));
    QCOMPARE(c.textCursor().blockNumber(), 2);
    QCOMPARE(c.textCursor().blockFormat(), format);
    // The paragraph in which Return was pressed must keep its format too, not just the new one
    // after it.
    QCOMPARE(c.document()->lastBlock().previous().blockFormat(), format);
    // One undo must take back all that Return did, so the control has to make its change as a
    // single undo step.
    c.document()->undo();
    QCOMPARE(c.document()->blockCount(), 2);

    // An empty list item: Return ends the list and adds no paragraph.
    QTextCursor list(c.document());
    // After the undo the second paragraph is empty and last again, which is what the list case
    // needs.
    list.movePosition(QTextCursor::End);
    list.createList(QTextListFormat::ListDisc);
    c.setTextCursor(list);
    QTest::keyClick(&c, Qt::Key_Return);
    QCOMPARE(c.document()->blockCount(), 2);
    QVERIFY(!c.textCursor().currentList());
}

void TestRichTextControl::events()
{
    QWidget window;
    auto *other = new QWidget(&window);
    other->setFocusPolicy(Qt::StrongFocus);
    auto *c = new RichTextControl(&window);
    c->setGeometry(0, 20, 300, 200);
    window.resize(300, 240);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    c->setText(QStringLiteral("one\r\ntwo"));

    QSignalSpy sel(c, &RichTextControl::SelChange);
    c->setSelStart(2);
    QCOMPARE(sel.count(), 1);
    c->setSelLength(3);
    QCOMPARE(sel.count(), 2);
    c->setSelStart(8);
    QCOMPARE(sel.count(), 3);
    // Select all with the caret already at the end moves only the anchor.
    c->selectAll();
    QCOMPARE(sel.count(), 4);
    QCOMPARE(c->SelLength(), 8);
    c->setSelStart(0);
    sel.clear();
    c->setText(QStringLiteral("new")); // caret stays at 0, text is new
    QCOMPARE(sel.count(), 1);

    QSignalSpy focus(c, &RichTextControl::GotFocus);
    other->setFocus();
    c->setFocus();
    QTRY_COMPARE(focus.count(), 1);

    QSignalSpy up(c, &RichTextControl::MouseUp);
    QTest::mouseClick(c->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseClick(c->viewport(), Qt::RightButton, {}, QPoint(10, 10));
    QCOMPARE(up.count(), 2);
    QCOMPARE(up.at(0).at(0).value<Qt::MouseButton>(), Qt::LeftButton);
    QCOMPARE(up.at(1).at(0).value<Qt::MouseButton>(), Qt::RightButton);
}

void TestRichTextControl::targetDeviceSetsTheWrapWidth()
{
    RichTextControl c;
    c.resize(300, 200);
    c.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c));
    QString words;
    // Enough words for well over five lines at the target width, so the line counts below have
    // something to differ in.
    for (int i = 0; i < 300; ++i)
        words += QStringLiteral("word%1 ").arg(i);
    c.setText(words);

    QPrinter printer(QPrinter::HighResolution);
    // PDF output lets the test run on a machine with no printer installed.
    printer.setOutputFormat(QPrinter::PdfFormat);
    c.setTargetDevice(&printer, 9360);
    // 9360 twips are 6.5 inches, at 1440 to the inch.
    QCOMPARE(c.targetLineWidthTwips(), 9360);
    // The width ends up in whole pixels; at 96 dots per inch one pixel is 15 twips, which is the
    // difference allowed.
    QVERIFY2(qAbs(c.wrapWidthTwips() - 9360) <= 15, qPrintable(QString::number(c.wrapWidthTwips())));

    // Lines fill the width and no more, whatever the widget's own width.
    const double limit = platform::twipsToPixelsX(9360) + 1;
    const QList<qreal> wide = lineWidths(c);
    QVERIFY(wide.size() > 5);
    for (qreal w : wide)
        QVERIFY(w <= limit);
    // The first line must also come close to the limit; otherwise text wrapped at the much
    // narrower widget would pass the check above.
    QVERIFY(wide.first() > limit * 0.8);
    // Halving the widget must leave the line count as it was while a target width is set.
    c.resize(150, 200);
    QCOMPARE(lineWidths(c).size(), wide.size());

    // Back to the widget's width: a narrower widget makes more lines.
    c.setTargetDevice(nullptr, 0);
    QCOMPARE(c.targetLineWidthTwips(), 0);
    QCOMPARE(c.lineWrapMode(), QTextEdit::WidgetWidth);
    // The new layout may come with a later event, so the check is repeated until it holds or times
    // out.
    QTRY_VERIFY(lineWidths(c).size() > wide.size());
}

void TestRichTextControl::textInGroupsFromPieces_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // Text() afterwards
    QTest::newRow("CR LF") << "a\r\nbb\r\nc"
                           << "a\r\nbb\r\nc";
    QTest::newRow("lone CR and LF") << "a\rb\nc\r"
                                    << "a\r\nb\r\nc\r\n";
    QTest::newRow("empty lines") << "\r\n\r\n\n\r\r\n"
                                 << "\r\n\r\n\r\n\r\n\r\n";
    QTest::newRow("separators") << QString("a") + QChar(0x2028) + "b" + QChar(0x2029) + "c\r\nd"
                                << "a\r\nb\r\nc\r\nd";
    QTest::newRow("no break") << "just one line"
                              << "just one line";
}

void TestRichTextControl::textInGroupsFromPieces()
{
    // Every way of cutting the text into two pieces, a CR LF cut in half included, gives
    // the same text, with every third line break a paragraph break.
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // cut stops short of the end, so neither piece is empty. That matters because an empty string
    // is how the supplier says there is no more text.
    for (qsizetype cut = 1; cut < text.size(); ++cut) {
        RichTextControl c;
        QStringList pieces{text.left(cut), text.mid(cut)};
        c.setTextInGroups([&pieces] { return pieces.isEmpty() ? QString() : pieces.takeFirst(); }, 3);
        QCOMPARE(c.Text(), expected);
        QCOMPARE(c.TextLength(), expected.size());
        const int breaks = int(expected.count(QStringLiteral("\r\n")));
        // Breaks other than each third one become line separators inside a block. Five breaks
        // therefore give 5 / 3 + 1 = 2 blocks, and a text without breaks gives one.
        QCOMPARE(c.document()->blockCount(), breaks / 3 + 1);
    }
}

void TestRichTextControl::bigTextReadsTheSameInParts()
{
    // A text long enough to be read by several threads at once, with letters outside the
    // basic plane, line separators and paragraph breaks: the whole text, a selection of most
    // of it and the clipboard's form of it are the text given, cut wherever they are cut.
    QString expected;
    // Collects a little over five million UTF-16 units. The running number makes each line
    // different, so a part that is lost, repeated or out of place shows up.
    for (int line = 0; expected.size() < (5 << 20); ++line)
        expected += QStringLiteral("%1 caf\u00e9 \U0001F600 words and words\r\n").arg(line);
    // Takes off the last CR LF, so the text does not end in an empty line.
    expected.chop(2);
    RichTextControl c;
    c.setTextInGroups(expected, 7);
    QCOMPARE(c.TextLength(), expected.size());
    // A plain comparison, here and below, keeps a failure from printing millions of characters.
    QVERIFY(c.Text() == expected);
    QString walked;
    c.forEachTextSpan([&walked](QStringView span) {
        walked += span;
        // Returning true lets the walk go on to the next span; joined in order, the spans must
        // make up the whole text.
        return true;
    });
    QVERIFY(walked == expected);
    for (const qsizetype start : {qsizetype(0), qsizetype(1), qsizetype(123457)}) {
        // Both ends move with start: 0 selects everything, 1 leaves out the first character and
        // the last three. Neither end may fall between CR and LF, where the selection would be
        // widened and no longer equal mid(), so check these numbers when changing the lines above.
        const qsizetype end = expected.size() - start * 3;
        c.setSelStart(start);
        c.setSelLength(end - start);
        const QString part = expected.mid(start, end - start);
        QVERIFY(c.SelText() == part);
        // The argument is the line break to write, so the expected text is the same part with each
        // CR LF turned into a single LF.
        QVERIFY(c.selectedText(u"\n") == QString(part).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    }
}

void TestRichTextControl::textInGroupsFailingPieceKeepsTheText()
{
    // Reading the pieces fails part way (out of memory): the failure reaches the caller and
    // the control keeps the text it had.
    RichTextControl c;
    c.setText("before");
    int given = 0;
    bool thrown = false;
    try {
        c.setTextInGroups(
            [&given]() -> QString {
                if (++given == 4)
                    throw std::bad_alloc();
                return QString(100000, QLatin1Char('x')) + "\r\n";
            },
            2);
    } catch (const std::bad_alloc &) {
        thrown = true;
    }
    QVERIFY(thrown);
    QCOMPARE(given, 4);
    QCOMPARE(c.Text(), QString("before"));
}

void TestRichTextControl::hangingFirstLineIsShown_data()
{
    QTest::addColumn<bool>("lazy");
    QTest::newRow("Qt's layout") << false;
    QTest::newRow("layout for big documents") << true;
}

// A first line 432 twips left of its paragraph's margin 0 starts left of the other lines,
// inside the window, not cut off at its edge; the view's margin that makes room for it
// follows edits and undo, and is neither an edit nor part of the saved file.
void TestRichTextControl::hangingFirstLineIsShown()
{
    QFETCH(bool, lazy);
    const QByteArray file =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard\\fi-432\\li0\\f0\\fs24 Wide hanging first line\\par"
        "\\pard\\f0\\fs24 Wall\\par}";
    auto *doc = new QTextDocument;
    QVERIFY(!rtf::readRtf(file, doc).damaged);
    const QByteArray saved = rtf::writeRtf(doc);
    if (lazy)
        doc->setDocumentLayout(new LazyDocumentLayout(doc));
    RichTextControl control;
    doc->setParent(&control);
    control.setDocument(doc);
    control.setCursorWidth(0);
    control.resize(400, 200);
    control.show();
    QVERIFY(QTest::qWaitForWindowExposed(&control));
    QCOMPARE(bool(qobject_cast<LazyDocumentLayout *>(doc->documentLayout())), lazy);

    // The leftmost inked column of a paragraph's first line, in the viewport.
    const auto leftInk = [&](int blockNumber) {
        const QImage shot = control.viewport()->grab().toImage();
        const QTextBlock block = doc->findBlockByNumber(blockNumber);
        const QRectF line = doc->documentLayout()->blockBoundingRect(block);
        const int top = std::max(0, int(line.top())), bottom = std::min(shot.height(), int(line.top() + 14));
        for (int x = 0; x < shot.width(); ++x)
            for (int y = top; y < bottom; ++y)
                if (qGray(shot.pixel(x, y)) < 128)
                    return x;
        return -1;
    };
    const qreal hang = 432 / 15.0; // twips to pixels at 96 dpi
    const auto checkHanging = [&] {
        const int first = leftInk(0), next = leftInk(1);
        QVERIFY2(first >= 2, qPrintable(QString::number(first)));
        QVERIFY2(std::abs(next - first - hang) <= 3, qPrintable(QStringLiteral("%1 %2").arg(first).arg(next)));
    };
    checkHanging();
    if (QTest::currentTestFailed())
        return;
    // Showing it is no edit.
    QVERIFY(!doc->isModified());
    QCOMPARE(doc->availableUndoSteps(), 0);

    // The user takes the first-line indent away: the room goes with it, in the same step.
    QTextCursor cursor(doc);
    QTextBlockFormat bf;
    bf.setTextIndent(0);
    cursor.mergeBlockFormat(bf);
    QTRY_COMPARE(doc->rootFrame()->frameFormat().leftMargin(), doc->documentMargin());
    control.viewport()->repaint();
    QVERIFY(std::abs(leftInk(0) - leftInk(1)) <= 1);
    // One undo brings back the indent and the room for it.
    doc->undo();
    QVERIFY(!doc->isUndoAvailable());
    QCOMPARE(doc->rootFrame()->frameFormat().leftMargin(), doc->documentMargin() + std::ceil(hang));
    QCoreApplication::processEvents();
    control.viewport()->repaint();
    checkHanging();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(rtf::writeRtf(doc), saved);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestRichTextControl test;
    // qExec returns the number of failed tests, so the process exits with 0 only when all of them
    // pass.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_richtextcontrol.moc"
