// Files whose lines are too long to lay out as Qt would: one that can be shown as it is,
// and one too long for the text engine, which opens broken into shorter lines, read-only.
#include "FrameFixture.h"
#include "ScriptedAnswerer.h"

#include "components/LazyDocumentLayout.h"
#include "components/RichTextControl.h"
#include "document/FileCommands.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QInputMethodQueryEvent>
#include <QFile>
#include <QScrollBar>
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
    void giantLineLateInLongRtf();
    void editingALineLaidOutInPieces();
    void caretInALineLaidOutInPieces();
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
    // A file this long is read on a thread while its start shows: its lines are known, and
    // said to be broken, once all of it is in.
    QVERIFY(f.active());
    QTRY_VERIFY_WITH_TIMEOUT(!f.active()->Text1->isLoading(), 30000);
    QTRY_COMPARE(answers.questions().size(), qsizetype(1));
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

// A long RTF file whose first screen is short paragraphs opens from that screen; a line
// too long to show whole that comes later is broken, and said to be, once all of it is in.
void tst_longlines::giantLineLateInLongRtf()
{
    QByteArray bytes = "{\\rtf1\\ansi ";
    for (int i = 0; i < 2000; ++i)
        bytes += "short paragraph " + QByteArray::number(i) + "\\par ";
    bytes += unbreakable(RichTextControl::GiantLineCharacters + 10) + "\\par last line}";
    const QString name = m_dir.filePath(QStringLiteral("late.rtf"));
    writeAll(name, bytes);
    FrameFixture f;
    ScriptedAnswerer answers;
    answers.queueButton(platform::MsgAnswer::Ok);
    OpenDocumentFile(*f.frame, name);
    RichTextControl *c = f.active()->Text1;
    QVERIFY(c->isLoading());
    QVERIFY(!c->hasBrokenLines());
    QTRY_COMPARE_WITH_TIMEOUT(answers.questions().size(), qsizetype(1), 30000);
    QVERIFY(answers.lastQuestion().text.startsWith(
        QStringLiteral("The file ") + name + QStringLiteral(" has lines longer than")));
    QVERIFY(!c->isLoading());
    QVERIFY(c->hasBrokenLines());
    QVERIFY(c->isReadOnly());
    QVERIFY(c->Text().endsWith(QLatin1String("\r\nlast line")));
}

namespace {

// A file of one line with no space, long enough to be laid out in pieces, then a short line.
constexpr int PiecedLength = 40000;

frmNotePad *openPieced(FrameFixture &f, const QString &name, QByteArray *bytes)
{
    *bytes = unbreakable(PiecedLength) + "\r\nlast line";
    writeAll(name, *bytes);
    OpenDocumentFile(*f.frame, name);
    frmNotePad *w = f.active();
    w->Text1->setFocus();
    return w;
}

LazyDocumentLayout *lazyOf(RichTextControl *c)
{
    return qobject_cast<LazyDocumentLayout *>(c->document()->documentLayout());
}

} // namespace

