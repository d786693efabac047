// The RTF writer: what the rich-text control reports of a document (its text and the formats
// of every character and paragraph) survives a write and a read.
#include "components/rtf/Rtf.h"
#include "RtfTestFormats.h"

#include <QBuffer>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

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

struct CharInfo
{
    QString family;
    double size;
    bool b, i, u, s;
    QColor color;
    bool operator==(const CharInfo &o) const
    {
        return family == o.family && size == o.size && b == o.b && i == o.i && u == o.u
               && s == o.s && color == o.color;
    }
};

// The formats of every character (and its paragraph), one line each.
QStringList formatsOf(const QTextDocument &doc)
{
    QStringList out;
    const QString text = doc.toRawText();
    for (int pos = 0; pos < text.size(); ++pos) {
        if (text.at(pos) != QChar::ParagraphSeparator)
            out << QString(text.at(pos)) + QLatin1Char(' ') + describe(doc, pos);
    }
    // Empty paragraphs carry their alignment and bullet too.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (b.length() == 1)
            out << QStringLiteral("empty a%1 l%2")
                       .arg(int(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask))
                       .arg(b.textList() ? b.textList()->format().indent() - 1 : -1);
    }
    return out;
}

// A device that accepts a number of bytes and then fails, as a full disk does.
class FailingDevice : public QIODevice
{
public:
    explicit FailingDevice(qint64 room) : m_room(room) { open(QIODevice::WriteOnly); }
    qint64 written = 0;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 len) override
    {
        if (written + len > m_room) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        written += len;
        return len;
    }

private:
    qint64 m_room;
};

} // namespace

class tst_RtfWriter : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip();
    void encoding();
    void defaultFontForBareRuns();
    void emptyDocument();
    void device();
};

void tst_RtfWriter::roundTrip()
{
    QTextDocument doc;
    buildSample(&doc);
    const QByteArray bytes = rtf::writeRtf(&doc);
    QVERIFY(bytes.startsWith("{\\rtf1\\ansi\\ansicpg1252\\deff0"));

    QTextDocument back;
    const rtf::ReadResult r = rtf::readRtf(bytes, &back);
    QVERIFY2(!r.damaged, qPrintable(r.message));
    QCOMPARE(rtf::documentText(&back), rtf::documentText(&doc));
    const QStringList formats = formatsOf(doc);
    QVERIFY(formats.join(QLatin1Char('\n')).contains(QLatin1String(" l1"))); // nested bullet
    QCOMPARE(formatsOf(back), formats);

    // And a second generation is byte for byte the first.
    QCOMPARE(rtf::writeRtf(&back), bytes);
}

void tst_RtfWriter::encoding()
{
    QTextDocument doc;
    QTextCursor(&doc).insertText(QString::fromUtf16(u"\u00E9\u20AC\u03B1\U0001F600{x}"),
                                 fmt("Arial", 12));
    const QByteArray bytes = rtf::writeRtf(&doc);
    // 1252 characters keep their byte as the fallback, the rest "?" as \'3f; negative \u
    // above 32767, one per UTF-16 unit.
    QVERIFY2(bytes.contains("\\u233\\'e9\\u8364\\'80\\u945\\'3f\\u-10179\\'3f\\u-8704\\'3f\\{x\\}"),
             bytes.constData());
    for (const char c : bytes)
        QVERIFY(uchar(c) < 0x80);
}

void tst_RtfWriter::defaultFontForBareRuns()
{
    QTextDocument doc;
    doc.setDefaultFont(QFont(QStringLiteral("Courier New"), 15));
    QTextCursor(&doc).insertText(QStringLiteral("bare"));
    QTextDocument back;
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
    back.setPlainText(QStringLiteral("old"));
    QVERIFY(!rtf::readRtf(rtf::writeRtf(&doc), &back).damaged);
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

    FailingDevice full(whole.size() / 2);
    QVERIFY(!rtf::writeRtf(&doc, &full));
    QCOMPARE(full.errorString(), QStringLiteral("No space left on device"));
    FailingDevice none(0);
    QVERIFY(!rtf::writeRtf(&doc, &none));
}

QTEST_MAIN(tst_RtfWriter)
#include "tst_RtfWriter.moc"
