#include "FrameFixture.h"
#include "ScriptedAnswerer.h"

#include "components/HtmlViewer.h"
#include "components/RichTextControl.h"
#include "search/Search.h"
#include "search/TextSearch.h"

#include <QFile>
#include <QImage>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <QTest>

#include <memory>

namespace {

// Sets the search state as a person's earlier steps would have left it.
void setState(const QString &find, int matchCase, bool fresh, qsizetype last)
{
    // The direction is not set here; the callers set SearchDirection themselves.
    FindText = find;
    MatchCase = qint16(matchCase);
    FreshSearch = fresh;
    LastSearchStart = last;
}

QString selection(const RichTextControl *c) { return QStringLiteral("%1+%2").arg(c->SelStart()).arg(c->SelLength()); }

// The search loop written out the plain way over Text(): offset, base, upper case one
// character at a time, then position by position down or up. 1-based result, 0 for none.
qsizetype referenceSearch(const QString &text, const QString &find, bool matchCase, int direction, qsizetype selStart,
    qsizetype last, bool fresh)
{
    qsizetype offset = selStart == last ? 1 : 0;
    if (fresh)
        offset = 0;
    const qsizetype base = selStart + offset;
    QString hay = text, pat = find;
    if (!matchCase) {
        for (QChar &c : hay)
            c = c.toUpper();
        for (QChar &c : pat)
            c = c.toUpper();
    }
    if (direction == 1) {
        for (qsizetype p = base + 1; p <= hay.size(); ++p)
            if (hay.mid(p - 1, pat.size()) == pat)
                return p;
        return 0;
    }
    for (qsizetype p = base - 1; p >= 1; --p)
        if (hay.mid(p - 1, pat.size()) == pat)
            return p;
    return 0;
}

// A document of many short paragraphs (more than a million characters) holding what
// Text() writes differently from the document: a table with text in its cells, an image,
// a line separator and a letter outside the basic plane.
void fillManyShortParagraphs(RichTextControl &c)
{
    QString text;
    for (int i = 0; i < 45000; ++i)
        text += QStringLiteral("Paragraph %1 of short ones\r\n").arg(i);
    text += QStringLiteral("last one");
    c.setText(text);
    QTextCursor cursor(c.document());
    cursor.setPosition(c.document()->findBlockByNumber(12000).position());
    QTextTable *table = cursor.insertTable(2, 2);
    table->cellAt(0, 1).firstCursorPosition().insertText(QStringLiteral("Cell needle"));
    table->cellAt(1, 0).firstCursorPosition().insertText(QStringLiteral("other"));
    cursor.setPosition(c.document()->findBlockByNumber(20000).position());
    cursor.insertText(QStringLiteral("line\u2028sep \U00010428 needle"));
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    c.document()->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("dot.png")), image);
    cursor.insertImage(QStringLiteral("dot.png"));
}

} // namespace

class tst_search : public QObject {
    Q_OBJECT
private slots:
    void findNextMatch_data();
    void findNextMatch();
    void agreesWithThePlainLoop();
    void noDocumentWindowDoesNothing();
    void browserWindowSearchesThePage_data();
    void browserWindowSearchesThePage();
    void textFetchedOncePerChange();
    void preparedRoomKeepsTheText();
    void windowedSearchAgreesWithWholeText_data();
    void windowedSearchAgreesWithWholeText();
    void manyShortParagraphsSearchedInTurns();
    void findAnswersWhileItSearches();
    void readAheadKeepsTheTextBetweenEvents();
    void cleanupTestCase() { m_windowed.reset(); }

private:
    // The big text of the windowed search's cases, made once for each place of the occurrence.
    std::unique_ptr<RichTextControl> m_windowed;
    QString m_windowedText;
    qsizetype m_placed = -1;
};

