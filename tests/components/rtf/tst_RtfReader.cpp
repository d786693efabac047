// The RTF reader on small hand-made files: the traps real files set, formats, lists, and
// broken input.
#include "components/rtf/Rtf.h"

#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

namespace {

const QByteArray Header =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
    "{\\f1\\froman\\fcharset161 Greek Times;}{\\f2\\fnil\\fcharset128 MS Mincho;}"
    "{\\f3\\fnil\\fcharset134 SimSun;}{\\f4\\fnil\\fcharset204 Cyr;}}"
    "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green128\\blue0;}\n";

QByteArray body(const QByteArray &text)
{
    return Header + text + "}";
}

QString textOf(const QByteArray &rtf, rtf::ReadResult *result = nullptr)
{
    QTextDocument doc;
    const rtf::ReadResult r = rtf::readRtf(rtf, &doc);
    if (result)
        *result = r;
    return rtf::documentText(&doc);
}

// The formats of the character at pos, the way the rich-text control reads them.
struct CharInfo
{
    QString family;
    double size = 0;
    bool bold = false, italic = false, underline = false, strike = false;
    QColor color; // invalid: automatic
};

CharInfo charAt(const QTextDocument &doc, int pos)
{
    QTextCursor c(const_cast<QTextDocument *>(&doc));
    c.setPosition(pos);
    c.setPosition(pos + 1, QTextCursor::KeepAnchor);
    const QTextCharFormat f = c.charFormat();
    CharInfo i;
    i.family = f.fontFamilies().toStringList().value(0);
    i.size = f.fontPointSize();
    i.bold = f.fontWeight() >= QFont::Bold;
    i.italic = f.fontItalic();
    i.underline = f.fontUnderline();
    i.strike = f.fontStrikeOut();
    if (f.foreground().style() != Qt::NoBrush)
        i.color = f.foreground().color();
    return i;
}

int find(const QTextDocument &doc, const QString &s)
{
    const int pos = int(doc.toRawText().indexOf(s));
    if (pos < 0)
        qWarning() << "not found:" << s;
    return pos;
}

} // namespace

class tst_RtfReader : public QObject
{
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
};

