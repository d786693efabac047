// Files whose lines are too long to lay out as Qt would: one that can be shown as it is,
// and one too long for the text engine, which opens broken into shorter lines, read-only.
#include "FrameFixture.h"
#include "ScriptedAnswerer.h"

#include "components/LazyDocumentLayout.h"
#include "components/RichTextControl.h"
#include "document/FileCommands.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace {

// Characters with no place to break between them, as in base64.
QByteArray unbreakable(qsizetype size)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    QByteArray out(size, 'A');
    for (qsizetype i = 0; i < size; ++i)
        out[i] = alphabet[(i * 7 + i / 64) % 64];
    return out;
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Lays the paragraph out (as showing it would) and gives its lines.
std::vector<LongParagraphLayout::Line> linesOf(RichTextControl *c, const QTextBlock &block)
{
    return qobject_cast<LazyDocumentLayout *>(c->document()->documentLayout())->linesOf(block);
}

// Their texts.
QStringList shownLines(RichTextControl *c, const QTextBlock &block)
{
    QStringList lines;
    for (const LongParagraphLayout::Line &line : linesOf(c, block))
        lines << block.text().mid(line.start, line.length);
    return lines;
}

} // namespace

class tst_longlines : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void longLineIsBrokenWhereItMustBe();
    void giantLineOpensBrokenAndReadOnly_data();
    void giantLineOpensBrokenAndReadOnly();
};

void tst_longlines::longLineIsBrokenWhereItMustBe()
{
    // Words, then a run of 40 000 characters with no space, then words: the words still
    // break at spaces, the run is broken anywhere, and the line stays editable.
    QByteArray words;
    while (words.size() < 3000)
        words += "quill pane letter window ";
    const QByteArray bytes = words + unbreakable(40000) + " " + words;
    const QString name = m_dir.filePath(QStringLiteral("line.txt"));
    writeAll(name, bytes);
    FrameFixture f;
    OpenDocumentFile(*f.frame, name);
    frmNotePad *w = f.active();
    RichTextControl *c = w->Text1;
    QCOMPARE(c->Text(), QString::fromLatin1(bytes));
    QVERIFY(qobject_cast<LazyDocumentLayout *>(c->document()->documentLayout()));
    QVERIFY(!c->isReadOnly());

    const QStringList lines = shownLines(c, c->document()->begin());
    QVERIFY(lines.size() > 40000 / 200);
    QCOMPARE(lines.join(QString()), QString::fromLatin1(bytes));
    const qreal width = c->document()->textWidth() - 2 * c->document()->documentMargin();
    const std::vector<LongParagraphLayout::Line> spans = linesOf(c, c->document()->begin());
    int wordLines = 0;
    for (int i = 0; i < int(spans.size()); ++i) {
        QVERIFY2(spans[size_t(i)].width <= width + 1, qPrintable(QString::number(i)));
        // A line wholly among the words ends after a word.
        const int start = spans[size_t(i)].start;
        const int end = start + spans[size_t(i)].length;
        if (end < words.size() - 2048 || start > words.size() + 40000 + 2048) {
            QVERIFY2(lines.at(i).endsWith(QLatin1Char(' ')) || i == int(spans.size()) - 1, qPrintable(lines.at(i)));
            ++wordLines;
        }
    }
    QVERIFY(wordLines > 10);

    // Typing in the middle of the run.
    c->setSelStart(words.size() + 20000);
    QTest::keyClicks(c, QStringLiteral("xyz"));
    QCOMPARE(c->Text(), QString::fromLatin1(bytes).insert(words.size() + 20000, QLatin1String("xyz")));
}

void tst_longlines::giantLineOpensBrokenAndReadOnly_data()
{
    QTest::addColumn<bool>("rtf");
    QTest::addColumn<QByteArray>("lineEnd");
    QTest::addColumn<QString>("saveAs");
    QTest::newRow("text, same file") << false << QByteArray("\n") << QStringLiteral("giant.txt");
    QTest::newRow("text, as rtf") << false << QByteArray("\n") << QStringLiteral("giant.rtf");
    QTest::newRow("text, CR line ends") << false << QByteArray("\r") << QStringLiteral("giant.txt");
    QTest::newRow("rtf, same file") << true << QByteArray() << QStringLiteral("giant.txt");
}

void tst_longlines::giantLineOpensBrokenAndReadOnly()
{
    QFETCH(bool, rtf);
    QFETCH(QByteArray, lineEnd);
    QFETCH(QString, saveAs);
    // Just over the longest line the control takes whole, with a line break and a short
    // line after it, and an LF file's line end; or the same as an RTF file's paragraphs.
    const qsizetype giant = RichTextControl::GiantLineCharacters + 70000;
    const QByteArray bytes = rtf ? "{\\rtf1\\ansi " + unbreakable(giant) + "\\par last line}"
                                 : unbreakable(giant) + lineEnd + "last line" + lineEnd;
    const QString name = m_dir.filePath(QStringLiteral("giant.txt"));
    writeAll(name, bytes);
    FrameFixture f;
    ScriptedAnswerer answers;
    answers.queueButton(platform::MsgAnswer::Ok);
    OpenDocumentFile(*f.frame, name);
    QCOMPARE(answers.questions().size(), qsizetype(1));
    QVERIFY(answers.lastQuestion().text.startsWith(
        QStringLiteral("The file ") + name + QStringLiteral(" has lines longer than")));
    frmNotePad *w = f.active();
    QVERIFY(w);
    RichTextControl *c = w->Text1;
    QVERIFY(c->isReadOnly());
    QVERIFY(c->hasBrokenLines());

    // Pieces of the broken length, the last one followed by the short line (a long text
    // keeps several lines in a paragraph); nothing lost or added but breaks.
    const int pieces = int((giant + RichTextControl::BrokenLineCharacters - 1) / RichTextControl::BrokenLineCharacters);
    QTextBlock b = c->document()->begin();
    for (int i = 0; i + 1 < pieces; ++i, b = b.next())
        QCOMPARE(b.length() - 1, RichTextControl::BrokenLineCharacters);
    QVERIFY(b.text().startsWith(
        QString::fromLatin1(unbreakable(giant).mid(qsizetype(pieces - 1) * RichTextControl::BrokenLineCharacters))));
    const QString text = c->Text();
    QVERIFY(text.endsWith(QLatin1String("\r\nlast line"))); // as any file: the last break ends the last line
    QCOMPARE(QString(text).remove(QLatin1String("\r\n")).toLatin1(), unbreakable(giant) + "last line");
    // A piece is laid out in one go, as a line that is shown.
    const QStringList lines = shownLines(c, c->document()->findBlockByNumber(pieces / 2));
    QVERIFY(lines.size() > 1);

    // Typing changes nothing; a save is refused and leaves the file as it was.
    c->setSelStart(10);
    QTest::keyClicks(c, QStringLiteral("abc"));
    QCOMPARE(c->Text().size(), text.size());
    answers.queueButton(platform::MsgAnswer::Ok);
    QVERIFY(!SaveTextFile(w, m_dir.filePath(saveAs)));
    // The failed save names its file, then says why.
    QVERIFY2(answers.lastQuestion().text.contains(RichTextControl::brokenLinesRefusal()),
        qPrintable(answers.lastQuestion().text));
    QVERIFY(answers.lastQuestion().text.contains(m_dir.filePath(saveAs)));
    QFile file(name);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
    QVERIFY(saveAs == QLatin1String("giant.txt") || !QFile::exists(m_dir.filePath(saveAs)));
    QVERIFY(answers.verifyAllAnswered());
}

QTEST_MAIN(tst_longlines)
#include "tst_longlines.moc"