void tst_search::findNextMatch_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("find");
    QTest::addColumn<int>("matchCase");
    QTest::addColumn<bool>("fresh");
    QTest::addColumn<qsizetype>("last");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");
    // Steps: "d" search down, "u" search up, "m<n>" the user puts the caret at n.
    QTest::addColumn<QStringList>("steps");
    // After each search: the selection "start+length", or "nf start+length" when the
    // not-found message came and the selection stayed.
    QTest::addColumn<QStringList>("expected");

    const QStringList d4{"d", "d", "d", "d"};
    QTest::newRow("aaaa, aa: 0, 1, 2, then not found")
        << "aaaa"
        << "aa" << 0 << true << qsizetype(0) << 0 << 0 << d4 << QStringList{"0+2", "1+2", "2+2", "nf 2+2"};
    QTest::newRow("axb x up from 5 skips position 4")
        << "axb x"
        << "x" << 0 << true << qsizetype(0) << 5 << 0 << QStringList{"u"} << QStringList{"1+1"};
    QTest::newRow("fresh: selected word found again, then the next")
        << "abc abc"
        << "abc" << 0 << true << qsizetype(0) << 0 << 3 << QStringList{"d", "d"} << QStringList{"0+3", "4+3"};
    QTest::newRow("repeated: caret where the last search left it moves on")
        << "abc abc"
        << "abc" << 0 << false << qsizetype(0) << 0 << 3 << QStringList{"d"} << QStringList{"4+3"};
    QTest::newRow("first search of the run, not fresh, caret at 0 starts at 1")
        << "aa"
        << "a" << 0 << false << qsizetype(0) << 0 << 0 << QStringList{"d"} << QStringList{"1+1"};
    QTest::newRow("caret moved since: match at the caret itself")
        << "abab"
        << "ab" << 0 << true << qsizetype(0) << 0 << 0 << QStringList{"d", "m2", "d"} << QStringList{"0+2", "2+2"};
    QTest::newRow("down from the last occurrence does not wrap")
        << "ab ab"
        << "ab" << 0 << true << qsizetype(0) << 3 << 0 << QStringList{"d", "d"} << QStringList{"3+2", "nf 3+2"};
    QTest::newRow("case off: ABC finds abc")
        << "x abc"
        << "ABC" << 0 << true << qsizetype(0) << 0 << 0 << QStringList{"d"} << QStringList{"2+3"};
    QTest::newRow("case on: ABC does not find abc")
        << "x abc"
        << "ABC" << 1 << true << qsizetype(0) << 0 << 0 << QStringList{"d"} << QStringList{"nf 0+0"};
    QTest::newRow("case on: exact case found")
        << "abc ABC"
        << "ABC" << 1 << true << qsizetype(0) << 0 << 0 << QStringList{"d"} << QStringList{"4+3"};
    QTest::newRow("direction changed between searches")
        << "a a a"
        << "a" << 0 << true << qsizetype(0) << 0 << 0 << QStringList{"d", "d", "u", "d", "u", "u"}
        << QStringList{"0+1", "2+1", "0+1", "2+1", "0+1", "nf 0+1"};
    QTest::newRow("up from the very start finds nothing")
        << "abc"
        << "a" << 0 << true << qsizetype(0) << 0 << 0 << QStringList{"u"} << QStringList{"nf 0+0"};
    QTest::newRow("up from 1 finds nothing")
        << "abc"
        << "a" << 0 << true << qsizetype(0) << 1 << 0 << QStringList{"u"} << QStringList{"nf 1+0"};
    QTest::newRow("fresh up from c tries c - 2 first")
        << "aaaa"
        << "a" << 0 << true << qsizetype(0) << 3 << 0 << QStringList{"u", "u", "u"}
        << QStringList{"1+1", "0+1", "nf 0+1"};
    QTest::newRow("match after two line breaks counts them as two characters")
        << "x\ny\nfind"
        << "find" << 0 << true << qsizetype(0) << 0 << 0 << QStringList{"d"} << QStringList{"6+4"};
    QTest::newRow("line separators count as two characters too")
        << QStringLiteral("x\u2028y\u2028find") << "FIND" << 0 << true << qsizetype(0) << 0 << 0 << QStringList{"d"}
        << QStringList{"6+4"};
    QTest::newRow("up over line breaks") << "find\r\n\r\nx"
                                         << "find" << 0 << true << qsizetype(0) << 9 << 0 << QStringList{"u"}
                                         << QStringList{"0+4"};
    QTest::newRow("sharp s before the match keeps positions")
        << QStringLiteral("straße Ende") << "ende" << 0 << true << qsizetype(0) << 0 << 0 << QStringList{"d"}
        << QStringList{"7+4"};
    QTest::newRow("sharp s in the pattern matches only itself")
        << QStringLiteral("STRASSE Straße") << QStringLiteral("STRAßE") << 0 << true << qsizetype(0) << 0 << 0
        << QStringList{"d", "d"} << QStringList{"8+6", "nf 8+6"};

    // Positions past 32767 are kept as they are.
    const QString longText = QString(40000, QLatin1Char('x')) + QStringLiteral(" needle needle");
    QTest::newRow("beyond 32767") << longText << "needle" << 0 << true << qsizetype(0) << 0 << 0
                                  << QStringList{"d", "d", "d", "u"}
                                  << QStringList{"40001+6", "40008+6", "nf 40008+6", "40001+6"};
}