void tst_RtfReader::text_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");

    QTest::newRow("specials") << body("a\\tab b\\line c\\~d\\_e\\-f \\\\ \\{ \\}\\par g")
                              << QString::fromUtf16(u"a\tb\r\nc\u00A0d\u2011e\u00ADf \\ { }\r\ng");
    QTest::newRow("only a space delimits") << body("\\u8217?s \\b\\'e9t\\b0 ok\\par\\par x")
                                           << QString::fromUtf16(u"\u2019s \u00E9tok\r\n\r\nx");
    QTest::newRow("control word then digit-less minus") << body("a\\b-x") << "a-x";
    QTest::newRow("negative and unsigned \\u") << body("\\u-30050?\\u35486?")
                                               << QString::fromUtf16(u"\u8A9E\u8A9E");
    QTest::newRow("surrogate pair") << body("\\u-10179?\\u-8704? \\uc0 \\u55357\\uc1 \\u56832\\'3f")
                                    << QString::fromUtf16(u"\U0001F600 \U0001F600");
    QTest::newRow("lone surrogates") << body("a\\u55357?b\\u56832?c")
                                     << QString::fromUtf16(u"a\uFFFDb\uFFFDc");
    QTest::newRow("uc2 skips two hex") << body("{\\uc2\\u26085\\'93\\'fa}x")
                                       << QString::fromUtf16(u"\u65E5x");
    QTest::newRow("uc is group state") << body("{\\uc2 a}\\u233??") << QString::fromUtf16(u"a\u00E9?");
    QTest::newRow("skip counts a control word") << body("\\u233\\tab x") << QString::fromUtf16(u"\u00E9x");
    QTest::newRow("a brace ends the skip") << body("{\\uc3\\u233}xyz") << QString::fromUtf16(u"\u00E9xyz");
    QTest::newRow("ansicpg") << QByteArray("{\\rtf1\\ansi\\ansicpg1251\\deff0 \\'cf\\'f0\\'e8}")
                             << QString::fromUtf16(u"\u041F\u0440\u0438");
    QTest::newRow("fcharset wins") << body("\\f1\\'e1\\'e2 \\f4\\'e6 \\f0\\'e9")
                                   << QString::fromUtf16(u"\u03B1\u03B2 \u0436 \u00E9");
    QTest::newRow("double-byte 932") << body("\\f2\\'93\\'fa\\'96\\'7b")
                                     << QString::fromUtf16(u"\u65E5\u672C");
    QTest::newRow("double-byte 936, raw trail") << body("\\f3\\'d6\\'d0\\'ce\\'c4 \\'b0A")
                                                << QString::fromUtf16(u"\u4E2D\u6587 \u7646");
    QTest::newRow("backslash newline is par") << body("a\\\nb\\\r\nc") << "a\r\nb\r\nc";
    QTest::newRow("raw line breaks ignored") << body("a\r\nb\nc") << "abc";
    QTest::newRow("trailing par adds no paragraph") << body("a\\par") << "a";
    QTest::newRow("empty last paragraph kept") << body("a\\par\\par") << "a\r\n";
    QTest::newRow("ignorable and known destinations")
        << body("{\\info{\\title T}}{\\*\\generator G;}{\\stylesheet{\\s0 Normal;}}"
                "a{\\pict\\pngblip 89504e47}b{\\object{\\*\\objdata 01}{\\result r}}c"
                "{\\*\\unknownthing zz}{\\header h}d")
        << QString::fromUtf16(u"a\uFFFCbcd");
    QTest::newRow("unknown plain destination shows its text") << body("{\\mystery t}") << "t";
    QTest::newRow("field result kept") << body("{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}} "
                                               "{\\field{\\fldinst PAGE}{\\fldrslt 3}}")
                                       << "link 3";
    QTest::newRow("bin inside skipped destination")
        << body("a{\\*\\blob \\bin6 }}{{\\x}b") << "ab";
    QTest::newRow("bin in the body") << body("a\\bin3 {}\\b") << "ab";
    QTest::newRow("word trailer after the body")
        << QByteArray(Header + "text\\par{\\*\\themedata 504b0304}{\\*\\colorschememapping 3c3f}"
                               "{\\*\\datastore 0105}}")
        << "text";
    QTest::newRow("table, LibreOffice shape")
        << body("\\trowd\\cellx100\\cellx200\\pard\\intbl{c1}\\cell\\pard\\intbl{c2}\\cell\\row"
                "\\trowd\\cellx100\\cellx200\\pard\\intbl\\cell\\pard\\intbl c4\\cell\\row\\pard after\\par")
        << "\r\nc1\r\nc2\r\n\r\nc4\r\nafter";
    QTest::newRow("table, pandoc shape")
        << body("{\\trowd\\cellx4320\\cellx8640 {{{\\pard\\intbl a\\par}\\cell}{{\\pard\\intbl b\\par}"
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
    const QByteArray rtf =
        "{\\rtf1\\ansi\\deff1{\\fonttbl{\\f0 Alpha;}{\\f1 Beta;}{\\f1 Duplicate;}}"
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
    QCOMPARE(aligns, (QStringList{QString::number(Qt::AlignHCenter), QString::number(Qt::AlignRight),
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
    QTest::newRow("word 95 pn")
        << body("\\pard{\\pntext\\f0\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf0\\pnindent0{\\pntxtb\\'b7}}"
                "\\fi-720\\li720 one\\par{\\pntext\\f0\\'b7\\tab}two\\par\\pard after")
        << "one\r\ntwo\r\nafter" << "00-";
    QTest::newRow("list table, LibreOffice's override table without star")
        << body(listTable + "{\\listoverridetable{\\listoverride\\listid7\\listoverridecount0\\ls1}"
                            "{\\listoverride\\listid8\\listoverridecount0\\ls2}}"
                            "\\pard{\\listtext\\pard\\plain \\u8226\\'95\\tab}\\ilvl0\\ls1 a\\par"
                            "\\pard{\\listtext\\pard\\plain o\\tab}\\ilvl1\\ls1 b\\par"
                            "\\pard{\\listtext\\pard\\plain 1.\\tab}\\ls2 num\\par\\pard c")
        << "a\r\nb\r\nnum\r\nc" << "01n-";
    QTest::newRow("ls without list table")
        << body("\\pard\\ls3{\\listtext \\'b7\\tab}x\\par\\pard\\ls4{\\listtext 2)\\tab}y")
        << "x\r\n2)\ty" << "0-";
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
    for (const QByteArray &bytes : {QByteArray("plain text"), QByteArray(), QByteArray("{\\rt"),
                                    QByteArray("x{\\rtf1 a}")}) {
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
    QTest::newRow("lead byte at the end") << QByteArray("{\\rtf1\\ansi\\ansicpg932 a\\'93") << QString::fromUtf16(u"a\uFFFD");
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

void tst_RtfReader::hugePicture()
{
    QByteArray rtf = "{\\rtf1 before{\\pict\\pngblip ";
    rtf += QByteArray(50 * 1024 * 1024, 'a');
    rtf += "}after}";
    rtf::ReadResult result;
    QCOMPARE(textOf(rtf, &result), QString::fromUtf16(u"before\uFFFCafter"));
    QVERIFY(!result.damaged);
}

QTEST_MAIN(tst_RtfReader)
#include "tst_RtfReader.moc"
