// The RTF reader on small hand-made files: the traps real files set, formats, lists, and
// broken input.
#include "components/rtf/Rtf.h"
#include "TextProbe.h"

#include <QBuffer>
#include <QImage>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

namespace {

using probe::blockOf;
using probe::formatOf;

const QByteArray Header = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
                          "{\\f1\\froman\\fcharset161 Greek Times;}{\\f2\\fnil\\fcharset128 MS Mincho;}"
                          "{\\f3\\fnil\\fcharset134 SimSun;}{\\f4\\fnil\\fcharset204 Cyr;}}"
                          "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green128\\blue0;}\n";

QByteArray body(const QByteArray &text) { return Header + text + "}"; }

// Reads into a document that is gone on return, so it suits cases that check text and status and
// nothing else. The status is copied out when the caller passes a pointer.
QString textOf(const QByteArray &rtf, rtf::ReadResult *result = nullptr)
{
    QTextDocument doc;
    const rtf::ReadResult r = rtf::readRtf(rtf, &doc);
    if (result)
        *result = r;
    return rtf::documentText(&doc);
}

// The formats of the character at pos, the way the rich-text control reads them.
struct CharInfo {
    QString family;
    double size = 0;
    bool bold = false, italic = false, underline = false, strike = false;
    QColor color; // invalid: automatic
};

// QTextCursor wants a non-const document even for reading, hence the cast; nothing is changed
// through it.
CharInfo charAt(const QTextDocument &doc, int pos)
{
    QTextCursor c(const_cast<QTextDocument *>(&doc));
    c.setPosition(pos);
    // charFormat() reports the character before the cursor's position. Selecting from pos to pos +
    // 1 puts the position just behind the wanted character, so its own format is returned and not
    // its left neighbour's.
    c.setPosition(pos + 1, QTextCursor::KeepAnchor);
    const QTextCharFormat f = c.charFormat();
    CharInfo i;
    i.family = f.fontFamilies().toStringList().value(0);
    i.size = f.fontPointSize();
    i.bold = f.fontWeight() >= QFont::Bold;
    i.italic = f.fontItalic();
    i.underline = f.fontUnderline();
    i.strike = f.fontStrikeOut();
    // A brush that was not set still returns black as its colour. Without this check automatic
    // text could not be told from text coloured black by the file; here the colour stays invalid.
    if (f.foreground().style() != Qt::NoBrush)
        i.color = f.foreground().color();
    return i;
}

// Returns -1 after logging the word, so a failing format check can be traced to text that did not
// arrive.
int find(const QTextDocument &doc, const QString &s)
{
    const int pos = int(doc.toRawText().indexOf(s));
    if (pos < 0)
        qWarning() << "not found:" << s;
    return pos;
}

} // namespace

class tst_RtfReader : public QObject {
    Q_OBJECT

private slots:
    void text_data();
    void text();
    void formats();
    void bullets_data();
    void bullets();
    void notRtfLeavesDocument();
    void damaged_data();
    void damaged();
    void hugePicture();
    void listsDeletedWithTableRows_data();
    void listsDeletedWithTableRows();
    void rowsWithoutIntbl();
    void keptGroupStaysInItsParagraph();
    void manyColumns_data();
    void manyColumns();
    void textFaults_data();
    void textFaults();
    void finalParagraphKeepsItsFormat();
    void charsetAliasFonts();
    void tables();
    void nestedTable();
    void pictures();
    void fields();
    void paragraphFormats();
    void characterFormats();
    void numberedLists_data();
    void numberedLists();
    void longNumberedList();
    void keptGroups();
    void unkeptParts();
};

void tst_RtfReader::text_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");

    QTest::newRow("specials") << body("a\\tab b\\line c\\~d\\_e\\-f \\\\ \\{ \\}\\par g")
                              << QString::fromUtf16(u"a\tb\r\nc\u00A0d\u2011e\u00ADf \\ { }\r\ng");
    QTest::newRow("only a space delimits")
        << body("\\u8217?s \\b\\'e9t\\b0 ok\\par\\par x") << QString::fromUtf16(u"\u2019s \u00E9tok\r\n\r\nx");
    QTest::newRow("control word then digit-less minus") << body("a\\b-x") << "a-x";
    QTest::newRow("negative and unsigned \\u") << body("\\u-30050?\\u35486?") << QString::fromUtf16(u"\u8A9E\u8A9E");
    QTest::newRow("surrogate pair") << body("\\u-10179?\\u-8704? \\uc0 \\u55357\\uc1 \\u56832\\'3f")
                                    << QString::fromUtf16(u"\U0001F600 \U0001F600");
    QTest::newRow("lone surrogates") << body("a\\u55357?b\\u56832?c") << QString::fromUtf16(u"a\uFFFDb\uFFFDc");
    QTest::newRow("uc2 skips two hex") << body("{\\uc2\\u26085\\'93\\'fa}x") << QString::fromUtf16(u"\u65E5x");
    QTest::newRow("uc is group state") << body("{\\uc2 a}\\u233??") << QString::fromUtf16(u"a\u00E9?");
    QTest::newRow("skip counts a control word") << body("\\u233\\tab x") << QString::fromUtf16(u"\u00E9x");
    QTest::newRow("a brace ends the skip") << body("{\\uc3\\u233}xyz") << QString::fromUtf16(u"\u00E9xyz");
    QTest::newRow("ansicpg") << QByteArray("{\\rtf1\\ansi\\ansicpg1251\\deff0 \\'cf\\'f0\\'e8}")
                             << QString::fromUtf16(u"\u041F\u0440\u0438");
    QTest::newRow("fcharset wins") << body("\\f1\\'e1\\'e2 \\f4\\'e6 \\f0\\'e9")
                                   << QString::fromUtf16(u"\u03B1\u03B2 \u0436 \u00E9");
    QTest::newRow("double-byte 932") << body("\\f2\\'93\\'fa\\'96\\'7b") << QString::fromUtf16(u"\u65E5\u672C");
    QTest::newRow("double-byte 936, raw trail")
        << body("\\f3\\'d6\\'d0\\'ce\\'c4 \\'b0A") << QString::fromUtf16(u"\u4E2D\u6587 \u7646");
    QTest::newRow("backslash newline is par") << body("a\\\nb\\\r\nc") << "a\r\nb\r\nc";
    QTest::newRow("raw line breaks ignored") << body("a\r\nb\nc") << "abc";
    QTest::newRow("trailing par adds no paragraph") << body("a\\par") << "a";
    QTest::newRow("empty last paragraph kept") << body("a\\par\\par") << "a\r\n";
    QTest::newRow("ignorable and known destinations") << body(
        "{\\info{\\title T}}{\\*\\generator G;}{\\stylesheet{\\s0 Normal;}}"
        "a{\\pict\\pngblip 89504e47}b{\\object{\\*\\objdata 01}{\\result r}}c"
        "{\\*\\unknownthing zz}{\\header h}d") << QString::fromUtf16(u"a\uFFFCbcd");
    QTest::newRow("unknown plain destination shows its text") << body("{\\mystery t}") << "t";
    QTest::newRow("field result kept") << body("{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}} "
                                               "{\\field{\\fldinst PAGE}{\\fldrslt 3}}")
                                       << "link 3";
    QTest::newRow("bin inside skipped destination") << body("a{\\*\\blob \\bin6 }}{{\\x}b") << "ab";
    QTest::newRow("bin in the body") << body("a\\bin3 {}\\b") << "ab";
    QTest::newRow("word trailer after the body") << QByteArray(Header
        + "text\\par{\\*\\themedata 504b0304}{\\*\\colorschememapping 3c3f}"
          "{\\*\\datastore 0105}}") << "text";
    QTest::newRow("table, LibreOffice shape")
        << body("\\trowd\\cellx100\\cellx200\\pard\\intbl{c1}\\cell\\pard\\intbl{c2}\\cell\\row"
                "\\trowd\\cellx100\\cellx200\\pard\\intbl\\cell\\pard\\intbl c4\\cell\\row\\pard after\\par")
        << "\r\nc1\r\nc2\r\n\r\nc4\r\nafter";
    QTest::newRow("table, pandoc shape") << body(
        "{\\trowd\\cellx4320\\cellx8640 {{{\\pard\\intbl a\\par}\\cell}{{\\pard\\intbl b\\par}"
        "\\cell}}\\intbl\\row}{\\pard after\\par}")
                                         << "\r\na\r\nb\r\nafter";
    QTest::newRow("page and section break paragraphs") << body("a\\page b\\par\\page c\\sect") << "a\r\nb\r\nc";
    QTest::newRow("upr keeps the unicode text")
        << body("{\\upr{\\'3f\\'3f}{\\*\\ud{\\u1046?\\u1047?}}}") << QString::fromUtf16(u"\u0416\u0417");
    QTest::newRow("font table entries without groups")
        << QByteArray("{\\rtf1\\ansi{\\fonttbl\\f0\\fswiss Arial;\\f1\\fcharset161 Gr;}\\f1\\'e1}")
        << QString::fromUtf16(u"\u03B1");
    QTest::newRow("bom and whitespace before") << QByteArray("\xEF\xBB\xBF \r\n{\\rtf1 hi}") << "hi";
    QTest::newRow("structure characters from \\u are neutralised")
        << body("a\\u8233?b\\u-560?c\\u13?d") << QString::fromUtf16(u"a\r\nb\uFFFDcd");
}

