// The RTF writer: what the rich-text control reports of a document (its text and the formats
// of every character and paragraph) survives a write and a read.
#include "components/rtf/Rtf.h"
#include "RtfTestFormats.h"
#include "TextProbe.h"

#include <QBuffer>
#include <QFile>
#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

namespace {

// A document with every format and every kind of character the control produces.
void buildSample(QTextDocument *doc)
{
    QTextCursor c(doc);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    c.setBlockFormat(centred);
    c.insertText(QStringLiteral("Plain "), fmt("Arial", 12));
    c.insertText(QStringLiteral("bold"), fmt("Arial", 12, true));
    c.insertText(QStringLiteral(" it"), fmt("Arial", 10.5, false, true));
    c.insertText(QStringLiteral("under"), fmt("DejaVu Serif", 20, false, false, true));
    c.insertText(QStringLiteral("strike"), fmt("DejaVu Serif", 20, false, false, false, true));
    c.insertText(QStringLiteral("red"), fmt("Arial", 12, true, true, true, true, QColor(200, 10, 30)));
    c.insertText(QStringLiteral("9 digits after a format"), fmt("Arial", 12));

    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    c.insertBlock(right);
    c.insertText(QString::fromUtf16(u"caf\u00E9 Gr\u00F6\u00DFe \u20AC \u0152 \u03B1\u03B2\u03B3 "
                                    u"\u0416\u0438 \u65E5\u672C\u8A9E \U0001F600 \uFF01"),
        fmt("Noto Sans CJK JP", 14, false, false, false, false, QColor(0, 0, 255)));

    QTextBlockFormat justify;
    justify.setAlignment(Qt::AlignJustify);
    c.insertBlock(justify);
    c.insertText(QString::fromUtf16(u"tab\there\u2028line nb\u00A0sp nb\u2011hy soft\u00ADhy "
                                    u"{braces} back\\slash ; semi"),
        fmt("Arial", 12));

    QTextBlockFormat left;
    left.setAlignment(Qt::AlignLeft);
    c.insertBlock(left);
    c.insertText(QStringLiteral("one"), fmt("Arial", 12));
    QTextListFormat lf;
    lf.setStyle(QTextListFormat::ListDisc);
    lf.setIndent(1);
    QTextList *outer = c.createList(lf);
    c.insertBlock(left);
    c.insertText(QStringLiteral("nested"), fmt("Arial", 12, true));
    QTextListFormat lf2 = lf;
    lf2.setIndent(2);
    c.createList(lf2);
    c.insertBlock(left);
    c.insertText(QStringLiteral("two"), fmt("Arial", 12));
    outer->add(c.block());

    c.insertBlock(left);
    c.setBlockFormat(left); // out of the list again
    if (QTextList *l = c.block().textList())
        l->remove(c.block());
    c.insertText(QStringLiteral(" leading space"), fmt("Arial", 12));
    c.insertBlock(left); // an empty paragraph, then the last one
    c.insertBlock(left);
    c.insertText(QStringLiteral("end"), fmt("Arial", 12));
}

struct CharInfo {
    QString family;
    double size;
    bool b, i, u, s;
    QColor color;
    bool operator==(const CharInfo &o) const
    {
        return family == o.family && size == o.size && b == o.b && i == o.i && u == o.u && s == o.s && color == o.color;
    }
};

// The formats of every character (and its paragraph), one line each.
QStringList formatsOf(const QTextDocument &doc)
{
    QStringList out;
    const QString text = doc.toRawText();
    for (int pos = 0; pos < text.size(); ++pos) {
        // toRawText() has one QChar for each document position, so pos serves as an index into the
        // string and as a position in the document. Separators are skipped without disturbing that
        // match.
        if (text.at(pos) != QChar::ParagraphSeparator)
            out << QString(text.at(pos)) + QLatin1Char(' ') + describe(doc, pos);
    }
    // Empty paragraphs carry their alignment and bullet too.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        // A block's length counts its separator, so 1 means no text. The loop above gives no line
        // for such a block. The list level is printed from zero: indent 1 gives l0, indent 2 gives
        // l1, and a block outside a list gives l-1.
        if (b.length() == 1)
            out << QStringLiteral("empty a%1 l%2")
                       .arg(int(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask))
                       .arg(b.textList() ? b.textList()->format().indent() - 1 : -1);
    }
    return out;
}

