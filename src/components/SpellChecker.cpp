#include "components/SpellChecker.h"

#include "platform/SafeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QStandardPaths>
#include <QThreadPool>

#include <hunspell.hxx>

#include <map>

namespace {

QStringList &folders()
{
    static QStringList list{QStringLiteral("/usr/share/hunspell")};
    return list;
}

std::map<QString, SpellChecker *> &checkers()
{
    static std::map<QString, SpellChecker *> map;
    return map;
}

constexpr qsizetype MaxKnownWords = 200000;
constexpr qsizetype PersonalListLimit = 16 << 20;

bool isApostrophe(QChar c) { return c == QLatin1Char('\'') || c == QChar(0x2019); }

bool isWordChar(QChar c) { return c.isLetterOrNumber() || c.category() == QChar::Mark_NonSpacing; }

// A run without spaces that is an address or a file name rather than words.
bool isAddressOrFileName(QStringView run)
{
    if (run.contains(u"://") || run.contains(u'@') || run.contains(u'/') || run.contains(u'\\')
        || run.startsWith(u"www.", Qt::CaseInsensitive))
        return true;
    // A dot with a letter or digit right after it, inside the run: "notes.txt", "example.org".
    for (qsizetype i = 1; i + 1 < run.size(); ++i)
        if (run.at(i) == u'.' && run.at(i - 1).isLetterOrNumber() && run.at(i + 1).isLetterOrNumber())
            return true;
    return false;
}

} // namespace

SpellChecker::SpellChecker(const QString &code, QObject *parent) : QObject(parent), m_code(code) { }

SpellChecker::~SpellChecker() = default;

SpellChecker *SpellChecker::forDictionary(const QString &code)
{
    auto &map = checkers();
    auto it = map.find(code);
    if (it != map.end())
        return it->second;
    auto *checker = new SpellChecker(code, QCoreApplication::instance());
    map[code] = checker;
    checker->startLoading();
    return checker;
}

void SpellChecker::discardAll()
{
    auto &map = checkers();
    for (auto &entry : map)
        entry.second->deleteLater();
    map.clear();
}

QString SpellChecker::dictionaryForLanguage(int language)
{
    switch (language) {
    case 1: return QStringLiteral("fr_FR");
    case 2: return QStringLiteral("es_ES");
    case 3: return QStringLiteral("de_DE");
    case 4: return QStringLiteral("it_IT");
    default: break;
    }
    const QLocale system = QLocale::system();
    if (system.language() == QLocale::English && system.territory() != QLocale::UnitedStates
        && system.territory() != QLocale::AnyTerritory && system.territory() != QLocale::Canada
        && system.territory() != QLocale::Philippines)
        return QStringLiteral("en_GB");
    return QStringLiteral("en_US");
}

QString SpellChecker::languageName(const QString &code) { return QLocale::languageToString(QLocale(code).language()); }

QStringList SpellChecker::dictionaryFolders() { return folders(); }

void SpellChecker::setDictionaryFolders(const QStringList &list) { folders() = list; }

QString SpellChecker::personalWordListPath(const QString &code)
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/dictionaries/") + code
        + QStringLiteral(".txt");
}

void SpellChecker::startLoading()
{
    QString aff, dic;
    for (const QString &folder : folders()) {
        const QString base = folder + QLatin1Char('/') + m_code;
        if (QFileInfo(base + QStringLiteral(".aff")).isFile() && QFileInfo(base + QStringLiteral(".dic")).isFile()) {
            aff = base + QStringLiteral(".aff");
            dic = base + QStringLiteral(".dic");
            break;
        }
    }
    if (aff.isEmpty()) {
        // Told later, as a load would be: the caller connects first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_state = State::Missing;
                emit stateChanged();
            },
            Qt::QueuedConnection);
        return;
    }
    const QString personalPath = personalWordListPath(m_code);
    QPointer<SpellChecker> self(this);
    QThreadPool::globalInstance()->start([self, aff, dic, personalPath] {
        auto *hunspell = new Hunspell(QFile::encodeName(aff).constData(), QFile::encodeName(dic).constData());
        QStringList personal;
        const platform::FileContents words = platform::readRegularFile(personalPath, PersonalListLimit);
        if (words.ok()) {
            const QStringList lines = QString::fromUtf8(words.bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            for (const QString &line : lines)
                if (!line.trimmed().isEmpty())
                    personal.append(line.trimmed());
        }
        // The checker may be gone by now (a test discarded it); then so goes the dictionary.
        if (!QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, hunspell, personal] {
                    if (self)
                        self->loaded(hunspell, personal);
                    else
                        delete hunspell;
                },
                Qt::QueuedConnection))
            delete hunspell;
    });
}

