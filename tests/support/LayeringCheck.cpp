#include "LayeringCheck.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <functional>

namespace layering {

const QList<QStringList> &layers()
{
    static const QList<QStringList> order{
        {QStringLiteral("platform")},
        {QStringLiteral("settings"), QStringLiteral("i18n"), QStringLiteral("components")},
        {QStringLiteral("document")},
        {QStringLiteral("search"), QStringLiteral("browser")},
        {QStringLiteral("app")},
    };
    return order;
}

namespace {

struct Include {
    QString file;   // relative to the source root
    QString target; // the included file, relative to the source root; may start with "../"
    int line;
    QString where() const { return QStringLiteral("%1:%2").arg(file).arg(line); }
};

struct Source {
    QString path; // relative to the source root
    QString text;
};

QList<Source> sources(const QString &root)
{
    QList<Source> out;
    const QDir dir(root);
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString full = it.next();
        QFile f(full);
        if (f.open(QIODevice::ReadOnly))
            out << Source{dir.relativeFilePath(full), QString::fromUtf8(f.readAll())};
    }
    std::sort(out.begin(), out.end(), [](const Source &a, const Source &b) { return a.path < b.path; });
    return out;
}

QString folderOf(const QString &path)
{
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

int lineAt(const QString &text, qsizetype offset)
{
    return int(QStringView(text).left(offset).count(QLatin1Char('\n'))) + 1;
}

// A quoted include is looked for beside the including file first, then from the source root
// (the one include folder the build sets), the way the compiler looks for it.
QString resolve(const QString &root, const QString &file, const QString &name)
{
    const QString besideFile = QDir::cleanPath(QFileInfo(file).path() + QLatin1Char('/') + name);
    if (QFileInfo::exists(root + QLatin1Char('/') + besideFile))
        return besideFile;
    const QString fromRoot = QDir::cleanPath(name);
    if (QFileInfo::exists(root + QLatin1Char('/') + fromRoot))
        return fromRoot;
    // Not found (a generated header, or one that is gone): where it names a folder it is taken
    // from the root, as the build's include folder would, and otherwise from beside the file.
    return name.contains(QLatin1Char('/')) && !name.startsWith(QLatin1String("./"))
            && !name.startsWith(QLatin1String("../"))
        ? fromRoot
        : besideFile;
}

QList<Include> includes(const QString &root)
{
    static const QRegularExpression re(
        QStringLiteral("^[ \\t]*#[ \\t]*include[ \\t]*\"([^\"]+)\""), QRegularExpression::MultilineOption);
    QList<Include> out;
    for (const Source &s : sources(root)) {
        const QString code = codeOf(s.text, false);
        for (auto it = re.globalMatch(code); it.hasNext();) {
            const auto m = it.next();
            out << Include{s.path, resolve(root, s.path, m.captured(1)), lineAt(code, m.capturedStart())};
        }
    }
    return out;
}

// Edges between two different folders, each with the first include that makes it.
QMap<QPair<QString, QString>, Include> folderEdges(const QString &root, QStringList *outside = nullptr)
{
    QMap<QPair<QString, QString>, Include> edges;
    for (const Include &inc : includes(root)) {
        if (inc.target.startsWith(QLatin1String("../"))) {
            if (outside)
                *outside << QStringLiteral("%1 includes %2, outside the source tree").arg(inc.where(), inc.target);
            continue;
        }
        const QString from = folderOf(inc.file), to = folderOf(inc.target);
        if (from.isEmpty() || to.isEmpty() || from == to)
            continue;
        if (!edges.contains({from, to}))
            edges.insert({from, to}, inc);
    }
    return edges;
}

} // namespace

QString codeOf(const QString &text, bool blankStrings)
{
    QString out = text;
    const qsizetype n = text.size();
    const auto blank = [&](qsizetype i) {
        if (out[i] != QLatin1Char('\n'))
            out[i] = QLatin1Char(' ');
    };
    const auto isIdent = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        const QChar next = i + 1 < n ? text[i + 1] : QChar();
        if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
            // A line comment runs to the line end, through a backslash-continued line break.
            while (i < n && text[i] != QLatin1Char('\n')) {
                if (text[i] == QLatin1Char('\\') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                    blank(i++);
                blank(i++);
            }
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            while (i < stop)
                blank(i++);
        } else if (c == QLatin1Char('"') && i > 0 && text[i - 1] == QLatin1Char('R')
            && (i < 2 || !isIdent(text[i - 2]) || QStringView(text).left(i).endsWith(QLatin1String("u8R"))
                || QStringView(text).left(i).endsWith(QLatin1String("uR"))
                || QStringView(text).left(i).endsWith(QLatin1String("UR"))
                || QStringView(text).left(i).endsWith(QLatin1String("LR")))) {
            // A raw string: R"delim( ... )delim", where nothing is an escape or a comment.
            const qsizetype open = text.indexOf(QLatin1Char('('), i + 1);
            if (open < 0)
                break;
            const QString close = QLatin1Char(')') + text.mid(i + 1, open - i - 1) + QLatin1Char('"');
            const qsizetype end = text.indexOf(close, open + 1);
            const qsizetype stop = end < 0 ? n : end + close.size() - 1;
            for (qsizetype k = open + 1; blankStrings && k < stop; ++k)
                blank(k);
            i = stop + 1;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // A quote right after a number's digits is a digit separator (1'000), not a literal.
            if (c == QLatin1Char('\'') && i > 0 && isIdent(text[i - 1])) {
                qsizetype start = i - 1;
                while (start > 0 && (isIdent(text[start - 1]) || text[start - 1] == QLatin1Char('\'')))
                    --start;
                if (text[start].isDigit()) {
                    ++i;
                    continue;
                }
            }
            ++i;
            while (i < n && text[i] != c && text[i] != QLatin1Char('\n')) {
                if (text[i] == QLatin1Char('\\') && i + 1 < n) {
                    if (blankStrings)
                        blank(i);
                    ++i;
                }
                if (blankStrings)
                    blank(i);
                ++i;
            }
            ++i;
        } else {
            ++i;
        }
    }
    return out;
}