// What a file read from elsewhere holds beyond plain runs: tables, pictures, fields,
// paragraph and character formats, numbered lists and the groups the reader keeps.
QByteArray richFile()
{
    QImage image(5, 4, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return "{\\rtf1\\ansi\\ansicpg1252\\deff3{\\fonttbl{\\f3\\froman\\fcharset0 Times New Roman;}"
           "{\\f7\\fswiss\\fcharset0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;\\red255\\green255\\blue0;"
           "\\red153\\green204\\blue255;}{\\stylesheet{\\s0 Normal;}}"
           "{\\*\\listtable{\\list{\\listlevel\\levelnfc4}\\listid9}}{\\*\\listoverridetable{"
           "\\listoverride\\listid9\\ls1}}"
           "{\\info{\\title The title}}\\paperw11906\\margl1134{\\header{\\f7 Head \\cf1 red}}{\\footer Foot}\n"
           "\\pard\\qj\\sb240\\sa120\\li720\\ri360\\fi-360\\sl360\\slmult1\\tqr\\tx4320\\tx1440 Spaced {\\b bold}"
           "{\\highlight2 marked}{\\chcbpat3 shaded}{\\super up}{\\sub down}{\\f7\\fs20 arial}{\\scaps small}\\par"
           "\\pard\\ls1{\\listtext a.\\tab}first\\par\\pard\\ls1{\\listtext b.\\tab}second\\par"
           "\\pard see {\\field{\\*\\fldinst HYPERLINK \"https://example.org/x\"}{\\fldrslt the link}} and "
           "{\\field{\\*\\fldinst DATE \\\\@ \"d\"}{\\fldrslt 5}}{\\field{\\*\\fldinst PAGE}{\\fldrslt }}"
           "{\\*\\bkmkstart here}mark{\\*\\bkmkend here}{\\footnote\\pard note text}.\\par"
           "\\pard pic {\\pict\\pngblip\\picw5\\pich4\\picwgoal300\\pichgoal240 "
        + png.toHex()
        + "} meta {\\pict\\wmetafile8\\picw1000\\pich500\\picwgoal567\\pichgoal283 0100090000}\\par"
          "\\trowd\\clcbpat3\\clbrdrt\\brdrs\\cellx3000\\clvmgf\\cellx6000\\pard\\intbl wide\\cell"
          "\\pard\\intbl down\\cell\\row"
          "\\trowd\\cellx1500\\cellx3000\\clvmrg\\cellx6000\\pard\\intbl a\\cell\\pard\\intbl b\\par"
          "\\pard\\intbl\\itap2 n1\\nestcell n2\\nestcell{\\*\\nesttableprops\\trowd\\cellx700\\cellx1400\\nestrow}"
          "\\pard\\intbl\\itap1 b2\\cell\\pard\\intbl\\cell\\row"
          "\\pard\\page after the page break\\par"
          "{\\*\\annotation a note}}";
}

QString tableShape(const QTextTable *t)
{
    QString out =
        QStringLiteral("table %1x%2 border%3 [").arg(t->rows()).arg(t->columns()).arg(t->format().border() > 0);
    for (int r = 0; r < t->rows(); ++r) {
        for (int c = 0; c < t->columns(); ++c) {
            const QTextTableCell cell = t->cellAt(r, c);
            out +=
                QStringLiteral("(%1,%2 %3x%4 %5)")
                    .arg(cell.row())
                    .arg(cell.column())
                    .arg(cell.rowSpan())
                    .arg(cell.columnSpan())
                    .arg(cell.format().background().style() == Qt::NoBrush ? QStringLiteral("-")
                                                                           : cell.format().background().color().name());
        }
    }
    out += ']';
    for (const QTextFrame *f : t->childFrames())
        out += tableShape(qobject_cast<const QTextTable *>(f));
    return out;
}

// Everything the rich file holds, one line per character, paragraph and table.
QStringList everything(QTextDocument &doc)
{
    QStringList out = formatsOf(doc);
    const QString text = doc.toRawText();
    for (int pos = 0; pos < text.size(); ++pos) {
        QTextCursor c(&doc);
        c.setPosition(pos);
        c.setPosition(pos + 1, QTextCursor::KeepAnchor);
        const QTextCharFormat f = c.charFormat();
        QString line = QStringLiteral("%1 bg%2 v%3 href%4 field%5 raw%6 caps%7")
                           .arg(text.at(pos))
                           .arg(f.background().style() == Qt::NoBrush ? QString() : f.background().color().name())
                           .arg(int(f.verticalAlignment()))
                           .arg(f.anchorHref())
                           .arg(f.stringProperty(rtf::FieldInstruction))
                           .arg(QString::fromLatin1(f.property(rtf::RawBefore).toByteArray()))
                           .arg(int(f.fontCapitalization()));
        if (f.isImageFormat()) {
            const QTextImageFormat image = f.toImageFormat();
            const QByteArray bytes =
                doc.resource(QTextDocument::ImageResource, QUrl("rtfpict-data:" + image.name().section(':', 1)))
                    .toByteArray();
            line += QStringLiteral(" image %1x%2 %3")
                        .arg(image.width())
                        .arg(image.height())
                        .arg(QString::fromLatin1(bytes.toHex()));
        }
        out << line;
    }
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QTextBlockFormat bf = b.blockFormat();
        QStringList tabs;
        for (const QTextOption::Tab &t : bf.tabPositions())
            tabs << QStringLiteral("%1:%2").arg(t.position).arg(int(t.type));
        out << QStringLiteral("block %1 m%2,%3,%4,%5 i%6 lh%7/%8 tabs%9 page%10 list%11 raw%12")
                   .arg(b.text())
                   .arg(bf.topMargin())
                   .arg(bf.bottomMargin())
                   .arg(bf.leftMargin())
                   .arg(bf.rightMargin())
                   .arg(bf.textIndent())
                   .arg(bf.lineHeight())
                   .arg(bf.lineHeightType())
                   .arg(tabs.join(','))
                   .arg(bool(bf.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore))
                   .arg(b.textList() ? QStringLiteral("%1/%2")
                                           .arg(int(b.textList()->format().style()))
                                           .arg(b.textList()->itemNumber(b))
                                     : QString())
                   .arg(QString::fromLatin1(bf.property(rtf::RawAtEnd).toByteArray()));
    }
    for (const QTextFrame *f : doc.rootFrame()->childFrames())
        out << tableShape(qobject_cast<const QTextTable *>(f));
    out << QString::fromLatin1(doc.property(rtf::PrologueProperty).toByteArray())
        << QString::fromLatin1(doc.property(rtf::EpilogueProperty).toByteArray());
    return out;
}

} // namespace

class tst_RtfWriter : public QObject {
    Q_OBJECT

private slots:
    void roundTrip();
    void encoding();
    void defaultFontForBareRuns();
    void emptyDocument();
    void device();
    void filesKeepWhatTheyHold();
    void runsOfEmptyParagraphs();
    void userDocumentExtras();
    void fieldOverParagraphs();
    void runFormatsClosedAtRunEnd_data();
    void runFormatsClosedAtRunEnd();
    void controlCharactersKept();
    void pageBreakIsParagraphProperty();
    void keptGroupBeforeNestedTable();
    void linkHoldingField();
    void listParagraphOwnIndents();
    void headingsKeepStyleAndLevel();
    void headingsMadeHere();
    void fontsOfStyledParagraphs();
    void cellBordersPerSide();
    void tableShapeKept();
    void picturesOfShapesAndObjects_data();
    void picturesOfShapesAndObjects();
    void keptGroupsRoundTrip_data();
    void keptGroupsRoundTrip();
};

void tst_RtfWriter::roundTrip()
{
    // Text, formats and bytes are compared in that order, so a failure names the simplest loss
    // first.
    QTextDocument doc;
    buildSample(&doc);
    const QByteArray bytes = rtf::writeRtf(&doc);
    QVERIFY(bytes.startsWith("{\\rtf1\\ansi\\ansicpg1252\\deff0"));

    QTextDocument back;
    const rtf::ReadResult r = rtf::readRtf(bytes, &back);
    QVERIFY2(!r.damaged, qPrintable(r.message));
    QCOMPARE(rtf::documentText(&back), rtf::documentText(&doc));
    const QStringList formats = formatsOf(doc);
    // Makes sure the source document really has the nested item. Had the list been built flat, the
    // comparison below could pass without testing nesting.
    QVERIFY(formats.join(QLatin1Char('\n')).contains(QLatin1String(" l1"))); // nested bullet
    QCOMPARE(formatsOf(back), formats);

    // And a second generation is byte for byte the first.
    QCOMPARE(rtf::writeRtf(&back), bytes);
}