void tst_search::findNextMatch()
{
    QFETCH(QString, text);
    QFETCH(QString, find);
    QFETCH(int, matchCase);
    QFETCH(bool, fresh);
    QFETCH(qsizetype, last);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);

    FrameFixture f;
    RichTextControl *c = f.active()->Text1;
    c->setText(text);
    c->setSelStart(selStart);
    c->setSelLength(selLength);
    setState(find, matchCase, fresh, last);

    ScriptedAnswerer answers;
    // Counts searches, not steps: moving the caret has no entry in the expected list.
    int outcome = 0;
    for (const QString &step : steps) {
        if (step.startsWith(QLatin1Char('m'))) {
            c->setSelStart(step.mid(1).toInt());
            c->setSelLength(0);
            continue;
        }
        SearchDirection = step == QLatin1String("d") ? 1 : 0;
        const bool notFound = expected.value(outcome).startsWith(QLatin1String("nf "));
        // An answer is queued only where the message is due, and the count below fails if it comes
        // at any other time.
        if (notFound)
            answers.queueButton(platform::MsgAnswer::Ok);
        // The recorded questions add up over the steps, so this step's share is the difference.
        const qsizetype asked = answers.questions().size();
        FindNextMatch(*f.frame);
        QCOMPARE(answers.questions().size() - asked, qsizetype(notFound ? 1 : 0));
        if (notFound) {
            const platform::ModalQuestion q = answers.lastQuestion();
            QCOMPARE(q.kind, platform::ModalQuestion::Message);
            QCOMPARE(q.text, QStringLiteral("Cannot find \"") + find + QLatin1Char('"'));
            QCOMPARE(q.title, QStringLiteral("Quillane"));
            QCOMPARE(q.style, 0);
        }
        QString got = selection(c);
        if (notFound)
            got.prepend(QLatin1String("nf "));
        QCOMPARE(got, expected.value(outcome));
        // Holds after a miss as well. It is how the next search can tell whether the caret has
        // been moved.
        QCOMPARE(LastSearchStart, c->SelStart());
        QVERIFY(!FreshSearch);
        ++outcome;
    }
    // Catches a row that lists more results than its steps have searches.
    QCOMPARE(outcome, expected.size());
}