void tst_longlines::editingALineLaidOutInPieces()
{
    // The long line is laid out in pieces; an edit lays out only the piece it touched.
    // Text, positions, the caret's moves, Undo and the saved files are what they are for
    // any paragraph.
    FrameFixture f;
    QByteArray bytes;
    frmNotePad *w = openPieced(f, m_dir.filePath(QStringLiteral("pieced.txt")), &bytes);
    RichTextControl *c = w->Text1;
    LazyDocumentLayout *lazy = lazyOf(c);
    QVERIFY(lazy);
    const QTextBlock line = c->document()->begin();
    const int pieces = lazy->piecesOf(line);
    QVERIFY2(pieces >= PiecedLength / 8192, qPrintable(QString::number(pieces)));
    QString text = QString::fromLatin1(bytes);
    QCOMPARE(c->Text(), text);
    // Laid out afresh, the pieces end where one layout's lines would: every line is full.
    std::vector<LongParagraphLayout::Line> before = lazy->linesOf(line);
    QCOMPARE(shownLines(c, line).join(QString()), text.left(PiecedLength));
    const int perLine = before.front().length;
    for (size_t i = 0; i + 1 < before.size(); ++i)
        QVERIFY2(std::abs(before[i].length - perLine) <= 2, qPrintable(QString::number(i)));

    // Typing in the middle of the third line of a later piece: the lines before it stay,
    // those after it keep their texts.
    const LongParagraphLayout::Line &edited = before[before.size() / 2];
    const int at = edited.start + 3;
    c->setSelStart(at);
    QTest::keyClicks(c, QStringLiteral("xyz"));
    text.insert(at, QLatin1String("xyz"));
    QCOMPARE(c->Text(), text);
    QCOMPARE(c->SelStart(), at + 3);
    std::vector<LongParagraphLayout::Line> after = lazy->linesOf(line);
    for (size_t i = 0; i < before.size() / 2; ++i)
        QCOMPARE(after[i].start, before[i].start);
    QCOMPARE(after.back().start, before.back().start + 3);
    QCOMPARE(shownLines(c, line).join(QString()), text.left(PiecedLength + 3));
    const qreal width = c->document()->textWidth() - 2 * c->document()->documentMargin();
    for (const LongParagraphLayout::Line &l : after)
        QVERIFY(l.width <= width + 1);

    // Typing that makes a piece too big for one cuts it again; every line still fits.
    c->setSelText(QString::fromLatin1(unbreakable(9000)));
    text.insert(at + 3, QString::fromLatin1(unbreakable(9000)));
    QCOMPARE(c->Text(), text);
    QVERIFY(lazy->piecesOf(line) > pieces);
    for (const LongParagraphLayout::Line &l : lazy->linesOf(line))
        QVERIFY(l.width <= width + 1);
    QCOMPARE(shownLines(c, line).join(QString()), text.left(PiecedLength + 9003));

    // Delete three times, then one Undo brings all three back, as in any paragraph.
    c->setSelStart(at);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(c, Qt::Key_Delete);
    QCOMPARE(c->Text(), QString(text).remove(at, 3));
    QCOMPARE(c->SelStart(), at);
    c->undo();
    QCOMPARE(c->Text(), text);
    // Back to the file as it was, and forward again to the deletions.
    while (c->document()->isUndoAvailable())
        c->undo();
    QCOMPARE(c->Text(), QString::fromLatin1(bytes));
    QCOMPARE(shownLines(c, c->document()->begin()).join(QString()), QString::fromLatin1(bytes).left(PiecedLength));
    while (c->document()->isRedoAvailable())
        c->redo();
    text.remove(at, 3);
    QCOMPARE(c->Text(), text);

    // Saved as plain text and as RTF, both read back the same.
    const QString plain = m_dir.filePath(QStringLiteral("pieced-saved.txt"));
    QVERIFY(SaveTextFile(w, plain));
    QFile saved(plain);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray written = saved.readAll();
    QCOMPARE(QString::fromLatin1(written), text + QLatin1String("\r\n")); // the last line ends as any
    QCOMPARE(c->Text(), text);
    const QString rtf = m_dir.filePath(QStringLiteral("pieced-saved.rtf"));
    QVERIFY(SaveTextFile(w, rtf));
    OpenDocumentFile(*f.frame, rtf);
    QVERIFY(f.active() != w);
    QCOMPARE(f.active()->Text1->Text(), text);
}