void tst_RtfWriter::encoding()
{
    QTextDocument doc;
    QTextCursor(&doc).insertText(QString::fromUtf16(u"\u00E9\u20AC\u03B1\U0001F600{x}"), fmt("Arial", 12));
    const QByteArray bytes = rtf::writeRtf(&doc);
    // 1252 characters keep their byte as the fallback, the rest "?" as \'3f; negative \u
    // above 32767, one per UTF-16 unit.
    QVERIFY2(bytes.contains("\\u233\\'e9\\u8364\\'80\\u945\\'3f\\u-10179\\'3f\\u-8704\\'3f\\{x\\}"), bytes.constData());
    for (const char c : bytes)
        QVERIFY(uchar(c) < 0x80);
}

void tst_RtfWriter::defaultFontForBareRuns()
{
    QTextDocument doc;
    doc.setDefaultFont(QFont(QStringLiteral("Courier New"), 15));
    // No character format is given, so the run's font comes only from the document's default.
    QTextCursor(&doc).insertText(QStringLiteral("bare"));
    QTextDocument back;
    // A different default in the target makes the check meaningful: if the file did not name the
    // font, the run would not report Courier New.
    back.setDefaultFont(QFont(QStringLiteral("Something Else"), 9));
    rtf::readRtf(rtf::writeRtf(&doc), &back);
    QTextCursor c(&back);
    c.setPosition(1);
    QCOMPARE(c.charFormat().fontFamilies().toStringList().value(0), QStringLiteral("Courier New"));
    QCOMPARE(c.charFormat().fontPointSize(), 15.0);
}

void tst_RtfWriter::emptyDocument()
{
    QTextDocument doc;
    QTextDocument back;
    // The old text shows that reading replaces the target's content and does not add to it.
    back.setPlainText(QStringLiteral("old"));
    QVERIFY(!rtf::readRtf(rtf::writeRtf(&doc), &back).damaged);
    // An empty QTextDocument still has one block; a second would mean that a closing paragraph
    // mark was read as one paragraph too many.
    QCOMPARE(back.blockCount(), 1);
    QCOMPARE(rtf::documentText(&back), QString());
}

void tst_RtfWriter::device()
{
    QTextDocument doc;
    QTextCursor c(&doc);
    for (int i = 0; i < 60000; ++i) {
        c.insertText(QStringLiteral("paragraph %1 with some words in it ").arg(i), fmt("Arial", 12, i % 2));
        c.insertBlock();
    }
    const QByteArray whole = rtf::writeRtf(&doc);
    QVERIFY(whole.size() > 2 * 1024 * 1024); // written to a device in several pieces

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(rtf::writeRtf(&doc, &buffer));
    QCOMPARE(buffer.data(), whole);

    probe::FullDevice full(whole.size() / 2);
    QVERIFY(!rtf::writeRtf(&doc, &full));
    QCOMPARE(full.errorString(), QStringLiteral("No space left on device"));
    probe::FullDevice none(0);
    QVERIFY(!rtf::writeRtf(&doc, &none));
}

void tst_RtfWriter::filesKeepWhatTheyHold()
{
    QTextDocument doc;
    const rtf::ReadResult r = rtf::readRtf(richFile(), &doc);
    QVERIFY2(!r.damaged, qPrintable(r.message));
    // Taken before the first write, so the snapshot shows the document as it was read.
    const QStringList before = everything(doc);
    const QByteArray bytes = rtf::writeRtf(&doc);
    // The kept groups still name the file's fonts and colours by their numbers.
    QVERIFY(bytes.contains("{\\f7\\fnil\\fcharset0 Arial;}"));
    QVERIFY(bytes.contains("\\deff3"));
    QVERIFY(bytes.contains("{\\header{\\f7 Head \\cf1 red}}"));
    // Red must remain the first entry after the empty one, since the \cf1 in the kept header is an
    // index into this table.
    QVERIFY(bytes.contains("{\\colortbl;\\red255\\green0\\blue0;\\red255\\green255\\blue0;"));

    QTextDocument back;
    const rtf::ReadResult r2 = rtf::readRtf(bytes, &back);
    QVERIFY2(!r2.damaged, qPrintable(r2.message));
    QCOMPARE(rtf::documentText(&back), rtf::documentText(&doc));
    const QStringList after = everything(back);
    // Lines are compared before the counts, so a failure points to the first line that differs and
    // not merely to a different total.
    for (int i = 0; i < std::min(before.size(), after.size()); ++i)
        QCOMPARE(after.at(i), before.at(i));
    QCOMPARE(after.size(), before.size());
    QCOMPARE(rtf::writeRtf(&back), bytes);
}