void tst_search::agreesWithThePlainLoop()
{
    FrameFixture f;
    RichTextControl *c = f.active()->Text1;
    ScriptedAnswerer answers;
    QRandomGenerator rng(20261218);
    // Letters in both cases, the sharp s and its capital, paragraph and line breaks.
    const QList<QString> pieces{"a", "A", "b", "B", "ab", "AB", QStringLiteral("ß"), QStringLiteral("ẞ"), "ss", "SS",
        " ", "\r\n", "\n", QStringLiteral("\u2028"), QStringLiteral("é"), QStringLiteral("É")};
    const QList<QString> patternPieces{"a", "A", "b", "B", QStringLiteral("ß"), QStringLiteral("ẞ"), "s", "S", " ",
        QStringLiteral("é"), QStringLiteral("É")};
    auto randomText = [&](int maxPieces) {
        QString t;
        const int n = int(rng.bounded(maxPieces + 1));
        for (int i = 0; i < n; ++i)
            t += pieces[rng.bounded(int(pieces.size()))];
        return t;
    };

    int found = 0, notFound = 0;
    for (int round = 0; round < 4000; ++round) {
        // Now and then a new document, sometimes an edit in place (the search must see it).
        const quint32 change = rng.bounded(10);
        if (round == 0 || change < 3) {
            c->setText(randomText(30));
        } else if (change < 5) {
            c->setSelStart(rng.bounded(int(c->TextLength()) + 1));
            c->setSelLength(0);
            c->setSelText(randomText(3));
        }
        const QString text = c->Text();

        QString pattern;
        if (!text.isEmpty() && rng.bounded(2)) {
            const int from = int(rng.bounded(int(text.size())));
            pattern = text.mid(from, 1 + rng.bounded(6));
            pattern.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        }
        while (pattern.isEmpty())
            for (int i = 0, n = 1 + int(rng.bounded(4)); i < n; ++i)
                pattern += patternPieces[rng.bounded(int(patternPieces.size()))];

        // The caret where the user left it or where the last search left it.
        if (rng.bounded(3) != 0) {
            c->setSelStart(rng.bounded(int(text.size()) + 1));
            c->setSelLength(rng.bounded(3));
        }
        const qsizetype selStart = c->SelStart();
        const qsizetype selLength = c->SelLength();
        const qsizetype last = rng.bounded(3) == 0 ? qsizetype(rng.bounded(int(text.size()) + 1)) : LastSearchStart;
        const bool fresh = rng.bounded(4) == 0;
        const int matchCase = int(rng.bounded(2));
        const int direction = int(rng.bounded(2));
        setState(pattern, matchCase, fresh, last);
        SearchDirection = qint16(direction);

        const qsizetype want = referenceSearch(text, pattern, matchCase != 0, direction, selStart, last, fresh);
        answers.queueButton(platform::MsgAnswer::Ok);
        FindNextMatch(*f.frame);
        const bool reported = answers.pending() == 0;
        answers.clear();

        const QString context =
            QStringLiteral("round %1: text \"%2\" find \"%3\" case %4 dir %5 sel %6 last %7 fresh %8")
                .arg(round)
                .arg(QString(text).replace("\r\n", "|"), pattern)
                .arg(matchCase)
                .arg(direction)
                .arg(selStart)
                .arg(last)
                .arg(fresh);
        if (want == 0) {
            ++notFound;
            QVERIFY2(reported, qPrintable(context));
            QVERIFY2(c->SelStart() == selStart && c->SelLength() == selLength, qPrintable(context));
        } else {
            ++found;
            QVERIFY2(!reported, qPrintable(context));
            QVERIFY2(c->SelStart() == want - 1, qPrintable(context + QStringLiteral(" got %1").arg(c->SelStart())));
            QVERIFY2(c->SelLength() == pattern.size(), qPrintable(context));
            QCOMPARE(c->SelText().size(), pattern.size());
        }
        QCOMPARE(LastSearchStart, c->SelStart());
    }
    // Both outcomes came up often enough to mean something.
    QVERIFY(found > 1000);
    QVERIFY(notFound > 500);
}

void tst_search::noDocumentWindowDoesNothing()
{
    FrameFixture f;
    // With every window closed the search does nothing and asks nothing.
    f.active()->close();
    FrameFixture::settle();
    QVERIFY(!f.active());
    // A text is set and the search is fresh, so the missing window is the only thing that can stop
    // it.
    setState(QStringLiteral("x"), 0, true, 0);
    FindNextMatch(*f.frame);
    // No answerer is set up in this test, so a question would show up in the fixture's own.
    QVERIFY(f.unexpectedQuestions.questions().isEmpty());
}