QStringList layerFaults(const QString &srcRoot)
{
    QHash<QString, int> rank;
    for (int layer = 0; layer < layers().size(); ++layer)
        for (const QString &folder : layers()[layer])
            rank.insert(folder, layer);
    QStringList faults;
    const auto edges = folderEdges(srcRoot, &faults);
    for (auto it = edges.cbegin(); it != edges.cend(); ++it) {
        const auto &[from, to] = it.key();
        const QString where = QStringLiteral("%1 includes %2").arg(it->where(), it->target);
        if (!rank.contains(from) || !rank.contains(to))
            faults << QStringLiteral("%1: folder %2 is not in the layer order")
                          .arg(where, rank.contains(from) ? to : from);
        else if (rank[to] == rank[from])
            faults << QStringLiteral("%1: %2 and %3 share a layer and may not include each other").arg(where, from, to);
        else if (rank[to] > rank[from])
            faults << QStringLiteral("%1: %2 sits below %3").arg(where, from, to);
    }
    return faults;
}

QStringList cycleFaults(const QString &srcRoot)
{
    const auto edges = folderEdges(srcRoot);
    QMap<QString, QStringList> next;
    for (auto it = edges.cbegin(); it != edges.cend(); ++it)
        next[it.key().first] << it.key().second;

    // Every simple cycle once: it is found from its smallest folder, through larger ones only.
    QStringList faults;
    QStringList path;
    std::function<void(const QString &)> walk = [&](const QString &at) {
        for (const QString &to : next.value(at)) {
            if (to == path.first()) {
                QStringList steps;
                for (int k = 0; k < path.size(); ++k) {
                    const QString &a = path[k], &b = k + 1 < path.size() ? path[k + 1] : path.first();
                    steps << QStringLiteral("%1 -> %2 (%3)").arg(a, b, edges.value({a, b}).where());
                }
                faults << QStringLiteral("include cycle: ") + steps.join(QStringLiteral(", "));
            } else if (to > path.first() && !path.contains(to)) {
                path << to;
                walk(to);
                path.removeLast();
            }
        }
    };
    for (auto it = next.cbegin(); it != next.cend(); ++it) {
        path = {it.key()};
        walk(it.key());
    }
    return faults;
}

QStringList dialogFaults(const QString &srcRoot)
{
    static const QRegularExpression dialogs(
        QStringLiteral("\\b(QMessageBox|QFileDialog|QColorDialog|QFontDialog|QPrintDialog|QPageSetupDialog|QInputDialog"
                       "|QProgressDialog)\\b|(\\.|->)exec\\s*\\("));
    QStringList faults;
    for (const Source &s : sources(srcRoot)) {
        if (folderOf(s.path) == QLatin1String("platform") || s.path == QLatin1String("main.cpp"))
            continue;
        const QStringList code = codeOf(s.text, true).split(QLatin1Char('\n'));
        const QStringList text = s.text.split(QLatin1Char('\n'));
        for (int i = 0; i < code.size(); ++i)
            if (dialogs.match(code[i]).hasMatch())
                faults << QStringLiteral("%1:%2: %3").arg(s.path).arg(i + 1).arg(text.value(i).trimmed());
    }
    return faults;
}

} // namespace layering