void tst_RtfWriter::runsOfEmptyParagraphs()
{
    // \qc is set once and carries over each \par, so all 101 paragraphs are centred. The space
    // after \par is its delimiter and adds no text.
    QByteArray rtf = "{\\rtf1\\ansi \\pard\\qc top";
    for (int i = 0; i < 100; ++i)
        rtf += "\\par ";
    rtf += "bottom}";
    QTextDocument doc;
    rtf::readRtf(rtf, &doc);
    const QString text = rtf::documentText(&doc);
    QCOMPARE(text.count("\r\n"), 100);
    const QByteArray bytes = rtf::writeRtf(&doc);
    // The lookahead keeps \pard from being counted. 100 breaks separate 101 paragraphs, and each
    // paragraph, the last included, is written with its own \par.
    QCOMPARE(QString::fromLatin1(bytes).count(QRegularExpression("\\\\par(?![a-z])")), 101); // paragraphs again
    QVERIFY(!bytes.contains("\\line"));
    QTextDocument back;
    rtf::readRtf(bytes, &back);
    QCOMPARE(rtf::documentText(&back), text);
    QCOMPARE(back.lastBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

// What a person makes in the editor, or pastes: an image without file bytes, a font name with
// its foundry, DEL.
void tst_RtfWriter::userDocumentExtras()
{
    QTextDocument doc;
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    doc.addResource(QTextDocument::ImageResource, QUrl("pasted"), image);
    QTextCursor c(&doc);
    c.insertText(QString::fromUtf16(u"del\u007F "), fmt("C059 [UKWN]", 12));
    QTextImageFormat f;
    f.setName("pasted");
    f.setWidth(30);
    c.insertImage(f);
    const QByteArray bytes = rtf::writeRtf(&doc);
    QVERIFY(bytes.contains("C059;"));
    QVERIFY(!bytes.contains("UKWN"));
    QVERIFY(bytes.contains("del\\u127\\'3f")); // by its number: no code page in force changes it
    QVERIFY(bytes.contains("{\\pict\\pngblip\\picw3\\pich2\\picwgoal450"));
    QTextDocument back;
    rtf::readRtf(bytes, &back);
    QCOMPARE(rtf::documentText(&back), QString::fromUtf16(u"del\u007F \uFFFC"));
    QCOMPARE(back.begin().begin().fragment().charFormat().fontFamilies().toStringList().value(0), "C059");
}

// A field whose result runs over paragraphs (a table of contents): each keeps its formats.
void tst_RtfWriter::fieldOverParagraphs()
{
    QTextDocument doc;
    QVERIFY(!rtf::readRtf("{\\rtf1\\ansi\\pard\\qr before {\\field{\\*\\fldinst TOC}{\\fldrslt one\\par"
                          "\\pard\\qc two\\par\\pard\\qj three\\par}}\\pard last}",
        &doc)
                 .damaged);
    const QByteArray bytes = rtf::writeRtf(&doc);
    QCOMPARE(bytes.count("\\fldinst"), 1);
    QTextDocument back;
    QVERIFY(!rtf::readRtf(bytes, &back).damaged);
    QCOMPARE(rtf::documentText(&back), "before one\r\ntwo\r\nthree\r\nlast");
    QStringList aligns;
    for (QTextBlock b = back.begin(); b.isValid(); b = b.next())
        aligns << QString::number(int(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask));
    QCOMPARE(aligns,
        (QStringList{QString::number(Qt::AlignRight), QString::number(Qt::AlignHCenter),
            QString::number(Qt::AlignJustify), QString::number(Qt::AlignLeft)}));
    QCOMPARE(back.findBlock(int(back.toRawText().indexOf("three")))
                 .begin()
                 .fragment()
                 .charFormat()
                 .stringProperty(rtf::FieldInstruction),
        "TOC");
}

void tst_RtfWriter::runFormatsClosedAtRunEnd_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("word"); // the control word that must not reach a \par
    QTest::newRow("superscript") << QByteArray(
        "{\\rtf1\\ansi\\pard A\\par\\pard E = mc{\\super 2}\\par\\pard Plain\\par}")
                                 << "super";
    QTest::newRow("subscript") << QByteArray("{\\rtf1\\ansi\\pard H{\\sub 2}\\par\\pard Plain\\par}") << "sub";
    QTest::newRow("strike") << QByteArray("{\\rtf1\\ansi\\pard a {\\strike gone}\\par\\pard Plain\\par}") << "strike";
    QTest::newRow("highlight") << QByteArray(
        "{\\rtf1\\ansi{\\colortbl;\\red255\\green255\\blue0;}\\pard a {\\highlight1 lit}\\par\\pard Plain\\par}")
                               << "highlight";
    QTest::newRow("shading in a cell") << QByteArray(
        "{\\rtf1\\ansi{\\colortbl;\\red255\\green0\\blue0;}\\trowd\\cellx3000"
        "\\pard\\intbl {\\chcbpat1 red}\\cell\\row\\pard Plain\\par}")
                                       << "chcbpat";
}

// Every format a run opens is closed where it ends: none is still in force at a \par or
// \cell, whatever group it was opened in.
void tst_RtfWriter::runFormatsClosedAtRunEnd()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, word);
    QTextDocument doc;
    QVERIFY(!rtf::readRtf(file, &doc).damaged);
    const QByteArray bytes = rtf::writeRtf(&doc);
    QVERIFY2(bytes.contains("\\" + word.toLatin1()), bytes.constData());
    std::vector<bool> open{false}; // is the word in force, per group
    int ends = 0;
    static const QRegularExpression token(QStringLiteral("\\\\([a-z]+)(-?\\d*) ?|\\\\.|[{}]"));
    for (auto it = token.globalMatch(QString::fromLatin1(bytes)); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured() == QLatin1String("{")) {
            open.push_back(open.back());
        } else if (m.captured() == QLatin1String("}")) {
            if (open.size() > 1)
                open.pop_back();
        } else if (m.captured(1) == word) {
            open.back() = m.captured(2) != QLatin1String("0");
        } else if (m.captured(1) == QLatin1String("nosupersub") || m.captured(1) == QLatin1String("plain")) {
            open.back() = false;
        } else if (m.captured(1) == QLatin1String("par") || m.captured(1) == QLatin1String("cell")) {
            ++ends;
            QVERIFY2(!open.back(),
                qPrintable(
                    QStringLiteral("\\%1 open at a paragraph's end in %2").arg(word, QString::fromLatin1(bytes))));
        }
    }
    QVERIFY(ends >= 2);
    QTextDocument back;
    QVERIFY(!rtf::readRtf(bytes, &back).damaged);
    QCOMPARE(rtf::documentText(&back), rtf::documentText(&doc));
    QCOMPARE(back.lastBlock().begin().fragment().charFormat().verticalAlignment(), QTextCharFormat::AlignNormal);
    QVERIFY(!back.lastBlock().begin().fragment().charFormat().fontStrikeOut());
    QCOMPARE(back.lastBlock().begin().fragment().charFormat().background().style(), Qt::NoBrush);
}