// These rows are well-formed for the reader, odd as some look, so none may raise the damaged flag;
// the reader's message is shown if one does.
void tst_RtfReader::text()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    rtf::ReadResult result;
    QCOMPARE(textOf(rtf, &result), expected);
    QVERIFY(result.isRtf);
    QVERIFY2(!result.damaged, qPrintable(result.message));
}

void tst_RtfReader::formats()
{
    const QByteArray rtf = "{\\rtf1\\ansi\\deff1{\\fonttbl{\\f0 Alpha;}{\\f1 Beta;}{\\f1 Duplicate;}}"
                           "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
                           "\\pard\\qc plain{\\f0\\fs21\\b\\i bi}{\\ul\\strike us}{\\ul\\ulnone n}{\\b\\b0 z}"
                           "{\\cf1 red}{\\cf2\\cf0 auto}{\\f9 unknown}{\\cf7 outside}{\\b\\f0\\plain reset}\\par"
                           "\\pard\\qr right\\par\\qj just\\par\\pard left}";
    QTextDocument doc;
    doc.setDefaultFont(QFont(QStringLiteral("WidgetFont"), 33));
    QVERIFY(!rtf::readRtf(rtf, &doc).damaged);

    const CharInfo plain = charAt(doc, find(doc, "plain"));
    QCOMPARE(plain.family, QStringLiteral("Beta")); // \deff, first \f1 entry
    QCOMPARE(plain.size, 12.0);
    QVERIFY(!plain.bold && !plain.italic && !plain.underline && !plain.strike);
    QVERIFY(!plain.color.isValid());

    const CharInfo bi = charAt(doc, find(doc, "bi"));
    QCOMPARE(bi.family, QStringLiteral("Alpha"));
    QCOMPARE(bi.size, 10.5);
    QVERIFY(bi.bold && bi.italic && !bi.underline);
    const CharInfo us = charAt(doc, find(doc, "us"));
    QVERIFY(us.underline && us.strike && !us.bold);
    QVERIFY(!charAt(doc, find(doc, "n")).underline);
    QVERIFY(!charAt(doc, find(doc, "z")).bold);
    QCOMPARE(charAt(doc, find(doc, "red")).color, QColor(255, 0, 0));
    QVERIFY(!charAt(doc, find(doc, "auto")).color.isValid());
    QCOMPARE(charAt(doc, find(doc, "unknown")).family, QStringLiteral("Beta"));
    QVERIFY(!charAt(doc, find(doc, "outside")).color.isValid());
    const CharInfo reset = charAt(doc, find(doc, "reset"));
    QVERIFY(!reset.bold);
    QCOMPARE(reset.family, QStringLiteral("Beta"));

    QStringList aligns;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        aligns << QString::number(int(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask));
    QCOMPARE(aligns,
        (QStringList{QString::number(Qt::AlignHCenter), QString::number(Qt::AlignRight),
            QString::number(Qt::AlignJustify), QString::number(Qt::AlignLeft)}));
}