void SpellChecker::loaded(Hunspell *hunspell, const QStringList &personal)
{
    m_hunspell.reset(hunspell);
    const std::string encoding = m_hunspell->get_dict_encoding();
    if (encoding != "UTF-8" && encoding != "utf-8") {
        // Every Debian dictionary we use is UTF-8; another one is not read wrongly.
        m_hunspell.reset();
        m_state = State::Missing;
        emit stateChanged();
        return;
    }
    m_personal = personal;
    for (const QString &word : personal)
        m_hunspell->add(encode(word));
    m_known.clear();
    m_state = State::Ready;
    emit stateChanged();
}

std::string SpellChecker::encode(const QString &word) const { return word.toStdString(); }

bool SpellChecker::isCheckable(QStringView word)
{
    // Longer than any word of a language (and than the dictionaries can check): code, a
    // hash or encoded data, which would be all underlined.
    constexpr qsizetype LongestWord = 100;
    if (word.size() < 2 || word.size() > LongestWord)
        return false;
    bool lower = false;
    for (QChar c : word) {
        if (c.isDigit())
            return false;
        if (c.isLower())
            lower = true;
    }
    return lower;
}

QList<SpellChecker::Word> SpellChecker::wordsOf(QStringView text)
{
    QList<Word> out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        // One run of characters between spaces.
        while (i < n && text.at(i).isSpace())
            ++i;
        const qsizetype runStart = i;
        while (i < n && !text.at(i).isSpace())
            ++i;
        const QStringView run = text.sliced(runStart, i - runStart);
        if (run.isEmpty() || isAddressOrFileName(run))
            continue;
        qsizetype j = 0;
        while (j < run.size()) {
            while (j < run.size() && !isWordChar(run.at(j)))
                ++j;
            const qsizetype start = j;
            while (j < run.size()
                && (isWordChar(run.at(j))
                    || (isApostrophe(run.at(j)) && j + 1 < run.size() && run.at(j + 1).isLetter() && j > start)))
                ++j;
            if (j > start) {
                const QStringView word = run.sliced(start, j - start);
                if (isCheckable(word))
                    out.append(Word{runStart + start, j - start});
            }
        }
    }
    return out;
}

bool SpellChecker::isCorrect(const QString &word)
{
    if (m_state != State::Ready)
        return true;
    auto it = m_known.constFind(word);
    if (it != m_known.constEnd())
        return *it;
    bool right = m_ignored.contains(word) || m_hunspell->spell(encode(word));
    if (!right && word.contains(QChar(0x2019))) {
        // A typographic apostrophe, where the dictionary spells the plain one.
        QString plain = word;
        plain.replace(QChar(0x2019), QLatin1Char('\''));
        right = m_hunspell->spell(encode(plain));
    }
    if (m_known.size() > MaxKnownWords)
        m_known.clear();
    m_known.insert(word, right);
    return right;
}

QStringList SpellChecker::suggestions(const QString &word, int max)
{
    QStringList out;
    if (m_state != State::Ready)
        return out;
    for (const std::string &s : m_hunspell->suggest(encode(word))) {
        if (out.size() >= max)
            break;
        const QString suggestion = QString::fromStdString(s);
        if (!out.contains(suggestion))
            out.append(suggestion);
    }
    return out;
}

void SpellChecker::ignore(const QString &word)
{
    m_ignored.insert(word);
    m_known.insert(word, true);
    emit wordsChanged();
}

bool SpellChecker::addToDictionary(const QString &word, QString *error)
{
    const QString clean = word.trimmed();
    if (clean.isEmpty())
        return false;
    const QString path = personalWordListPath(m_code);
    // The list as it is on disk now (another window, or a load still under way, may know
    // fewer words than it holds), with the new word.
    QStringList words = m_personal;
    const platform::FileContents onDisk = platform::readRegularFile(path, PersonalListLimit);
    if (onDisk.ok())
        for (const QString &line : QString::fromUtf8(onDisk.bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (!line.trimmed().isEmpty() && !words.contains(line.trimmed()))
                words.append(line.trimmed());
    if (!words.contains(clean))
        words.append(clean);
    QDir().mkpath(QFileInfo(path).absolutePath());
    const platform::FileStatus status =
        platform::writeFileSafely(path, (words.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    if (status.failed()) {
        if (error)
            *error = status.text;
        ignore(clean);
        return false;
    }
    m_personal = words;
    if (m_hunspell)
        m_hunspell->add(encode(clean));
    m_known.insert(clean, true);
    emit wordsChanged();
    return true;
}