// Control characters other than tab, U+FFFE and U+FFFF are text like any other.
void tst_RtfWriter::controlCharactersKept()
{
    const QString text = QString::fromUtf16(u"a\u0001b\u0008c\u001Fd\uFFFEe\uFFFFf\tg");
    QTextDocument doc;
    QTextCursor(&doc).insertText(text, fmt("Arial", 12));
    QCOMPARE(doc.toRawText(), text);
    const QByteArray bytes = rtf::writeRtf(&doc);
    QVERIFY2(bytes.contains("a\\u1\\'3fb\\u8\\'3fc\\u31\\'3fd\\u-2\\'3fe\\u-1\\'3ff\\tab g"), bytes.constData());
    QTextDocument back;
    QVERIFY(!rtf::readRtf(bytes, &back).damaged);
    QCOMPARE(back.toRawText(), text);
}

// A page break before a paragraph is written as that paragraph's property, which keeps it
// with the paragraph's own spacing and list.
void tst_RtfWriter::pageBreakIsParagraphProperty()
{
    QTextDocument doc;
    QVERIFY(
        !rtf::readRtf("{\\rtf1\\ansi\\pard\\sa600 First\\par\\pard\\pagebb\\sb240\\sa180 Second\\par}", &doc).damaged);
    const QByteArray bytes = rtf::writeRtf(&doc);
    QVERIFY2(!bytes.contains("\\page\n") && !bytes.contains("\\page "), bytes.constData());
    QVERIFY2(QRegularExpression(QStringLiteral("\\\\pard[^ ]*\\\\pagebb[^ ]*\\\\sb240\\\\sa180[^ ]* Second"))
                 .match(QString::fromLatin1(bytes))
                 .hasMatch(),
        bytes.constData());
    QTextDocument back;
    QVERIFY(!rtf::readRtf(bytes, &back).damaged);
    QVERIFY(!(back.firstBlock().blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore));
    const QTextBlockFormat second = back.lastBlock().blockFormat();
    QVERIFY(second.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
    QCOMPARE(second.topMargin(), 16.0);
    QCOMPARE(second.bottomMargin(), 12.0);
}

// A kept group (a bookmark) in the empty paragraph before a table nested in a cell is
// written back, as it is before a table in the body.
void tst_RtfWriter::keptGroupBeforeNestedTable()
{
    QTextDocument doc;
    const QByteArray file =
        "{\\rtf1\\ansi\\pard before\\par\\trowd\\cellx5000\\pard\\intbl{\\*\\bkmkstart inner}{\\*\\bkmkend inner}\\par"
        "\\pard\\intbl\\itap2 n1\\nestcell n2\\nestcell{\\*\\nesttableprops\\trowd\\cellx2000\\cellx4000\\nestrow}"
        "{\\nonesttables\\par}\\pard\\intbl\\itap1 after\\cell\\row\\pard end\\par}";
    QVERIFY(!rtf::readRtf(file, &doc).damaged);
    QVERIFY(doc.property(rtf::UnkeptProperty).toStringList().isEmpty());
    const QByteArray bytes = rtf::writeRtf(&doc);
    QVERIFY2(bytes.contains("{\\*\\bkmkstart inner}{\\*\\bkmkend inner}"), bytes.constData());
    QTextDocument back;
    QVERIFY(!rtf::readRtf(bytes, &back).damaged);
    QCOMPARE(rtf::documentText(&back), rtf::documentText(&doc));
    QCOMPARE(rtf::writeRtf(&back), bytes);
}

// A link whose text is another field's result is a link, and both fields are written back.
void tst_RtfWriter::linkHoldingField()
{
    QTextDocument doc;
    QVERIFY(
        !rtf::readRtf("{\\rtf1\\ansi\\pard See {\\field{\\*\\fldinst HYPERLINK \"https://example.org/a\"}{\\fldrslt "
                      "{\\field{\\*\\fldinst PAGEREF sec}{\\fldrslt page 7}}}} now.\\par}",
            &doc)
             .damaged);
    QCOMPARE(rtf::documentText(&doc), QStringLiteral("See page 7 now."));
    QTextCursor c(&doc);
    c.setPosition(6);
    QVERIFY(c.charFormat().isAnchor());
    QCOMPARE(c.charFormat().anchorHref(), QStringLiteral("https://example.org/a"));
    c.setPosition(13);
    QVERIFY(!c.charFormat().isAnchor());
    const QByteArray bytes = rtf::writeRtf(&doc);
    QVERIFY2(bytes.contains("See {\\field{\\*\\fldinst HYPERLINK \"https://example.org/a\"}{\\fldrslt "
                            "{\\field{\\*\\fldinst PAGEREF sec}{\\fldrslt page 7}}}} now."),
        bytes.constData());
    QTextDocument back;
    QVERIFY(!rtf::readRtf(bytes, &back).damaged);
    QCOMPARE(rtf::writeRtf(&back), bytes);
}

// A list paragraph keeps its own indents, on screen and in the file; one that gives its
// level's indents is written so again.
void tst_RtfWriter::listParagraphOwnIndents()
{
    QTextDocument doc;
    QVERIFY(
        !rtf::readRtf("{\\rtf1\\ansi{\\*\\listtable{\\list{\\listlevel\\levelnfc23}{\\listlevel\\levelnfc23}\\listid1}}"
                      "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}"
                      "\\pard\\ls1\\ilvl0\\li720\\fi-360 plain\\par"
                      "\\pard\\ls1\\ilvl0\\li3240\\fi-360\\li2520\\fi0 own\\par"
                      "\\pard\\ls1\\ilvl1\\li1440\\fi-360 nested\\par}",
            &doc)
             .damaged);
    const auto x = [&](const char *word) {
        const QTextBlock b = doc.findBlock(int(doc.toRawText().indexOf(QLatin1String(word))));
        return doc.documentLayout()->blockBoundingRect(b).x() + b.layout()->lineAt(0).x();
    };
    QVERIFY(doc.findBlock(int(doc.toRawText().indexOf("own"))).textList());
    QCOMPARE(qRound(x("own") - x("plain")), (2520 - 720 + 360) / 15); // and no hanging first line
    const QByteArray bytes = rtf::writeRtf(&doc);
    for (const char *para :
        {"\\ls1\\ilvl0\\fi-360\\li720{", "\\ls1\\ilvl0\\fi0\\li2520{", "\\ls1\\ilvl1\\fi-360\\li1440{"})
        QVERIFY2(bytes.contains(para), para);
    QTextDocument back;
    QVERIFY(!rtf::readRtf(bytes, &back).damaged);
    QCOMPARE(rtf::writeRtf(&back), bytes);
}

void tst_RtfWriter::headingsKeepStyleAndLevel()
{
    QTextDocument doc;
    QVERIFY(!rtf::readRtf("{\\rtf1\\ansi{\\stylesheet{\\s0 Normal;}{\\s1\\outlinelevel0\\b\\fs32 heading 1;}}"
                          "\\pard\\s1\\outlinelevel0\\b\\fs32 A heading\\par\\pard\\plain Body text\\par"
                          "\\pard\\s1 Styled only\\par}",
        &doc)
                 .damaged);
    const QTextBlock heading = doc.firstBlock();
    QCOMPARE(heading.blockFormat().headingLevel(), 1);
    QCOMPARE(heading.blockFormat().intProperty(rtf::ParagraphStyle), 1);
    QCOMPARE(heading.begin().fragment().charFormat().fontPointSize(), 16.0); // looks as it did
    QCOMPARE(heading.next().blockFormat().headingLevel(), 0);
    QCOMPARE(doc.lastBlock().blockFormat().headingLevel(), 1); // from its style
    const QByteArray bytes = rtf::writeRtf(&doc);
    QCOMPARE(bytes.count("{\\stylesheet"), 1);
    QVERIFY2(bytes.contains("\\pard\\s1\\outlinelevel0\\ql \\f0\\fs32\\b"), bytes.constData());
    QTextDocument back;
    QVERIFY(!rtf::readRtf(bytes, &back).damaged);
    QCOMPARE(back.firstBlock().blockFormat().headingLevel(), 1);
    QCOMPARE(back.firstBlock().next().begin().fragment().charFormat().fontWeight(), int(QFont::Normal));
    QCOMPARE(rtf::writeRtf(&back), bytes);
}

// Headings made in the editor get styles other programs show as headings.
void tst_RtfWriter::headingsMadeHere()
{
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextBlockFormat h2;
    h2.setHeadingLevel(2);
    c.setBlockFormat(h2);
    c.insertText(QStringLiteral("Second"), fmt("Arial", 14, true));
    c.insertBlock(QTextBlockFormat());
    c.insertText(QStringLiteral("body"), fmt("Arial", 12));
    const QByteArray bytes = rtf::writeRtf(&doc);
    QVERIFY2(bytes.contains("{\\stylesheet{\\s0 Normal;}{\\s2\\sbasedon0\\snext0\\outlinelevel1 heading 2;}}"),
        bytes.constData());
    QVERIFY(bytes.contains("\\pard\\s2\\outlinelevel1"));
    QTextDocument back;
    QVERIFY(!rtf::readRtf(bytes, &back).damaged);
    QCOMPARE(back.firstBlock().blockFormat().headingLevel(), 2);
    QCOMPARE(back.lastBlock().blockFormat().headingLevel(), 0);
    QCOMPARE(back.firstBlock().begin().fragment().charFormat().fontPointSize(), 14.0);
}

// A paragraph of a style with its own font keeps the font; its codes stay with it.
void tst_RtfWriter::fontsOfStyledParagraphs()
{
    QTextDocument doc;
    QVERIFY(!rtf::readRtf(
        "{\\rtf1\\ansi\\deff2{\\fonttbl{\\f0\\fmodern Liberation Mono;}{\\f2\\froman Liberation Serif;}}"
        "{\\stylesheet{\\s0 Normal;}{\\s20\\f0\\fs20 Preformatted Text;}}\\pard\\plain \\s20\\rtlch\\af0\\afs20 "
        "\\ltrch\\hich\\af0\\loch\\sb0\\sa0\\f0\\fs20\\dbch\\af0\\ql\\ltrpar{\\loch Mono line}\\par"
        "\\pard\\plain \\s0\\f2 Serif line\\par}",
        &doc)
                 .damaged);
    QVERIFY(!doc.property(rtf::PrologueProperty).toByteArray().contains("rtlch"));
    const QByteArray bytes = rtf::writeRtf(&doc);
    QTextDocument back;
    QVERIFY(!rtf::readRtf(bytes, &back).damaged);
    for (QTextDocument *d : {&doc, &back}) {
        QCOMPARE(
            d->firstBlock().begin().fragment().charFormat().fontFamilies().toStringList().value(0), "Liberation Mono");
        QCOMPARE(d->firstBlock().begin().fragment().charFormat().fontPointSize(), 10.0);
        QCOMPARE(
            d->lastBlock().begin().fragment().charFormat().fontFamilies().toStringList().value(0), "Liberation Serif");
    }
}

// Bottom-only borders stay bottom-only, a dashed box dashed, on screen and in the file; the
// row of one cell keeps one cell.
void tst_RtfWriter::cellBordersPerSide()
{
    const QByteArray file =
        "{\\rtf1\\ansi\\trowd\\clbrdrb\\brdrs\\brdrw10\\cellx3000\\clbrdrb\\brdrs\\brdrw10\\cellx6000"
        "\\pard\\intbl a\\cell b\\cell\\row\\trowd\\clbrdrt\\brdrdashsm\\clbrdrl\\brdrdashsm\\clbrdrb"
        "\\brdrdashsm\\clbrdrr\\brdrdashsm\\cellx3000\\pard\\intbl dashed\\cell\\row\\pard\\par}";
    QTextDocument doc;
    QVERIFY(!rtf::readRtf(file, &doc).damaged);
    QTextTable *table = qobject_cast<QTextTable *>(doc.rootFrame()->childFrames().value(0));
    QVERIFY(table);
    QCOMPARE(table->columns(), 2);
    QVERIFY(table->cellAt(1, 1).format().boolProperty(rtf::CellAbsent));

    // Drawn: a line under the first row only, no line above it, dashes below "dashed", and
    // nothing beside it.
    doc.setDocumentMargin(10);
    QImage shot(500, 200, QImage::Format_RGB32);
    shot.fill(Qt::white);
    {
        QPainter painter(&shot);
        doc.drawContents(&painter);
    }
    const auto inkInRow = [&](int y, int x0, int x1) {
        int n = 0;
        for (int x = x0; x < x1; ++x)
            n += qGray(shot.pixel(x, y)) < 160;
        return n;
    };
    const QRectF first = doc.documentLayout()->frameBoundingRect(table);
    const int top = int(first.top()) + 10;
    QTextCursor second = table->cellAt(1, 0).firstCursorPosition();
    const int rowLine = int(doc.documentLayout()->blockBoundingRect(second.block()).top());
    int under = 0, above = 0;
    for (int y = rowLine - 12; y < rowLine + 2; ++y)
        under = std::max(under, inkInRow(y, 12, 390));
    for (int y = top - 10; y < top + 4; ++y)
        above = std::max(above, inkInRow(y, 12, 390));
    QVERIFY2(under > 300, qPrintable(QString::number(under))); // the bottom lines of both cells
    QVERIFY2(above < 40, qPrintable(QString::number(above)));  // letters, no line
    int dashedBottom = 0;
    const int end = int(first.bottom());
    for (int y = end - 12; y < end + 2; ++y)
        dashedBottom = std::max(dashedBottom, inkInRow(y, 12, 190));
    QVERIFY2(dashedBottom > 40 && dashedBottom < 170, qPrintable(QString::number(dashedBottom))); // dashes, not a line
    QCOMPARE(inkInRow(end - 4, 215, 390), 0); // nothing where the row has no cell

    const QByteArray bytes = rtf::writeRtf(&doc);
    QVERIFY2(
        bytes.contains("\\trowd\\trleft0\\clbrdrb\\brdrs\\brdrw10\\cellx3000\\clbrdrb\\brdrs\\brdrw10\\cellx6000\n"),
        bytes.constData());
    QVERIFY2(bytes.contains("\\trowd\\trleft0\\clbrdrt\\brdrdashsm\\brdrw15\\clbrdrl\\brdrdashsm\\brdrw15\\clbrdrb"
                            "\\brdrdashsm\\brdrw15\\clbrdrr\\brdrdashsm\\brdrw15\\cellx3000\n"),
        bytes.constData());
    QCOMPARE(bytes.count("\\cell\n"), 3);
    QTextDocument back;
    QVERIFY(!rtf::readRtf(bytes, &back).damaged);
    QCOMPARE(rtf::writeRtf(&back), bytes);
}

// Rows of their own widths, gaps and paddings come back as they were.
void tst_RtfWriter::tableShapeKept()
{
    const QByteArray file =
        "{\\rtf1\\ansi\\pard before\\par"
        "\\trowd\\trpaddl0\\trpaddfl3\\clpadl29\\clpadfl3\\clpadt144\\clpadft3\\clpadb43\\clpadfb3\\clpadr72\\clpadfr3"
        "\\cellx5982\\cellx11964\\cellx17946\\cellx23928\\pard\\intbl a\\cell b\\cell c\\cell d\\cell\\row"
        "\\trowd\\trgaph0\\cellx5982\\cellx11964\\pard\\intbl e\\cell f\\cell\\row\\pard after\\par}";
    QTextDocument doc;
    QVERIFY(!rtf::readRtf(file, &doc).damaged);
    QTextTable *table = qobject_cast<QTextTable *>(doc.rootFrame()->childFrames().value(0));
    QVERIFY(table);
    QCOMPARE(table->columns(), 4);
    for (const QTextLength &w : table->format().columnWidthConstraints())
        QCOMPARE(w.rawValue(), 5982 / 15.0);
    const QTextTableCellFormat padded = table->cellAt(0, 0).format().toTableCellFormat();
    QCOMPARE(padded.leftPadding(), 144 / 15.0);
    QCOMPARE(padded.topPadding(), 29 / 15.0);
    QCOMPARE(padded.rightPadding(), 72 / 15.0);
    QCOMPARE(padded.bottomPadding(), 43 / 15.0);
    QCOMPARE(table->cellAt(1, 0).format().toTableCellFormat().topPadding(), 0.0);
    const QByteArray bytes = rtf::writeRtf(&doc);
    // No \\trgaph is no gap: the second row's \\trgaph0 says the same for the table.
    QVERIFY2(bytes.contains(
                 "\\trowd\\trgaph0\\trleft0\\clpadfl3\\clpadl29\\clpadft3\\clpadt144\\clpadfb3\\clpadb43\\clpadfr3\\clp"
                 "adr72\\cellx5982"
                 "\\clpadfl3\\clpadl0\\cellx11964\\clpadfl3\\clpadl0\\cellx17946\\clpadfl3\\clpadl0\\cellx23928\n"),
        bytes.constData());
    QVERIFY2(bytes.contains("\\trowd\\trgaph0\\trleft0\\cellx5982\\cellx11964\n"), bytes.constData());
    QVERIFY(!bytes.contains("trgaph108"));
    QTextDocument back;
    QVERIFY(!rtf::readRtf(bytes, &back).damaged);
    QCOMPARE(rtf::writeRtf(&back), bytes);
}

// Supplies main() and runs the slots. The class is declared in a .cpp, so its moc output has to be
// included after it for Q_OBJECT to link.
QTEST_MAIN(tst_RtfWriter)
#include "tst_RtfWriter.moc"

void tst_RtfWriter::picturesOfShapesAndObjects_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("group"); // how the kept group starts
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QColor>("color");                    // what the shown picture is painted in
    const QColor red(255, 0, 0), frame(0x80, 0x80, 0x80); // the placeholder's outline
    // The shape's picture (pib), not its fill or its drawing fallback; 1440 x 1080 twips.
    QTest::newRow("shape") << "shape-png.rtf" << QString::fromUtf16(u"before\uFFFCafter") << QByteArray("{\\shp{")
                           << QSize(96, 72) << red;
    // The result's picture, not its metafile fallback.
    QTest::newRow("object") << "object-result.rtf" << QString::fromUtf16(u"see \uFFFC here")
                            << QByteArray("{\\object\\objemb") << QSize(100, 60) << red;
    // No result: a box of the object's size, scaled to half its width.
    QTest::newRow("embedded without result") << "objemb-no-result.rtf" << QString::fromUtf16(u"box \uFFFC end")
                                             << QByteArray("{\\object\\objemb") << QSize(96, 96) << frame;
    // Half a surrogate pair right before it: one replacement character, and the group stays
    // with the picture.
    QTest::newRow("after a lone surrogate")
        << "object-after-lone-surrogate.rtf" << QString::fromUtf16(u"x\uFFFD\uFFFC y")
        << QByteArray("{\\object\\objemb") << QSize(96, 48) << frame;
}