void tst_RtfReader::bullets_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");
    // per paragraph: '-' no list, 'n' a numbered one, else the bullet level
    QTest::addColumn<QString>("levels");

    const QByteArray listTable =
        "{\\*\\listtable{\\list\\listtemplateid5{\\listlevel\\levelnfc23{\\leveltext \\'01\\u8226 ?;}}"
        "{\\listlevel\\levelnfc23{\\leveltext \\'01o;}}\\listid7}"
        "{\\list{\\listlevel\\levelnfc0{\\leveltext \\'02\\'00.;}{\\levelnumbers\\'01;}}\\listid8}}";
    QTest::newRow("word 95 pn") << body(
        "\\pard{\\pntext\\f0\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf0\\pnindent0{\\pntxtb\\'b7}}"
        "\\fi-720\\li720 one\\par{\\pntext\\f0\\'b7\\tab}two\\par\\pard after")
                                << "one\r\ntwo\r\nafter"
                                << "00-";
    QTest::newRow("list table, LibreOffice's override table without star") << body(listTable
        + "{\\listoverridetable{\\listoverride\\listid7\\listoverridecount0\\ls1}"
          "{\\listoverride\\listid8\\listoverridecount0\\ls2}}"
          "\\pard{\\listtext\\pard\\plain \\u8226\\'95\\tab}\\ilvl0\\ls1 a\\par"
          "\\pard{\\listtext\\pard\\plain o\\tab}\\ilvl1\\ls1 b\\par"
          "\\pard{\\listtext\\pard\\plain 1.\\tab}\\ls2 num\\par\\pard c") << "a\r\nb\r\nnum\r\nc"
                                                                           << "01n-";
    QTest::newRow("ls without list table")
        << body("\\pard\\ls3{\\listtext \\'b7\\tab}x\\par\\pard\\ls4{\\listtext 2)\\tab}y") << "x\r\n2)\ty"
        << "0-";
}

void tst_RtfReader::bullets()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    QFETCH(QString, levels);
    QTextDocument doc;
    QVERIFY(!rtf::readRtf(rtf, &doc).damaged);
    QCOMPARE(rtf::documentText(&doc), expected);
    QString got;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QTextList *list = b.textList();
        if (!list) {
            got += QLatin1Char('-');
        } else if (list->format().style() == QTextListFormat::ListDisc) {
            // QTextListFormat counts indents from 1 and RTF counts levels from 0. Bullets of both
            // levels are expected to have the ListDisc style, so the level shows in the indent.
            got += QString::number(list->format().indent() - 1);
        } else {
            got += QLatin1Char('n');
        }
    }
    QCOMPARE(got, levels);
}

void tst_RtfReader::notRtfLeavesDocument()
{
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("keep me"));
    for (const QByteArray &bytes :
        {QByteArray("plain text"), QByteArray(), QByteArray("{\\rt"), QByteArray("x{\\rtf1 a}")}) {
        const rtf::ReadResult r = rtf::readRtf(bytes, &doc);
        QVERIFY(!r.isRtf);
        QCOMPARE(doc.toPlainText(), QStringLiteral("keep me"));
    }
}

void tst_RtfReader::damaged_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected"); // the text that must survive

    QTest::newRow("missing closing brace") << QByteArray("{\\rtf1 one\\par two") << "one\r\ntwo";
    QTest::newRow("extra closing brace") << QByteArray("{\\rtf1 a}}b}") << "a";
    QTest::newRow("truncated inside a destination") << QByteArray("{\\rtf1 a{\\*\\pn\\pnlvlblt") << "a";
    QTest::newRow("bin larger than the file") << QByteArray("{\\rtf1 a\\bin999999999999 xyz}") << "a";
    QTest::newRow("bin huge in skipped destination") << QByteArray("{\\rtf1 a{\\pict\\bin2147483647 x}}") << "a";
    QTest::newRow("uc at the end") << QByteArray("{\\rtf1 a\\uc") << "a";
    QTest::newRow("u at the end skipping") << QByteArray("{\\rtf1 a\\uc5\\u233") << QString::fromUtf16(u"a\u00E9");
    QTest::newRow("hex escape at the end") << QByteArray("{\\rtf1 a\\'") << "a";
    QTest::newRow("bad hex escape") << QByteArray("{\\rtf1 a\\'zq}") << "azq";
    QTest::newRow("backslash at the end") << QByteArray("{\\rtf1 a\\") << "a";
    QTest::newRow("lead byte at the end")
        << QByteArray("{\\rtf1\\ansi\\ansicpg932 a\\'93") << QString::fromUtf16(u"a\uFFFD");
    QByteArray deep = "{\\rtf1 start";
    for (int i = 0; i < 100000; ++i)
        deep += "{\\b x";
    QTest::newRow("nested 100000 deep") << deep << "start";
    QByteArray garbage("{\\rtf1 ok");
    quint32 seed = 12345;
    for (int i = 0; i < 200000; ++i) {
        seed = seed * 1103515245u + 12345u;
        garbage += char(seed >> 24);
    }
    QTest::newRow("binary garbage") << garbage << "ok";
}

// Damage does not make a file something other than RTF: isRtf stays true, the text read so far is
// kept, and a message has to go with the flag.
void tst_RtfReader::damaged()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    rtf::ReadResult result;
    const QString text = textOf(rtf, &result);
    QVERIFY(result.isRtf);
    QVERIFY(result.damaged);
    QVERIFY(!result.message.isEmpty());
    QVERIFY2(text.startsWith(expected), qPrintable(text.left(80)));
}

void tst_RtfReader::listsDeletedWithTableRows_data()
{
    // Rows the look ahead counted but no cell used are removed when the table closes, and Qt
    // deletes a list whose paragraphs were in them; the next list paragraph must not touch
    // it (under the sanitizers, a read of freed memory).
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text"); // in the document, in this order
    const QByteArray fuzzed = QByteArray("{\\rtf1\\ansi {d\\pnlvl;\\intbl\\row\\{{\\row\\pard\\intbl a\\cell}"
                                         "\\par\\pard\\pnlvl")
        + char(0xFA);
    QTest::newRow("fuzzed file") << fuzzed << QString::fromUtf16(u"a\r\n\r\n\u00FA");
    QTest::newRow("list goes on after the table")
        << (fuzzed + " one\\par\\pard\\pnlvl two\\par}") << QString::fromUtf16(u"\u00FA one\r\ntwo");
}

void tst_RtfReader::listsDeletedWithTableRows()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    QTextDocument doc;
    rtf::readRtf(rtf, &doc);
    QVERIFY2(rtf::documentText(&doc).contains(text), qPrintable(rtf::documentText(&doc)));
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (const QTextList *list = b.textList()) {
            QCOMPARE(list->format().style(), QTextListFormat::ListDecimal);
            QVERIFY(list->itemNumber(b) >= 0);
        }
    }
    // The paragraphs after the table are numbered in one list.
    const QTextBlock last = doc.lastBlock();
    if (last.text() == "two") {
        QVERIFY(last.textList());
        QCOMPARE(last.previous().textList(), last.textList());
    }
    // And the document writes and reads back.
    QTextDocument back;
    QVERIFY(rtf::readRtf(rtf::writeRtf(&doc), &back).isRtf);
    QCOMPARE(rtf::documentText(&back), rtf::documentText(&doc));
}