void tst_longlines::caretInALineLaidOutInPieces()
{
    FrameFixture f;
    QByteArray bytes;
    frmNotePad *w = openPieced(f, m_dir.filePath(QStringLiteral("caret.txt")), &bytes);
    RichTextControl *c = w->Text1;
    LazyDocumentLayout *lazy = lazyOf(c);
    const QTextBlock line = c->document()->begin();
    QVERIFY(lazy->piecesOf(line) > 1);
    const std::vector<LongParagraphLayout::Line> lines = lazy->linesOf(line);

    // Right and Left step one character at a time over every line end, piece ends among
    // them, with Shift selecting what they pass.
    const int from = 4096 - 300;
    c->setSelStart(from);
    for (int i = 1; i <= 600; ++i) {
        QTest::keyClick(c, Qt::Key_Right);
        QCOMPARE(c->SelStart(), from + i);
    }
    QTest::keyClick(c, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(c, Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(c->SelStart(), from + 598);
    QCOMPARE(c->SelLength(), 2);
    QCOMPARE(c->SelText(), QString::fromLatin1(bytes.mid(from + 598, 2)));
    QTest::keyClick(c, Qt::Key_Left); // ends the selection at its start
    QCOMPARE(c->SelStart(), from + 598);
    QCOMPARE(c->SelLength(), 0);

    // Down goes a line at a time through the pieces, keeping its column; Up comes back to
    // the same place. Home and End go to the shown line's ends.
    c->setSelStart(lines[2].start + 10);
    const qreal column = lazy->caretRect(lines[2].start + 10).left();
    std::vector<int> visited{int(c->SelStart())};
    for (size_t i = 3; i + 1 < lines.size(); ++i) {
        QTest::keyClick(c, Qt::Key_Down);
        const int at = int(c->SelStart());
        QVERIFY(at >= lines[i].start && at < lines[i].start + lines[i].length);
        QVERIFY(std::abs(lazy->caretRect(at).left() - column) < 10);
        visited.push_back(at);
    }
    for (size_t i = visited.size() - 1; i > 0; --i) {
        QTest::keyClick(c, Qt::Key_Up);
        QCOMPARE(int(c->SelStart()), visited[i - 1]);
    }
    QCOMPARE(int(c->SelStart()), lines[2].start + 10);
    QTest::keyClick(c, Qt::Key_Home);
    QCOMPARE(int(c->SelStart()), lines[2].start);
    QTest::keyClick(c, Qt::Key_End, Qt::ShiftModifier);
    QCOMPARE(int(c->SelStart()), lines[2].start);
    QCOMPARE(int(c->SelLength()), lines[2].length);
    // From the last line of the long paragraph Down reaches the next paragraph.
    c->setSelStart(lines.back().start);
    QTest::keyClick(c, Qt::Key_Down);
    QCOMPARE(c->SelStart(), PiecedLength + 2);
    QTest::keyClick(c, Qt::Key_Up);
    QCOMPARE(c->SelStart(), lines.back().start);

    // The view follows the caret to its line, not to the paragraph's top, and a click
    // lands where the caret's rectangle says.
    QScrollBar *bar = c->verticalScrollBar();
    bar->setValue(0);
    const int deep = lines[lines.size() * 3 / 4].start + 5;
    c->setSelStart(deep);
    c->ensureCursorVisible();
    QVERIFY(bar->value() > 0);
    const QRectF caret = lazy->caretRect(deep).translated(-c->horizontalScrollBar()->value(), -bar->value());
    QVERIFY(c->viewport()->rect().contains(caret.toRect()));
    // An input method is told the same place, in the viewport's coordinates as QTextEdit
    // gives them for any other paragraph.
    QInputMethodQueryEvent query(Qt::ImCursorRectangle);
    QApplication::sendEvent(c, &query);
    QCOMPARE(query.value(Qt::ImCursorRectangle).toRect().center(), caret.toRect().center());
    c->setSelStart(deep + 20);
    QTest::mouseClick(c->viewport(), Qt::LeftButton, {}, caret.center().toPoint() + QPoint(1, 0));
    QCOMPARE(int(c->SelStart()), deep);
    // Typing there keeps the view where it was.
    const int top = bar->value();
    QTest::keyClicks(c, QStringLiteral("ab"));
    QCOMPARE(bar->value(), top);
    QCOMPARE(c->Text(), QString::fromLatin1(bytes).insert(deep, "ab"));

    // Zoomed, the caret is still kept in view and a click still lands on its character.
    c->setZoom(200);
    bar->setValue(0);
    c->setSelStart(deep);
    c->ensureCursorVisible();
    const QRectF zoomed = c->viewportRect(lazy->caretRect(deep));
    QVERIFY(c->viewport()->rect().contains(zoomed.toRect()));
    c->setSelStart(deep + 20);
    QTest::mouseClick(c->viewport(), Qt::LeftButton, {}, zoomed.center().toPoint() + QPoint(1, 0));
    QCOMPARE(int(c->SelStart()), deep);
}

QTEST_MAIN(tst_longlines)
#include "tst_longlines.moc"
