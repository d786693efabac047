// The spelling dictionaries: Debian's Hunspell dictionaries read for real, the user's word
// list in a data folder of the test's own.
#include "components/SpellChecker.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

SpellChecker *ready(const QString &code)
{
    SpellChecker *c = SpellChecker::forDictionary(code);
    if (c->state() == SpellChecker::State::Loading)
        QSignalSpy(c, &SpellChecker::stateChanged).wait(10000);
    return c;
}

QStringList wordTexts(const QString &text)
{
    QStringList out;
    for (const SpellChecker::Word &w : SpellChecker::wordsOf(text))
        out << text.mid(w.start, w.length);
    return out;
}

} // namespace

class tst_spellchecker : public QObject {
    Q_OBJECT

    QTemporaryDir m_data;

private slots:
    void initTestCase() { qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path())); }

    void cleanup()
    {
        SpellChecker::discardAll();
        SpellChecker::setDictionaryFolders({QStringLiteral("/usr/share/hunspell")});
        QFile::remove(SpellChecker::personalWordListPath(QStringLiteral("en_US")));
    }

    // Which parts of a text are words to check.
    void wordsOfText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("plain words, punctuation off") << "Teh cat, sat." << QStringList{"Teh", "cat", "sat"};
        QTest::newRow("apostrophes inside a word")
            << "don't l'homme l’été 'quoted'" << QStringList{"don't", "l'homme", "l’été", "quoted"};
        QTest::newRow("digits and capitals are not checked") << "R2D2 NASA 3rd abc1 Ok" << QStringList{"Ok"};
        QTest::newRow("single letters are not checked") << "a b I x" << QStringList{};
        QTest::newRow("addresses") << "see http://exmaple.org/pth or www.exmaple.com or me@exmaple.com now"
                                   << QStringList{"see", "or", "or", "now"};
        QTest::newRow("file names and paths")
            << "open notes.txt in /usr/shre or C:\\Dcuments\\x, done." << QStringList{"open", "in", "or", "done"};
        QTest::newRow("a sentence end is no file name") << "end. Next" << QStringList{"end", "Next"};
        QTest::newRow("hyphens part words") << "well-knwon" << QStringList{"well", "knwon"};
        QTest::newRow("longer than any word: data, not words") << QString(QStringLiteral("teh ")
            + QString(101, QLatin1Char('x')) + QStringLiteral(" ") + QString(100, QLatin1Char('y')))
                                                               << QStringList{"teh", QString(100, QLatin1Char('y'))};
    }

    void wordsOfText()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        QCOMPARE(wordTexts(text), words);
    }

    // The same words in two real dictionaries: French spells them, English does not.
    void languagesDiffer_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("english");
        QTest::addColumn<bool>("french");
        QTest::newRow("maison") << "maison" << false << true;
        QTest::newRow("théâtre") << "théâtre" << false << true;
        QTest::newRow("l'homme") << "l'homme" << false << true;
        QTest::newRow("weather") << "weather" << true << false;
        QTest::newRow("teh") << "teh" << false << false;
    }

    void languagesDiffer()
    {
        QFETCH(QString, word);
        QFETCH(bool, english);
        QFETCH(bool, french);
        SpellChecker *en = ready(QStringLiteral("en_US"));
        SpellChecker *fr = ready(QStringLiteral("fr_FR"));
        QCOMPARE(en->state(), SpellChecker::State::Ready);
        QCOMPARE(fr->state(), SpellChecker::State::Ready);
        QCOMPARE(en->isCorrect(word), english);
        QCOMPARE(fr->isCorrect(word), french);
    }

    void suggestionsAreFewAndToThePoint()
    {
        SpellChecker *en = ready(QStringLiteral("en_US"));
        const QStringList s = en->suggestions(QStringLiteral("teh"));
        QVERIFY(!s.isEmpty() && s.size() <= 7);
        QVERIFY2(s.contains(QStringLiteral("the")), qPrintable(s.join(',')));
        QVERIFY(en->suggestions(QStringLiteral("recieve")).contains(QStringLiteral("receive")));
        QVERIFY(
            ready(QStringLiteral("de_DE"))->suggestions(QStringLiteral("Strase")).contains(QStringLiteral("Straße")));
    }

    void ignoreLastsTheRunOnly()
    {
        SpellChecker *en = ready(QStringLiteral("en_US"));
        QSignalSpy changed(en, &SpellChecker::wordsChanged);
        QVERIFY(!en->isCorrect(QStringLiteral("Zorbulate")));
        en->ignore(QStringLiteral("Zorbulate"));
        QCOMPARE(changed.count(), 1);
        QVERIFY(en->isCorrect(QStringLiteral("Zorbulate")));
        QVERIFY(!QFile::exists(SpellChecker::personalWordListPath(QStringLiteral("en_US"))));
        SpellChecker::discardAll(); // as the next run
        QVERIFY(!ready(QStringLiteral("en_US"))->isCorrect(QStringLiteral("Zorbulate")));
    }

    // An added word is in the word list on disk and counts as right after a restart, in
    // that language only; a second word keeps the first.
    void addedWordsSurviveARestart()
    {
        SpellChecker *en = ready(QStringLiteral("en_US"));
        QVERIFY(en->addToDictionary(QStringLiteral("Quillanese")));
        QVERIFY(en->isCorrect(QStringLiteral("Quillanese")));
        SpellChecker::discardAll();
        en = ready(QStringLiteral("en_US"));
        QVERIFY(en->isCorrect(QStringLiteral("Quillanese")));
        QVERIFY(!ready(QStringLiteral("fr_FR"))->isCorrect(QStringLiteral("Quillanese")));
        QVERIFY(en->addToDictionary(QStringLiteral("Vorpanish")));
        QFile list(SpellChecker::personalWordListPath(QStringLiteral("en_US")));
        QVERIFY(list.open(QIODevice::ReadOnly));
        QCOMPARE(list.readAll(), QByteArray("Quillanese\nVorpanish\n"));
        SpellChecker::discardAll();
        QVERIFY(ready(QStringLiteral("en_US"))->isCorrect(QStringLiteral("Vorpanish")));
    }

    // A word list that cannot be written: the word is still ignored for the run, and the
    // reason is told.
    void unwritableWordListIsToldAndTheWordIgnored()
    {
        SpellChecker *en = ready(QStringLiteral("en_US"));
        const QString path = SpellChecker::personalWordListPath(QStringLiteral("en_US"));
        QDir().mkpath(path); // a folder where the file should be
        QString error;
        QVERIFY(!en->addToDictionary(QStringLiteral("Blorptastic"), &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(en->isCorrect(QStringLiteral("Blorptastic")));
        QDir(path).removeRecursively();
    }

    void missingDictionaryChecksNothing()
    {
        QTemporaryDir empty;
        SpellChecker::setDictionaryFolders({empty.path()});
        SpellChecker *c = SpellChecker::forDictionary(QStringLiteral("it_IT"));
        QSignalSpy state(c, &SpellChecker::stateChanged);
        QVERIFY(state.wait(5000));
        QCOMPARE(c->state(), SpellChecker::State::Missing);
        QVERIFY(c->isCorrect(QStringLiteral("xqzzv")));
        QVERIFY(c->suggestions(QStringLiteral("xqzzv")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_spellchecker)
#include "tst_spellchecker.moc"