void tst_RtfReader::rowsWithoutIntbl()
{
    // Simple writers leave \intbl out: a paragraph a \cell ends is in that cell all the same,
    // and the rows make one table, as with \intbl.
    QByteArray bare, marked;
    for (int i = 0; i < 3; ++i) {
        const QByteArray n = QByteArray::number(i);
        bare += "\\trowd\\cellx1000\\cellx2000 a" + n + "\\cell b" + n + "\\cell\\row\n";
        marked += "\\trowd\\cellx1000\\cellx2000\\pard\\intbl a" + n + "\\cell b" + n + "\\cell\\row\n";
    }
    QTextDocument doc, expected;
    QVERIFY(!rtf::readRtf(body(bare + "\\pard after"), &doc).damaged);
    QVERIFY(!rtf::readRtf(body(marked + "\\pard after"), &expected).damaged);
    const QList<QTextFrame *> frames = doc.rootFrame()->childFrames();
    QCOMPARE(frames.size(), 1);
    QTextTable *table = qobject_cast<QTextTable *>(frames.first());
    QVERIFY(table);
    QCOMPARE(table->rows(), 3);
    QCOMPARE(table->cellAt(2, 1).firstCursorPosition().block().text(), "b2");
    QCOMPARE(rtf::writeRtf(&doc), rtf::writeRtf(&expected));
}

void tst_RtfReader::keptGroupStaysInItsParagraph()
{
    // A kept group at a paragraph's start goes with its first character (the only place in
    // the document that moves with the text as it is edited, so the character is a run of
    // its own); written back right after the paragraph's \pard, it must come back there and
    // not in the document's head, however often the file is saved.
    const QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\stylesheet{\\s28 Body;}}"
                           "\\pard{\\s28\\f0\\fs24{\\*\\listtag0}This paragraph.}\\par\\pard Second\\par}";
    QTextDocument doc;
    QVERIFY(!rtf::readRtf(rtf, &doc).damaged);
    const QByteArray once = rtf::writeRtf(&doc);
    QVERIFY2(once.contains("{\\*\\listtag0}This paragraph."), once.constData());
    QTextDocument back;
    QVERIFY(!rtf::readRtf(once, &back).damaged);
    QVERIFY(!back.property(rtf::PrologueProperty).toByteArray().contains("listtag"));
    QCOMPARE(rtf::writeRtf(&back), once);
    QCOMPARE(rtf::documentText(&back), "This paragraph.\r\nSecond");
}

void tst_RtfReader::manyColumns_data()
{
    QTest::addColumn<QByteArray>("rows");
    QTest::addColumn<int>("columns"); // of the table read; 0: bounded by the file's size
    QByteArray wide = "\\trowd";
    for (int i = 0; i < 10000; ++i)
        wide += "\\cellx" + QByteArray::number(100 * (i + 1));
    wide += "\\pard\\intbl ";
    for (int i = 0; i < 10000; ++i)
        wide += "c" + QByteArray::number(i) + "\\cell ";
    QTest::newRow("10 000 columns") << (wide + "\\row") << 10000;
    // A grid of rows times columns far beyond what the file's bytes hold: the widest row's
    // cells past that go on in its last cell, none is lost.
    QByteArray grid = wide + "\\row";
    for (int i = 0; i < 3000; ++i)
        grid += "\\trowd\\cellx100\\pard\\intbl r" + QByteArray::number(i) + "\\cell\\row";
    QTest::newRow("many rows under a wide one") << grid << 0;
}

void tst_RtfReader::manyColumns()
{
    QFETCH(QByteArray, rows);
    QFETCH(int, columns);
    QTextDocument doc;
    QVERIFY(!rtf::readRtf(body(rows + "\\pard after"), &doc).damaged);
    QTextTable *table = qobject_cast<QTextTable *>(doc.rootFrame()->childFrames().value(0));
    QVERIFY(table);
    if (columns > 0) {
        QCOMPARE(table->columns(), columns);
    } else {
        QVERIFY(table->rows() > 3000);
        QVERIFY2(
            qint64(table->rows()) * table->columns() <= rows.size(), qPrintable(QString::number(table->columns())));
    }
    QCOMPARE(table->cellAt(0, 0).firstCursorPosition().block().text(), "c0");
    const QString text = rtf::documentText(&doc);
    for (const char *word : {"c1\r", "c5000\r", "c9999\r"})
        QVERIFY2(text.contains(QLatin1String(word)), word);
    if (columns == 0)
        QVERIFY(text.contains("r0\r") && text.contains("r2999\r"));
    QVERIFY(text.endsWith("after"));
}

// 50 MB of hex digits for a picture that cannot be decoded. It still takes its one place in the
// text and does not count as damage, and the text behind it must follow.
void tst_RtfReader::hugePicture()
{
    QByteArray rtf = "{\\rtf1 before{\\pict\\pngblip ";
    rtf += QByteArray(50 * 1024 * 1024, 'a');
    rtf += "}after}";
    rtf::ReadResult result;
    QCOMPARE(textOf(rtf, &result), QString::fromUtf16(u"before\uFFFCafter"));
    QVERIFY(!result.damaged);
}