void tst_search::browserWindowSearchesThePage_data()
{
    QTest::addColumn<QString>("find");
    QTest::addColumn<int>("matchCase");
    QTest::addColumn<int>("direction");
    QTest::addColumn<bool>("found");
    QTest::newRow("down") << "beta" << 0 << 1 << true;
    // The page has a single beta, so both directions have to arrive at the same word.
    QTest::newRow("up") << "beta" << 0 << 0 << true;
    QTest::newRow("case off") << "BETA" << 0 << 1 << true;
    QTest::newRow("case on") << "BETA" << 1 << 1 << false;
    QTest::newRow("missing") << "gamma" << 0 << 1 << false;
}

void tst_search::browserWindowSearchesThePage()
{
    QFETCH(QString, find);
    QFETCH(int, matchCase);
    QFETCH(int, direction);
    QFETCH(bool, found);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("page.html"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("<html><body><p>alpha beta alpha</p></body></html>");
    out.close();

    FrameFixture f;
    frmNotePad *w = f.active();
    // The role decides where the search goes: with this one it is the page in HTML1 and not the
    // text control.
    w->setRole(WindowRole::Browser);
    // The spy has to exist before the request, or a quick load could finish unseen and the wait
    // would run out.
    QSignalSpy layout(w->HTML1, &HtmlViewer::LayoutComplete);
    w->HTML1->RequestDoc(QStringLiteral("file://") + file);
    QVERIFY(layout.wait(20000));
    QSignalSpy finished(w->HTML1->page(), &QWebEnginePage::findTextFinished);

    ScriptedAnswerer answers;
    if (!found)
        answers.queueButton(platform::MsgAnswer::Ok);
    setState(find, matchCase, true, 0);
    SearchDirection = qint16(direction);
    FindNextMatch(*f.frame);
    // The page is searched asynchronously, so FindNextMatch() returns before the result is known.
    QVERIFY(finished.wait(10000));
    // The message follows from the same result and may come after the spy has seen it, so the
    // count is retried.
    QTRY_COMPARE(answers.questions().size(), qsizetype(found ? 0 : 1));
    if (!found)
        QCOMPARE(answers.lastQuestion().text, QStringLiteral("Cannot find \"") + find + QLatin1Char('"'));
    // The signal's first argument carries the result, so the page's own count is checked as well
    // as the message.
    const auto result = finished.takeFirst().at(0).value<QWebEngineFindTextResult>();
    QCOMPARE(result.numberOfMatches() > 0, found);
}

void tst_search::textFetchedOncePerChange()
{
    FrameFixture f;
    RichTextControl *c = f.active()->Text1;
    search::ControlTextCache cache;
    c->setText(QStringLiteral("one two"));
    QCOMPARE(cache.text(c), QStringLiteral("one two"));
    QCOMPARE(cache.text(c), QStringLiteral("one two"));
    QCOMPARE(cache.piecesRead(), qsizetype(1));
    // Moving the selection changes nothing; typing does.
    c->setSelStart(3);
    QCOMPARE(cache.text(c), QStringLiteral("one two"));
    QCOMPARE(cache.piecesRead(), qsizetype(1));
    c->setSelText(QStringLiteral("\n"));
    QCOMPARE(cache.size(c), qsizetype(9));
    QCOMPARE(cache.reader(c)(2, 6), QStringLiteral("e\r\n "));
    QCOMPARE(cache.text(c), QStringLiteral("one\r\n two"));
    QCOMPARE(cache.piecesRead(), qsizetype(2));
    // Another control is another text.
    RichTextControl other;
    other.setText(QStringLiteral("else"));
    QCOMPARE(cache.text(&other), QStringLiteral("else"));
    QCOMPARE(cache.text(c), QStringLiteral("one\r\n two"));
}

void tst_search::preparedRoomKeepsTheText()
{
    // A text big enough for the room to be made ready on a thread. Pieces read before the
    // room is asked to be made ready keep their characters, and a search right after it
    // waits for the room.
    QString text;
    const QString line = QStringLiteral("Lorem ipsum dolor sit amet %1\r\n");
    for (int i = 0; text.size() < (qsizetype(1) << 23) + 5000; ++i)
        text += line.arg(i);
    RichTextControl c;
    c.setText(text);
    search::ControlTextCache cache;
    const QString needle = search::upperCaseKeepingPositions(line.arg(123456).trimmed());
    const qsizetype want = text.indexOf(line.arg(123456)) + 1;
    QCOMPARE(search::findMatchInWindows(cache.reader(&c), cache.size(&c), needle, false, 0, true), want);
    cache.prepare(&c);
    QVERIFY(cache.text(&c) == text);
    // Another control's text has fresh room, made ready before the search.
    RichTextControl other;
    other.setText(QLatin1Char('x') + text);
    cache.prepare(&other);
    QCOMPARE(search::findMatchInWindows(cache.reader(&other), cache.size(&other), needle, false, 0, true), want + 1);
    QVERIFY(cache.text(&other) == QLatin1Char('x') + text);
    // After an edit the same room is used again; preparing it again writes nothing into it.
    c.setSelStart(0);
    c.setSelText(QStringLiteral("x"));
    cache.prepare(&c);
    QCOMPARE(search::findMatchInWindows(cache.reader(&c), cache.size(&c), needle, false, 0, true), want + 1);
    cache.prepare(&c);
    QVERIFY(cache.text(&c) == QLatin1Char('x') + text);
}

void tst_search::windowedSearchAgreesWithWholeText_data()
{
    // Occurrences on and around the edges of the windows the search reads (2^20 characters),
    // found from bases on either side, in both directions and cases.
    QTest::addColumn<qsizetype>("at"); // where the occurrence is put
    QTest::addColumn<qsizetype>("base");
    QTest::addColumn<bool>("down");
    QTest::addColumn<bool>("matchCase");
    constexpr qsizetype W = qsizetype(1) << 20;
    for (qsizetype at : {qsizetype(5), W - 3, W, W + 1, 2 * W - 6, 2 * W + 40}) {
        for (qsizetype base : {qsizetype(0), W - 2, W + 1, 2 * W + 100}) {
            for (bool down : {true, false}) {
                for (bool matchCase : {true, false}) {
                    QTest::addRow("at %lld base %lld %s case %d", qlonglong(at), qlonglong(base), down ? "down" : "up",
                        int(matchCase))
                        << at << base << down << matchCase;
                }
            }
        }
    }
}

void tst_search::windowedSearchAgreesWithWholeText()
{
    QFETCH(qsizetype, at);
    QFETCH(qsizetype, base);
    QFETCH(bool, down);
    QFETCH(bool, matchCase);
    // Lines of mixed-case letters with CR LF breaks; a second, differently cased occurrence
    // further on and a third in the last window, and a pair of surrogates (a letter with an upper case outside the basic
    // plane) cut by a window's edge.
    if (!m_windowed)
        m_windowed = std::make_unique<RichTextControl>();
    RichTextControl &control = *m_windowed;
    QString &text = m_windowedText;
    if (m_placed != at) {
        QString line;
        for (int i = 0; i < 98; ++i)
            line += QChar(char16_t(i % 3 == 0 ? u'A' + i % 26 : u'a' + i % 26));
        line += QLatin1String("\r\n");
        text.clear();
        while (text.size() < 2 * (qsizetype(1) << 20) + 300)
            text += line;
        text.replace(at, 6, QStringLiteral("NeeDle"));
        text.replace(at + 150, 6, QStringLiteral("needle"));
        // One more in the last window, so that windows searched at once both hold one.
        text.replace(2 * (qsizetype(1) << 20) + 210, 6, QStringLiteral("nEEdle"));
        text.replace((qsizetype(1) << 20) * 2 - 1, 2, QStringLiteral("\U00010428"));
        control.setText(text);
        QCOMPARE(control.TextLength(), text.size());
        m_placed = at;
    }
    for (const QString &find : {QStringLiteral("NeeDle"), QStringLiteral("\U00010400"), QStringLiteral("\r\nbcD")}) {
        const QString pattern = matchCase ? find : search::upperCaseKeepingPositions(find);
        const QString hay = matchCase ? text : search::upperCaseKeepingPositions(text);
        const qsizetype want = search::findMatch(hay, pattern, base, down);
        QCOMPARE(
            search::findMatchInWindows(search::stringReader(text), text.size(), pattern, matchCase, base, down), want);
        QCOMPARE(search::findMatchInWindows(
                     search::controlTextReader(&control), control.TextLength(), pattern, matchCase, base, down),
            want);
        // Through the kept pieces: the first search reads some of them, the second reads
        // the rest or reuses them.
        search::ControlTextCache cache;
        for (int press = 0; press < 2; ++press)
            QCOMPARE(search::findMatchInWindows(
                         cache.reader(&control), cache.size(&control), pattern, matchCase, base, down),
                want);
    }
}

void tst_search::manyShortParagraphsSearchedInTurns()
{
    // Such a text is searched near base at once; further on from the event loop, nearest
    // first, with the same result as a search of the whole text.
    RichTextControl c;
    fillManyShortParagraphs(c);
    const QString text = c.Text();
    search::ControlTextCache sizes;
    QCOMPARE(sizes.size(&c), text.size());
    const qsizetype pieces = sizes.pieceCount();
    QVERIFY(pieces > 4);
    struct Case {
        QString find;
        qsizetype base;
        bool down;
        bool matchCase;
        bool near;
    };
    const QList<Case> cases{{QStringLiteral("Cell needle"), 0, true, true, false},
        {QStringLiteral("NEEDLE"), 0, true, false, false}, {QStringLiteral("needle"), text.size(), false, true, false},
        {QStringLiteral("\r\nCell"), 0, true, false, false},
        {QStringLiteral("\U00010400 NEEDLE"), text.size(), false, false, false},
        {QStringLiteral("ones\r\nlast"), 5, true, true, false}, {QStringLiteral("nowhere"), 0, true, true, false},
        {QStringLiteral("NOWHERE"), text.size(), false, false, false},
        {QStringLiteral("paragraph 30 "), 0, true, false, true},
        {QStringLiteral("Paragraph 44990 "), text.size(), false, true, true}};
    for (const Case &k : cases) {
        search::ControlTextCache cache;
        const QString pattern = k.matchCase ? k.find : search::upperCaseKeepingPositions(k.find);
        const QString hay = k.matchCase ? text : search::upperCaseKeepingPositions(text);
        const qsizetype want = search::findMatch(hay, pattern, k.base, k.down);
        QList<qsizetype> results;
        const qsizetype now =
            cache.find(&c, pattern, k.matchCase, k.base, k.down, [&](qsizetype found) { results << found; });
        if (k.near) {
            QCOMPARE(now, want);
        } else {
            QCOMPARE(now, qsizetype(-1));
            QTRY_COMPARE(results.size(), qsizetype(1));
            QCOMPARE(results.first(), want);
        }
        QTest::qWait(20);
        QCOMPARE(results.size(), qsizetype(k.near ? 0 : 1));
        // Only the pieces up to the match: the table's cell lies in the first third.
        if (k.find == QLatin1String("Cell needle"))
            QVERIFY(cache.piecesRead() < pieces);
        QVERIFY(cache.text(&c) == text);
    }

    // An edit, or another search, before the end: the search ends unheard; the other one
    // is answered.
    search::ControlTextCache cache;
    QList<qsizetype> first, second;
    QCOMPARE(
        cache.find(&c, QStringLiteral("ones\r\nlast"), true, 0, true, [&](qsizetype f) { first << f; }), qsizetype(-1));
    QCOMPARE(
        cache.find(&c, QStringLiteral("Cell needle"), true, 0, true, [&](qsizetype f) { second << f; }), qsizetype(-1));
    QTRY_COMPARE(second.size(), qsizetype(1));
    QCOMPARE(second.first(), text.indexOf(QStringLiteral("Cell needle")) + 1);
    QTextCursor(c.document()).insertText(QStringLiteral("x")); // the text is read again
    QCOMPARE(
        cache.find(&c, QStringLiteral("ones\r\nlast"), true, 0, true, [&](qsizetype f) { first << f; }), qsizetype(-1));
    QTextCursor(c.document()).insertText(QStringLiteral("new "));
    QTest::qWait(300);
    QVERIFY(first.isEmpty());
    QCOMPARE(second.size(), qsizetype(1));
}

void tst_search::findAnswersWhileItSearches()
{
    // The press selects the match once the search has ended, the window answering
    // meanwhile; "Cannot find" comes then too. An edit before the end leaves the selection
    // and says nothing.
    FrameFixture f;
    RichTextControl *c = f.active()->Text1;
    fillManyShortParagraphs(*c);
    const QString text = c->Text();
    ScriptedAnswerer answers;
    SearchDirection = 1;
    c->setSelStart(0);
    setState(QStringLiteral("cell NEEDLE"), 0, true, 0);
    FindNextMatch(*f.frame);
    QCOMPARE(c->SelLength(), qsizetype(0));
    QTRY_COMPARE(c->SelLength(), qsizetype(11));
    QCOMPARE(c->SelStart(), text.indexOf(QStringLiteral("Cell needle")));
    QCOMPARE(LastSearchStart, c->SelStart());
    QVERIFY(!FreshSearch);

    answers.queueButton(platform::MsgAnswer::Ok);
    setState(QStringLiteral("nowhere"), 1, true, 0);
    c->setSelStart(0);
    c->setSelText(QStringLiteral("x")); // the text is read again
    c->setSelStart(5);
    FindNextMatch(*f.frame);
    QCOMPARE(answers.questions().size(), qsizetype(0));
    QTRY_COMPARE(answers.questions().size(), qsizetype(1));
    QCOMPARE(answers.lastQuestion().text, QStringLiteral("Cannot find \"nowhere\""));
    QCOMPARE(c->SelStart(), qsizetype(5));

    setState(QStringLiteral("ones\r\nlast"), 1, true, 0);
    c->setSelStart(0);
    c->setSelText(QStringLiteral("x"));
    c->setSelStart(0);
    FindNextMatch(*f.frame);
    c->setSelText(QStringLiteral("typed "));
    QTest::qWait(300);
    QCOMPARE(c->SelStart(), qsizetype(6));
    QCOMPARE(c->SelLength(), qsizetype(0));
    QCOMPARE(answers.questions().size(), qsizetype(1));
}

void tst_search::readAheadKeepsTheTextBetweenEvents()
{
    RichTextControl c;
    fillManyShortParagraphs(c);
    search::ControlTextCache cache;
    QCOMPARE(cache.size(&c), c.TextLength());
    const qsizetype pieces = cache.pieceCount();
    QVERIFY(pieces > 2);
    // Read from the event loop, not at once; afterwards a search reads nothing more.
    cache.prepare(&c, c.TextLength() / 2, false);
    QCOMPARE(cache.piecesRead(), qsizetype(0));
    QTRY_COMPARE(cache.piecesRead(), pieces);
    QVERIFY(cache.text(&c) == c.Text());
    QCOMPARE(cache.piecesRead(), pieces);

    // An edit before the reading ahead has read anything stops it; the next search reads
    // the text as it now is.
    QCoreApplication::processEvents();
    cache.prepare(&c, 0, true);
    QTextCursor(c.document()).insertText(QStringLiteral("new "));
    QTest::qWait(100);
    QCOMPARE(cache.piecesRead(), pieces);
    QVERIFY(cache.text(&c) == c.Text());
    QVERIFY(cache.text(&c).startsWith(QStringLiteral("new Paragraph 0")));

    // A closed window's reading ahead ends with it.
    auto other = std::make_unique<RichTextControl>();
    fillManyShortParagraphs(*other);
    cache.prepare(other.get(), 0, true);
    other.reset();
    QTest::qWait(50);
    QCOMPARE(cache.size(&c), c.TextLength());
}

QTEST_MAIN(tst_search)
#include "tst_search.moc"
