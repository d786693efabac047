#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class Hunspell;

// The spelling dictionary of one language (a Hunspell dictionary as Debian installs it, plus
// the user's own word list), shared by every text checked in that language during the run.
//
// The dictionary is read on a worker thread: until it is ready (or when it is missing) every
// word counts as spelt right, so nothing waits for it. Words the user ignores count as
// right for the rest of the run; words added to the dictionary are kept in a word list per
// language under the user's data folder and count as right in every later run.
class SpellChecker : public QObject {
    Q_OBJECT

public:
    enum class State { Loading, Ready, Missing };

    // The checker of a dictionary ("en_US", "fr_FR"), made and loaded on first use; it lives
    // as long as the application.
    static SpellChecker *forDictionary(const QString &code);
    // The dictionary for a window language (0 English ... 4 Italian): English follows the
    // system's locale (en_GB for British and other Commonwealth locales, else en_US).
    static QString dictionaryForLanguage(int language);
    // Folders searched for <code>.aff and <code>.dic, in order; /usr/share/hunspell first.
    static QStringList dictionaryFolders();
    static void setDictionaryFolders(const QStringList &folders);
    // The file holding the user's words of a dictionary.
    static QString personalWordListPath(const QString &code);
    // Forgets every checker (the next forDictionary() reads the files again), as a new run
    // would. For tests.
    static void discardAll();

    // A word worth checking: not a single letter, no digits, not all capitals.
    static bool isCheckable(QStringView word);
    // The words of a paragraph's text worth checking, as (start, length) pairs. Addresses
    // (with "://", "www." or "@") and file names (with a slash, a backslash, or a dot
    // inside) are skipped whole; a word keeps an apostrophe between letters.
    struct Word {
        qsizetype start;
        qsizetype length;
    };
    static QList<Word> wordsOf(QStringView text);

    QString code() const { return m_code; }
    State state() const { return m_state; }
    // The language's name in English ("French"), for status texts.
    static QString languageName(const QString &code);

    // False only for a word the ready dictionary does not know and the user neither ignored
    // nor added.
    bool isCorrect(const QString &word);
    // Up to max replacements the dictionary offers for the word.
    QStringList suggestions(const QString &word, int max = 7);
    // The word counts as right until the program ends.
    void ignore(const QString &word);
    // The word counts as right from now on, in this and every later run. False (and the word
    // only ignored) when the word list could not be written; *error then says why.
    bool addToDictionary(const QString &word, QString *error = nullptr);

signals:
    // The dictionary became ready or turned out missing.
    void stateChanged();
    // A word was ignored or added: texts checked before may hold marks no longer due.
    void wordsChanged();

private:
    explicit SpellChecker(const QString &code, QObject *parent);
    ~SpellChecker() override;
    void startLoading();
    void loaded(Hunspell *hunspell, const QStringList &personal);
    std::string encode(const QString &word) const;

    QString m_code;
    State m_state = State::Loading;
    std::unique_ptr<Hunspell> m_hunspell;
    QSet<QString> m_ignored;
    QStringList m_personal;
    // Words already looked up, with the answer: most words of a text come again and again.
    QHash<QString, bool> m_known;
};