// One small file for each construct that used to lose or garble text.
void tst_RtfReader::textFaults_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");

    QTest::newRow("fcharset0 under a double-byte ansicpg")
        << QByteArray("{\\rtf1\\ansi\\ansicpg932{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
                      "{\\f1\\fnil\\fcharset128 MS Gothic;}}\\f0 J\\'e4rvi \\f1\\'93\\'fa}")
        << QString::fromUtf16(u"J\u00E4rvi \u65E5");
    QTest::newRow("mac") << QByteArray("{\\rtf1\\mac\\deff0 caf\\'8e \\'a5}")
                         << QString::fromUtf16(u"caf\u00E9 \u2022");
    QTest::newRow("ansicpg10000") << QByteArray("{\\rtf1\\ansi\\ansicpg10000 \\'8a}") << QString::fromUtf16(u"\u00E4");
    QTest::newRow("fcharset77 and 78, as TextEdit writes") << QByteArray(
        "{\\rtf1\\ansi{\\fonttbl\\f0\\fnil\\fcharset78 Osaka;\\f1\\fnil\\fcharset77 Geneva;}"
        "\\f0 \\'93\\'fa\\'96\\'7b \\f1 \\'8e}") << QString::fromUtf16(u"\u65E5\u672C \u00E9");
    QTest::newRow("star inside a group is no destination")
        << QByteArray("{\\rtf1{\\loch\\f2 The \\*\\cs7 quick brown fox}}") << "The quick brown fox";
    QTest::newRow("nothing after the closing brace")
        << QByteArray("{\\rtf1 one\\par two}\r\n{\\rtf1 second document}}trailing garbage") << "one\r\ntwo";
    QByteArray deep = "{\\rtf1 ";
    for (int i = 0; i < 3000; ++i)
        deep += "{\\f0 ";
    deep += "deep text";
    for (int i = 0; i < 3000; ++i)
        deep += "}";
    deep += " after}";
    QTest::newRow("3000 groups deep, as mail programs write") << deep << "deep text after";
    QTest::newRow("nonesttables fallback is not shown") << QByteArray(
        "{\\rtf1\\pard\\intbl outer\\par\\pard\\intbl\\itap2 inner\\nestcell"
        "{\\*\\nesttableprops\\trowd\\cellx1000\\nestrow}{\\nonesttables fallback\\par}"
        "\\pard\\intbl\\cell\\row\\pard after}") << "\r\nouter\r\ninner\r\n\r\nafter";
    QTest::newRow("text inside nesttableprops is kept") << QByteArray(
        "{\\rtf1\\pard\\intbl\\itap2 a\\nestcell{\\*\\nesttableprops\\trowd\\cellx1000 b\\nestcell"
        "\\nestrow}\\pard\\intbl\\cell\\row}") << "\r\n\r\na\r\nb\r\n\r\n";
    QTest::newRow("lone surrogate in pntext")
        << QByteArray("{\\rtf1\\pard{\\pntext \\u-10179?\\tab}x\\par}") << QString::fromUtf16(u"\uFFFD\tx");
    QTest::newRow("DEL is text") << QByteArray("{\\rtf1 a\\'7fb\x7f"
                                               "c}")
                                 << QString::fromUtf16(u"a\u007Fb\u007Fc");
}

// Compares text alone. Whether the reader flags damage is left open, as some rows carry a second
// document or other bytes after the closing brace.
void tst_RtfReader::textFaults()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    QTextDocument doc;
    rtf::readRtf(rtf, &doc);
    QCOMPARE(rtf::documentText(&doc), expected);
    for (const QChar c : doc.toRawText())
        QVERIFY(!c.isSurrogate() || doc.toRawText().size() > 1);
}

// No \par ends the text, so the paragraph's format has to be applied when the file ends. Distances
// are in twips, 1440 to the inch; at 96 pixels to the inch that is 15 per pixel, and \sb240 gives
// 16.
void tst_RtfReader::finalParagraphKeepsItsFormat()
{
    QTextDocument doc;
    QVERIFY(!rtf::readRtf("{\\rtf1\\ansi \\pard\\qc\\sb240 Hello}", &doc).damaged);
    QCOMPARE(doc.begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QCOMPARE(doc.begin().blockFormat().topMargin(), 16.0);
}

void tst_RtfReader::charsetAliasFonts()
{
    QTextDocument doc;
    rtf::readRtf("{\\rtf1{\\fonttbl{\\f0 Calibri CE;}{\\f1 Arial Cyr;}{\\f2 Times New Roman Greek;}"
                 "{\\f3 Tahoma (Arabic);}{\\f4 Arial Baltic;}{\\f5 Courier New Tur;}{\\f6 CE;}}"
                 "\\f0 a\\f1 b\\f2 c\\f3 d\\f4 e\\f5 f\\f6 g}",
        &doc);
    QStringList families;
    for (int i = 0; i < 7; ++i)
        families << charAt(doc, i).family;
    QCOMPARE(families, (QStringList{"Calibri", "Arial", "Times New Roman", "Tahoma", "Arial", "Courier New", "CE"}));
}

void tst_RtfReader::tables()
{
    // LibreOffice's way: a wide cell spans the columns its edges hold; Word's old way:
    // \clmgf/\clmrg; rows merged with \clvmgf/\clvmrg; shading from the colour table.
    const QByteArray rtf =
        body("before\\par"
             "\\trowd\\clbrdrt\\brdrs\\clcbpat1\\cellx4000\\clvmgf\\cellx6000\\pard\\intbl wide\\cell"
             "\\pard\\intbl down\\cell\\row"
             "\\trowd\\cellx2000\\cellx4000\\clvmrg\\cellx6000\\pard\\intbl a\\cell\\pard\\intbl b\\par b2\\cell"
             "\\pard\\intbl\\cell\\row"
             "\\trowd\\clmgf\\cellx2000\\clmrg\\cellx4000\\cellx6000\\pard\\intbl old\\cell\\pard\\intbl\\cell"
             "\\pard\\intbl c\\cell\\row"
             "\\pard after");
    QTextDocument doc;
    QVERIFY(!rtf::readRtf(rtf, &doc).damaged);
    QCOMPARE(rtf::documentText(&doc), "before\r\nwide\r\ndown\r\na\r\nb\r\nb2\r\nold\r\nc\r\nafter");
    QTextTable *table = qobject_cast<QTextTable *>(doc.rootFrame()->childFrames().value(0));
    QVERIFY(table);
    QCOMPARE(table->rows(), 3);
    QCOMPARE(table->columns(), 3);
    const QTextTableCell wide = table->cellAt(0, 0);
    QCOMPARE(wide.columnSpan(), 2);
    QCOMPARE(wide.format().background().color(), QColor(255, 0, 0));
    QCOMPARE(table->cellAt(0, 2).rowSpan(), 2);
    QCOMPARE(table->cellAt(2, 0).columnSpan(), 2);
    QCOMPARE(table->cellAt(1, 1).firstCursorPosition().block().text(), "b");
    QCOMPARE(table->cellAt(2, 2).firstCursorPosition().block().text(), "c");
    // The one side the file gives, on that cell alone.
    const QTextTableCellFormat sides = wide.format().toTableCellFormat();
    QCOMPARE(sides.topBorder(), 1.0);
    QCOMPARE(sides.bottomBorder() + sides.leftBorder() + sides.rightBorder(), 0.0);
    QCOMPARE(sides.bottomBorderStyle(), QTextFrameFormat::BorderStyle_None);
    QVERIFY(!table->cellAt(0, 2).format().hasProperty(QTextFormat::TableCellTopBorder));
    QCOMPARE(table->format().border(), 0.0);
    const QList<QTextLength> widths = table->format().columnWidthConstraints();
    QCOMPARE(widths.size(), 3);
    QCOMPARE(widths.at(0).rawValue(), 2000 / 15.0);
}

void tst_RtfReader::nestedTable()
{
    // Word's nested table: the inner row's definition follows its cells.
    const QByteArray rtf =
        body("\\trowd\\cellx3000\\cellx6000\\pard\\intbl left\\cell\\pard\\intbl top\\par"
             "\\pard\\intbl\\itap2 x1\\nestcell x2\\nestcell{\\*\\nesttableprops\\trowd\\cellx1000\\cellx2000\\nestrow}"
             "{\\nonesttables\\par}\\pard\\intbl\\itap2 y1\\nestcell y2\\nestcell{\\*\\nesttableprops\\trowd"
             "\\cellx1000\\cellx2000\\nestrow}\\pard\\intbl\\itap1 bottom\\cell\\row\\pard after");
    QTextDocument doc;
    QVERIFY(!rtf::readRtf(rtf, &doc).damaged);
    QTextTable *outer = qobject_cast<QTextTable *>(doc.rootFrame()->childFrames().value(0));
    QVERIFY(outer);
    QCOMPARE(outer->rows(), 1);
    QCOMPARE(outer->columns(), 2);
    QTextTable *inner = qobject_cast<QTextTable *>(outer->childFrames().value(0));
    QVERIFY(inner);
    QCOMPARE(inner->rows(), 2);
    QCOMPARE(inner->columns(), 2);
    QCOMPARE(inner->cellAt(1, 1).firstCursorPosition().block().text(), "y2");
    QCOMPARE(doc.findBlock(inner->lastPosition() + 1).text(), "bottom");
    QCOMPARE(rtf::documentText(&doc), "\r\nleft\r\ntop\r\nx1\r\nx2\r\ny1\r\ny2\r\nbottom\r\nafter");
}

void tst_RtfReader::pictures()
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(image.save(&buffer, "PNG"));
    const QByteArray wmf = QByteArray::fromHex("d7cdc69a00000000");
    const QByteArray rtf = body("a{\\pict\\pngblip\\picw4\\pich3\\picwgoal1440\\pichgoal720\\picscalex50 " + png.toHex()
        + "}b{\\*\\shppict{\\pict\\pngblip\\bin" + QByteArray::number(png.size()) + " " + png
        + "}}{\\nonshppict{\\pict\\wmetafile8 00}}"
          "c{\\pict\\wmetafile8\\picw2540\\pich1270 "
        + wmf.toHex() + "}");
    QTextDocument doc;
    QVERIFY(!rtf::readRtf(rtf, &doc).damaged);
    QCOMPARE(rtf::documentText(&doc), QString::fromUtf16(u"a\uFFFCb\uFFFCc\uFFFC"));
    QList<QTextImageFormat> images;
    for (QTextBlock::iterator it = doc.begin().begin(); !it.atEnd(); ++it) {
        if (it.fragment().charFormat().isImageFormat())
            images << it.fragment().charFormat().toImageFormat();
    }
    QCOMPARE(images.size(), 3);
    QCOMPARE(images[0].width(), 48.0); // 1440 twips, scaled to half
    QCOMPARE(images[0].height(), 48.0);
    QCOMPARE(images[2].width(), 96.0); // 2540 hundredths of a millimetre
    QCOMPARE(images[2].height(), 48.0);
    const auto bytes = [&](const QTextImageFormat &f) {
        return doc.resource(QTextDocument::ImageResource, QUrl("rtfpict-data:" + f.name().section(':', 1)))
            .toByteArray();
    };
    QCOMPARE(bytes(images[0]), png);
    QCOMPARE(bytes(images[1]), png);
    QCOMPARE(bytes(images[2]), wmf);
    // Qt draws the PNG; the metafile shows a placeholder image.
    QVERIFY(
        !QImage::fromData(doc.resource(QTextDocument::ImageResource, QUrl(images[0].name())).toByteArray()).isNull());
    QVERIFY(!doc.resource(QTextDocument::ImageResource, QUrl(images[2].name())).value<QImage>().isNull());
}