void tst_RtfWriter::picturesOfShapesAndObjects()
{
    QFETCH(QString, file);
    QFETCH(QString, text);
    QFETCH(QByteArray, group);
    QFETCH(QSize, size);
    QFETCH(QColor, color);
    QFile in(QStringLiteral(QUILLANE_SOURCE_DIR "/tests/components/rtf/pictures/") + file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QByteArray original = in.readAll();
    const qsizetype from = original.indexOf(group);
    QVERIFY(from > 0);
    // The group as it stands in the file, up to its closing brace.
    qsizetype to = from;
    for (int depth = 0; to < original.size(); ++to) {
        depth += original[to] == '{' ? 1 : original[to] == '}' ? -1 : 0;
        if (depth == 0)
            break;
    }
    const QByteArray kept = original.mid(from, to + 1 - from);

    // Shown once, where it stands, at its size: the painted page has one patch of the
    // picture's colour exactly that big.
    const auto check = [&](QTextDocument &doc) {
        QCOMPARE(rtf::documentText(&doc), text);
        QImage page(600, 300, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        QAbstractTextDocumentLayout::PaintContext context; // text in white: only the picture shows
        context.palette.setColor(QPalette::Text, Qt::white);
        doc.documentLayout()->draw(&painter, context);
        painter.end();
        QRect box;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (page.pixelColor(x, y) == color)
                    box |= QRect(x, y, 1, 1);
        QCOMPARE(box.size(), size);
        const QTextBlock block = doc.begin();
        const QTextLine line = block.layout()->lineAt(0);
        const int at = int(text.indexOf(QChar::ObjectReplacementCharacter));
        QCOMPARE(qRound(block.layout()->position().x() + line.cursorToX(at)), box.left());
    };
    QTextDocument doc;
    doc.setPageSize(QSizeF(600, 300));
    const rtf::ReadResult r = rtf::readRtf(original, &doc);
    QVERIFY2(!r.damaged, qPrintable(r.message));
    check(doc);
    if (QTest::currentTestFailed())
        return;

    // A save writes the group as it stood, once, and no picture of its own.
    const QByteArray bytes = rtf::writeRtf(&doc);
    QCOMPARE(bytes.count(kept), 1);
    QCOMPARE(bytes.count("{\\pict"), original.count("{\\pict"));
    QTextDocument back;
    back.setPageSize(QSizeF(600, 300));
    QVERIFY(!rtf::readRtf(bytes, &back).damaged);
    check(back);
    QCOMPARE(rtf::writeRtf(&back), bytes);
}

// Files, most of them broken, with groups the reader keeps as they stood: what the writer
// makes of them reads back with the same text and formats, and a second save writes the
// same bytes. A kept group must not read otherwise where the writer puts it, nor change
// what follows it there.
void tst_RtfWriter::keptGroupsRoundTrip_data()
{
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<bool>("dropped"); // a field too damaged to keep, which a save asks about
    // A field that shows nothing is kept; this one holds an override of \ls1 that would
    // take the writer's own list numbers over, after its list table.
    QTest::newRow("field holding a list override") << QByteArray(
        "{\\rtf1\\ansi {\\field\\listoverridetable{\\listid7\\ls1}}\\ls1{ "
        "\\listtable\\list\\listlevel\\listid7") << true;
    // Its \u skipped two characters here; after the writer's \uc1 only one.
    QTest::newRow("field read under uc2") << QByteArray("{\\rtf1\\ansi {\\uc2{\\field\\u\\}l}") << false;
    // A code page named inside a kept group would change the bytes after it.
    QTest::newRow("field naming a code page")
        << QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0 A;}{\\f1 B;}}{\\field\\ansicpg933}\\'7f{\\f1 x}\\'7f}") << true;
    // A group kept inside a kept field is kept with it, not once more on its own.
    QTest::newRow("kept group inside a kept field") << QByteArray(
        "{\\rtf1\\ansi {\\field{\\*\\fldinst PAGE}{\\*\\bkmkstart x}}a\\par b{\\field{\\*\\fldinst PAGE}"
        "{\\*\\bkmkstart y}}c\\par}") << false;
    // The list paragraph's formats are written inside the field of "b", which closes before
    // "x": they must be said again there, or its \par ends it without them.
    QTest::newRow("paragraph in fields that close before it ends") << QByteArray(
        "{\\rtf1\\ansi{\\*\\listtable{\\list{\\listlevel\\levelnfc23}\\listid1}}{\\*\\listoverridetable{"
        "\\listoverride\\listid1\\ls1}}\\pard{\\field{\\*\\fldinst HYPERLINK \"a\"}{\\fldrslt a{\\field{"
        "\\*\\fldinst PAGEREF b}{\\fldrslt b\\par\\pard\\ls1{\\listtext\\u8226\\tab}c{\\field{\\*\\fldinst "
        "PAGEREF c}{\\fldrslt x}}y\\par}}z\\par}}}") << false;
    // The kept style sheet gives \s1 formats the paragraph had taken back.
    QTest::newRow("paragraph without its style's formats") << QByteArray(
        "{\\rtf1\\ansi{\\stylesheet{\\s1\\sb240\\sa120\\li720\\fi-360\\ri100\\sl360\\slmult1"
        "\\outlinelevel0\\qc S;}}\\pard\\s1\\sb0\\sa0\\li0\\fi0\\ri0\\sl0\\slmult0\\outlinelevel9"
        "\\ql a\\par\\pard\\s1 b\\par}") << false;
}

void tst_RtfWriter::keptGroupsRoundTrip()
{
    QFETCH(QByteArray, original);
    QFETCH(bool, dropped);
    QTextDocument doc;
    const rtf::ReadResult first = rtf::readRtf(original, &doc);
    QVERIFY(first.isRtf);
    QCOMPARE(doc.property(rtf::UnkeptProperty).toStringList().contains(QStringLiteral("damaged fields")), dropped);
    const QByteArray bytes = rtf::writeRtf(&doc);
    QTextDocument back;
    const rtf::ReadResult again = rtf::readRtf(bytes, &back);
    QVERIFY2(!again.damaged || first.damaged, qPrintable(again.message));
    QCOMPARE(rtf::documentText(&back), rtf::documentText(&doc));
    QCOMPARE(everything(back), everything(doc));
    QCOMPARE(rtf::writeRtf(&back), bytes);
}