void tst_RtfReader::fields()
{
    QTextDocument doc;
    QVERIFY(!rtf::readRtf(body("see {\\field{\\*\\fldinst {HYPERLINK \"https://example.org/a b\" \\\\l \"top\"}}"
                               "{\\fldrslt {\\ul\\cf2 the site}}} or {\\field{\\*\\fldinst DATE \\\\@ \"yyyy\"}"
                               "{\\fldrslt 2024}} and {\\field{\\*\\fldinst PAGE}{\\fldrslt }}end"),
        &doc)
                 .damaged);
    QCOMPARE(rtf::documentText(&doc), "see the site or 2024 and end");
    const QTextCharFormat link = formatOf(doc, "site");
    QVERIFY(link.isAnchor());
    QCOMPARE(link.anchorHref(), "https://example.org/a b#top");
    QCOMPARE(link.foreground().color(), QColor(0, 128, 0)); // the file's own colour
    const QTextCharFormat date = formatOf(doc, "2024");
    QVERIFY(!date.isAnchor());
    QCOMPARE(date.stringProperty(rtf::FieldInstruction), "DATE \\@ \"yyyy\"");
    QVERIFY(date.intProperty(rtf::FieldId) != link.intProperty(rtf::FieldId));
    // A field without a result is kept whole, on the character after it.
    QCOMPARE(formatOf(doc, "end").property(rtf::RawBefore).toByteArray(), "{\\field{\\*\\fldinst PAGE}{\\fldrslt }}");
}

void tst_RtfReader::paragraphFormats()
{
    QTextDocument doc;
    QVERIFY(!rtf::readRtf(
        body("{\\stylesheet{\\s0 Normal;}{\\s2\\qc\\sb480\\b\\fs32 Heading;}}"
             "\\pard\\sb240\\sa120\\li720\\ri360\\fi-360\\sl360\\slmult1\\tx1440\\tqr\\tx5000\\tqc\\tx3000"
             "\\tqdec\\tx4000 spaced\\par"
             "\\pard\\sl-300\\slmult0 exact\\par\\pard\\sl300 least\\page next\\par"
             "\\pard\\s2 styled\\par\\pard\\s2\\ql\\b0 own"),
        &doc)
                 .damaged);
    const QTextBlockFormat spaced = blockOf(doc, "spaced").blockFormat();
    QCOMPARE(spaced.topMargin(), 16.0);
    QCOMPARE(spaced.bottomMargin(), 8.0);
    QCOMPARE(spaced.leftMargin(), 48.0);
    QCOMPARE(spaced.rightMargin(), 24.0);
    QCOMPARE(spaced.textIndent(), -24.0);
    QCOMPARE(spaced.lineHeightType(), int(QTextBlockFormat::ProportionalHeight));
    QCOMPARE(spaced.lineHeight(), 150.0);
    const QList<QTextOption::Tab> tabs = spaced.tabPositions();
    QCOMPARE(tabs.size(), 4);
    QCOMPARE(tabs[0].position, 96.0);
    QCOMPARE(tabs[0].type, QTextOption::LeftTab);
    QCOMPARE(tabs[1].type, QTextOption::CenterTab);
    QCOMPARE(tabs[2].type, QTextOption::DelimiterTab);
    QCOMPARE(tabs[3].type, QTextOption::RightTab);
    QCOMPARE(blockOf(doc, "exact").blockFormat().lineHeightType(), int(QTextBlockFormat::FixedHeight));
    QCOMPARE(blockOf(doc, "least").blockFormat().lineHeightType(), int(QTextBlockFormat::MinimumHeight));
    QVERIFY(blockOf(doc, "next").blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
    QVERIFY(!(blockOf(doc, "least").blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore));
    // The style sheet's formats, where the paragraph does not say otherwise.
    const QTextBlock styled = blockOf(doc, "styled");
    QCOMPARE(styled.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QCOMPARE(styled.blockFormat().topMargin(), 32.0);
    QCOMPARE(formatOf(doc, "styled").fontPointSize(), 16.0);
    QVERIFY(formatOf(doc, "styled").fontWeight() >= QFont::Bold);
    QCOMPARE(blockOf(doc, "own").blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    QVERIFY(formatOf(doc, "own").fontWeight() < QFont::Bold);
}

void tst_RtfReader::characterFormats()
{
    QTextDocument doc;
    QVERIFY(!rtf::readRtf(body("{\\highlight2 hl}{\\cb1 cb}{\\chcbpat2 pat}{\\super sup}{\\sub sb}{\\up6 up}"
                               "{\\dn6 dn}{\\super\\nosupersub no}{\\strike st}{\\caps ca}{\\scaps sc}"),
        &doc)
                 .damaged);
    QCOMPARE(formatOf(doc, "hl").background().color(), QColor(0, 128, 0));
    QCOMPARE(formatOf(doc, "hl").intProperty(rtf::BackgroundKind), 1);
    QCOMPARE(formatOf(doc, "cb").background().color(), QColor(255, 0, 0));
    QCOMPARE(formatOf(doc, "pat").intProperty(rtf::BackgroundKind), 2);
    QCOMPARE(formatOf(doc, "sup").verticalAlignment(), QTextCharFormat::AlignSuperScript);
    QCOMPARE(formatOf(doc, "sb").verticalAlignment(), QTextCharFormat::AlignSubScript);
    QCOMPARE(formatOf(doc, "up").verticalAlignment(), QTextCharFormat::AlignSuperScript);
    QCOMPARE(formatOf(doc, "dn").verticalAlignment(), QTextCharFormat::AlignSubScript);
    QCOMPARE(formatOf(doc, "no").verticalAlignment(), QTextCharFormat::AlignNormal);
    QVERIFY(formatOf(doc, "st").fontStrikeOut());
    QCOMPARE(formatOf(doc, "st").background().style(), Qt::NoBrush);
    QCOMPARE(formatOf(doc, "ca").fontCapitalization(), QFont::AllUppercase);
    QCOMPARE(formatOf(doc, "sc").fontCapitalization(), QFont::SmallCaps);
}

void tst_RtfReader::numberedLists_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QList<int>>("styles");  // per paragraph, 0 for none
    QTest::addColumn<QList<int>>("numbers"); // the item's number in its list, 0 for none

    const QByteArray table = "{\\*\\listtable{\\list{\\listlevel\\levelnfc4}{\\listlevel\\levelnfc2}\\listid3}"
                             "{\\list{\\listlevel\\levelnfc0}\\listid4}}"
                             "{\\*\\listoverridetable{\\listoverride\\listid3\\ls1}{\\listoverride\\listid4\\ls2}}";
    QTest::newRow("list table, numbering goes on after an interruption")
        << body(table
               + "\\pard\\ls1{\\listtext a.\\tab}one\\par\\pard\\ls1\\ilvl1{\\listtext i.\\tab}sub\\par"
                 "\\pard\\ls1{\\listtext b.\\tab}two\\par\\pard between\\par"
                 "\\pard\\ls1{\\listtext c.\\tab}three\\par\\pard\\ls2{\\listtext 1.\\tab}dec")
        << QList<int>{QTextListFormat::ListLowerAlpha, QTextListFormat::ListLowerRoman, QTextListFormat::ListLowerAlpha,
               0, QTextListFormat::ListLowerAlpha, QTextListFormat::ListDecimal}
        << QList<int>{1, 1, 2, 0, 3, 1};
    QTest::newRow("word 95 pn numbers") << body(
        "\\pard{\\pntext 1.\\tab}{\\*\\pn\\pnlvlbody\\pndec\\pnstart1{\\pntxta .}}x\\par"
        "{\\pntext 2.\\tab}y\\par\\pard{\\*\\pn\\pnlvlbody\\pnucrm}{\\pntext I.\\tab}z")
                                        << QList<int>{QTextListFormat::ListDecimal, QTextListFormat::ListDecimal,
                                               QTextListFormat::ListUpperRoman}
                                        << QList<int>{1, 2, 1};
    // \pnlvlcont: the list's text goes on without a number, and the numbers after it too.
    QTest::newRow("pn continuation paragraph")
        << body("\\pard{\\*\\pn\\pnlvlbody\\ilvl0\\ls0\\pnrnot0\\pndec}one\\par"
                "\\pard{\\*\\pn\\pnlvlcont\\ilvl0\\ls0\\pnrnot0\\pndec}more of one\\par"
                "\\pard{\\*\\pn\\pnlvlbody\\ilvl0\\ls0\\pnrnot0\\pndec}two")
        << QList<int>{QTextListFormat::ListDecimal, 0, QTextListFormat::ListDecimal} << QList<int>{1, 0, 2};
    // \ls0 as OpenOffice writes it: a list when the override table defines it, else none.
    const QByteArray zero = "{\\*\\listtable{\\list{\\listlevel\\levelnfc0}\\listid9}}"
                            "{\\*\\listoverridetable{\\listoverride\\listid9\\listoverridecount0\\ls0}}";
    QTest::newRow("ls0 defined") << body(
        zero + "\\pard\\ls0{\\listtext 1.\\tab}one\\par\\pard\\ls0{\\listtext 2.\\tab}two\\par\\pard after")
                                 << QList<int>{QTextListFormat::ListDecimal, QTextListFormat::ListDecimal, 0}
                                 << QList<int>{1, 2, 0};
    QTest::newRow("ls0 undefined") << body("\\pard\\ls0 one\\par\\pard after") << QList<int>{0, 0} << QList<int>{0, 0};
}

void tst_RtfReader::numberedLists()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QList<int>, styles);
    QFETCH(QList<int>, numbers);
    QTextDocument doc;
    QVERIFY(!rtf::readRtf(rtf, &doc).damaged);
    QList<int> gotStyles, gotNumbers;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QTextList *list = b.textList();
        gotStyles << (list ? int(list->format().style()) : 0);
        // itemNumber() counts from 0; adding 1 leaves 0 free to mean a paragraph outside any list.
        gotNumbers << (list ? list->itemNumber(b) + 1 : 0);
    }
    QCOMPARE(gotStyles, styles);
    QCOMPARE(gotNumbers, numbers);
    QVERIFY(!rtf::documentText(&doc).contains('.')); // the numbers are the list's, not text
}

void tst_RtfReader::longNumberedList()
{
    // One list of 3 000 items, interrupted and continued, then a second list: the numbers go
    // on across the pieces the reader keeps a long list in, shown and written.
    QByteArray items;
    for (int i = 1; i <= 3000; ++i)
        items +=
            "\\pard\\ls1{\\listtext " + QByteArray::number(i) + ".\\tab}item " + QByteArray::number(i) + ";\\par\n";
    const QByteArray table =
        "{\\*\\listtable{\\list{\\listlevel\\levelnfc0}\\listid4}{\\list{\\listlevel\\levelnfc2}\\listid5}}"
        "{\\*\\listoverridetable{\\listoverride\\listid4\\ls1}{\\listoverride\\listid5\\ls2}}";
    QTextDocument doc;
    QVERIFY(!rtf::readRtf(body(table + items + "\\pard between\\par\\pard\\ls1 after;\\par\\pard\\ls2 other;"), &doc)
                 .damaged);
    const auto mark = [](QTextDocument &d, const QString &text) { return rtf::listItemText(blockOf(d, text)); };
    QVERIFY(blockOf(doc, "item 1;").textList() != blockOf(doc, "item 2500;").textList()); // in pieces
    for (int i : {1, 1024, 1025, 2048, 2049, 2500, 3000})
        QCOMPARE(mark(doc, QStringLiteral("item %1;").arg(i)), QStringLiteral("%1.").arg(i));
    QCOMPARE(mark(doc, "after;"), "3001.");
    QCOMPARE(mark(doc, "other;"), "i.");
    QCOMPARE(rtf::listItemNumber(blockOf(doc, "item 2500;")), 2500);
    QCOMPARE(rtf::listItemNumber(blockOf(doc, "between")), 0);

    // Written: one list for other readers, whose text says 2500 too; read again, the same.
    const QByteArray written = rtf::writeRtf(&doc);
    QCOMPARE(written.count("{\\listoverride\\listid"), 2);
    QVERIFY(written.contains(" 2500.\\tab}item 2500;"));
    QTextDocument back;
    QVERIFY(!rtf::readRtf(written, &back).damaged);
    for (int i : {1025, 2500, 3000})
        QCOMPARE(mark(back, QStringLiteral("item %1;").arg(i)), QStringLiteral("%1.").arg(i));
    QCOMPARE(mark(back, "after;"), "3001.");
    QCOMPARE(mark(back, "other;"), "i.");

    // An item added in the first piece and one removed from the second: the numbers after
    // them, shown and written, follow.
    QTextCursor add(blockOf(doc, "item 10;"));
    add.movePosition(QTextCursor::EndOfBlock);
    add.insertBlock();
    add.insertText("added;");
    QTextCursor remove(blockOf(doc, "item 1500;"));
    remove.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    remove.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    remove.removeSelectedText();
    QCOMPARE(mark(doc, "added;"), "11.");
    QCOMPARE(mark(doc, "item 1025;"), "1026.");
    QCOMPARE(mark(doc, "item 1501;"), "1501.");
    QCOMPARE(mark(doc, "item 3000;"), "3000.");
    QCOMPARE(mark(doc, "after;"), "3001.");
    const QByteArray edited = rtf::writeRtf(&doc);
    QCOMPARE(edited.count("{\\listoverride\\listid"), 2);
    QVERIFY(edited.contains(" 1026.\\tab}item 1025;"));
    QVERIFY(edited.contains(" 3000.\\tab}item 3000;"));
}

void tst_RtfReader::keptGroups()
{
    const QByteArray rtf =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\*\\generator X;}{\\info{\\title T}}\\paperw12240\\margl1800"
        "{\\header head}{\\footer foot}\\pard a{\\*\\bkmkstart m}b{\\*\\bkmkend m}c{\\footnote note}\\par"
        "{\\*\\annotation x}\\par z{\\*\\unknownthing q}}";
    QTextDocument doc;
    QVERIFY(!rtf::readRtf(rtf, &doc).damaged);
    QCOMPARE(rtf::documentText(&doc), "abc\r\n\r\nz");
    QCOMPARE(doc.property(rtf::PrologueProperty).toByteArray(),
        "{\\info{\\title T}}\\paperw12240\\margl1800{\\header head}{\\footer foot}");
    QCOMPARE(formatOf(doc, "b").property(rtf::RawBefore).toByteArray(), "{\\*\\bkmkstart m}");
    QCOMPARE(formatOf(doc, "c").property(rtf::RawBefore).toByteArray(), "{\\*\\bkmkend m}");
    QCOMPARE(blockOf(doc, "abc").blockFormat().property(rtf::RawAtEnd).toByteArray(), "{\\footnote note}");
    QCOMPARE(doc.begin().next().blockFormat().property(rtf::RawAtEnd).toByteArray(), "{\\*\\annotation x}");
    QCOMPARE(blockOf(doc, "z").blockFormat().property(rtf::RawAtEnd).toByteArray(), "{\\*\\unknownthing q}");
    QVERIFY(doc.property(rtf::UnkeptProperty).toStringList().isEmpty());
}

void tst_RtfReader::unkeptParts()
{
    QTextDocument doc;
    rtf::readRtf(body("{\\stylesheet{\\s1\\brdrb\\brdrs Ruled;}}a{\\v hidden}b\\sect c{\\deleted gone}"
                      "\\pard\\brdrb\\brdrs\\cbpat2 d\\sect\\cols2 e\\trowd\\clbrdrt\\brdrs\\cellx100 f"),
        &doc);
    QCOMPARE(doc.property(rtf::UnkeptProperty).toStringList(),
        (QStringList{"hidden text", "section breaks", "tracked changes", "paragraph borders", "paragraph shading",
            "text columns"}));
}

// Creates the application object before the tests run, which fonts and text documents need.
QTEST_MAIN(tst_RtfReader)
#include "tst_RtfReader.moc"
