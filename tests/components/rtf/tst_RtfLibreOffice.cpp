// What a read and a save keep of a document's structure, as LibreOffice sees it: LibreOffice
// and pandoc write RTF from sources carried here, our reader reads it and our writer saves it,
// and LibreOffice's reading of our file (flat ODT) must have the headings, tables, borders,
// lists, page breaks and character formats of its reading of the original. Needs soffice
// (libreoffice-writer-nogui) and pandoc.
#include "ToolRun.h"
#include "components/rtf/Rtf.h"
#include "StructureSources.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QUrl>
#include <QXmlStreamReader>

#include <cmath>

namespace {

// A length of ODF ("0.5in", "1.27cm", "12pt") in twips, rounded; 0 when there is none.
int twips(const QString &length)
{
    static const QList<QPair<QString, double>> units{{QStringLiteral("in"), 1440.0},
        {QStringLiteral("cm"), 1440.0 / 2.54}, {QStringLiteral("mm"), 144.0 / 2.54}, {QStringLiteral("pt"), 20.0}};
    for (const auto &u : units) {
        if (length.endsWith(u.first))
            return int(std::lround(length.chopped(u.first.size()).toDouble() * u.second));
    }
    return 0;
}

struct Style {
    QString parent;
    QString displayName;
    QString listStyle;
    bool automatic = false;
    QHash<QString, QString> props; // qualified attribute names of all its property elements
};

// What LibreOffice read, grouped by construct, one line per thing a person would see.
struct Reading {
    QStringList headings;     // "h1 Heading 1: Top heading"
    QStringList tables;       // "row 2: [b:0.5pt solid #000000 | pad 144 ...] ..."
    QList<QList<int>> widths; // each row's cell widths in twips
    QStringList lists;        // "list 2 li1440 fi-360: inner item"
    QStringList paragraphs;   // "break before: After the break. sb240 li0 fi0", outside tables
    QStringList spaceAfter;   // "After the break. sa180", outside tables
    QStringList chars;        // "Top heading | b1 i0 18pt Liberation Serif normal"
    QStringList links;        // "link https://example.org/a: 7"
};

class OdtReader {
public:
    bool read(const QString &path, Reading *out)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        m_out = out;
        QXmlStreamReader xml(&f);
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            const QString name = xml.qualifiedName().toString();
            if (name == QLatin1String("style:font-face")) {
                m_fonts.insert(attr(xml, "style:name"), attr(xml, "svg:font-family").remove(QLatin1Char('\'')));
            } else if (name == QLatin1String("office:automatic-styles")) {
                m_automatic = true;
            } else if (name == QLatin1String("style:style") || name == QLatin1String("style:default-style")) {
                readStyle(xml);
            } else if (name == QLatin1String("text:list-style")) {
                readListStyle(xml);
            } else if (name == QLatin1String("office:text")) {
                readBody(xml);
            }
        }
        return !xml.hasError();
    }

private:
    static QString attr(const QXmlStreamReader &xml, const char *name)
    {
        for (const QXmlStreamAttribute &a : xml.attributes()) {
            if (a.qualifiedName() == QLatin1String(name))
                return a.value().toString();
        }
        return QString();
    }

    void readStyle(QXmlStreamReader &xml)
    {
        const bool isDefault = xml.name() == QLatin1String("default-style");
        const QString family = attr(xml, "style:family");
        Style s;
        s.parent = isDefault ? QString() : attr(xml, "style:parent-style-name");
        if (!isDefault && s.parent.isEmpty())
            s.parent = QStringLiteral("*default*");
        s.displayName = attr(xml, "style:display-name");
        if (s.displayName.isEmpty())
            s.displayName = attr(xml, "style:name");
        s.listStyle = attr(xml, "style:list-style-name");
        s.automatic = m_automatic;
        const QString key =
            family + QLatin1Char('/') + (isDefault ? QStringLiteral("*default*") : attr(xml, "style:name"));
        while (xml.readNextStartElement()) {
            readProps(xml, &s.props);
        }
        m_styles.insert(key, s);
    }

    static void readProps(QXmlStreamReader &xml, QHash<QString, QString> *props)
    {
        for (const QXmlStreamAttribute &a : xml.attributes())
            props->insert(a.qualifiedName().toString(), a.value().toString());
        while (xml.readNextStartElement())
            readProps(xml, props);
    }

    void readListStyle(QXmlStreamReader &xml)
    {
        const QString name = attr(xml, "style:name");
        while (xml.readNextStartElement()) {
            const int level = attr(xml, "text:level").toInt();
            QHash<QString, QString> props;
            readProps(xml, &props);
            m_listLevels.insert(name + QLatin1Char('/') + QString::number(level), props);
        }
    }

    // A property of a style or the first of its parents that has it.
    QString prop(const QString &family, QString name, const char *key) const
    {
        for (int depth = 0; depth < 20 && !name.isEmpty(); ++depth) {
            const auto it = m_styles.constFind(family + QLatin1Char('/') + name);
            if (it == m_styles.cend())
                break;
            const QString v = it->props.value(QLatin1String(key));
            if (!v.isEmpty())
                return v;
            name = it->parent;
        }
        return QString();
    }

    // The first style the user named (not one LibreOffice made for the paragraph itself).
    QString namedStyle(QString name) const
    {
        for (int depth = 0; depth < 20; ++depth) {
            const auto it = m_styles.constFind(QStringLiteral("paragraph/") + name);
            if (it == m_styles.cend())
                return QString();
            if (!it->automatic)
                return it->displayName;
            name = it->parent;
        }
        return QString();
    }

    QString border(const QString &cellStyle, const char *side) const
    {
        QString v = prop(QStringLiteral("table-cell"), cellStyle, side);
        if (v.isEmpty())
            v = prop(QStringLiteral("table-cell"), cellStyle, "fo:border");
        return v.isEmpty() ? QStringLiteral("none") : v;
    }

    int padding(const QString &cellStyle, const char *side) const
    {
        QString v = prop(QStringLiteral("table-cell"), cellStyle, side);
        if (v.isEmpty())
            v = prop(QStringLiteral("table-cell"), cellStyle, "fo:padding");
        return twips(v);
    }

    QString charFormat(const QString &paraStyle, const QString &spanStyle) const
    {
        const auto get = [&](const char *key) {
            const QString v = prop(QStringLiteral("text"), spanStyle, key);
            return v.isEmpty() ? prop(QStringLiteral("paragraph"), paraStyle, key) : v;
        };
        const QString font = get("style:font-name");
        QString position = get("style:text-position").section(QLatin1Char(' '), 0, 0);
        if (position.startsWith(QLatin1Char('-')))
            position = QStringLiteral("sub");
        else if (position.isEmpty() || position == QLatin1String("0%"))
            position = QStringLiteral("normal");
        else if (!position.startsWith(QLatin1String("s")))
            position = QStringLiteral("super");
        return QStringLiteral("b%1 i%2 %3 %4 %5")
            .arg(get("fo:font-weight") == QLatin1String("bold") ? 1 : 0)
            .arg(get("fo:font-style") == QLatin1String("italic") ? 1 : 0)
            .arg(get("fo:font-size"), m_fonts.value(font, font), position);
    }

    struct Run {
        QString text;
        QString format;
    };

    // A paragraph's text and its runs, each with its formats; links as they go.
    void readText(
        QXmlStreamReader &xml, const QString &paraStyle, const QString &spanStyle, QList<Run> *runs, QString *link)
    {
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isEndElement())
                return;
            if (xml.isCharacters()) {
                const QString format = charFormat(paraStyle, spanStyle);
                const QString text = xml.text().toString();
                if (link)
                    *link += text;
                if (!runs->isEmpty() && runs->last().format == format)
                    runs->last().text += text;
                else
                    runs->append({text, format});
            } else if (xml.isStartElement()) {
                const QString name = xml.qualifiedName().toString();
                if (name == QLatin1String("text:s") || name == QLatin1String("text:tab")
                    || name == QLatin1String("text:line-break")) {
                    const QString space = name == QLatin1String("text:s") ? QStringLiteral(" ") : QStringLiteral("\t");
                    if (link)
                        *link += space;
                    if (!runs->isEmpty())
                        runs->last().text += space;
                    xml.skipCurrentElement();
                } else if (name == QLatin1String("text:a")) {
                    const QString href = attr(xml, "xlink:href");
                    QString text;
                    readText(xml, paraStyle, spanStyle, runs, &text);
                    m_out->links << QStringLiteral("link %1: %2").arg(href, text);
                    if (link)
                        *link += text;
                } else if (name == QLatin1String("text:span")) {
                    readText(xml, paraStyle, attr(xml, "text:style-name"), runs, link);
                } else if (name == QLatin1String("text:note") || name == QLatin1String("office:annotation")) {
                    xml.skipCurrentElement();
                } else {
                    readText(xml, paraStyle, spanStyle, runs, link);
                }
            }
        }
    }

    void readParagraph(QXmlStreamReader &xml, int listLevel, const QString &listStyle, bool inTable)
    {
        const bool heading = xml.name() == QLatin1String("h");
        const QString style = attr(xml, "text:style-name");
        const QString level = attr(xml, "text:outline-level");
        QList<Run> runs;
        readText(xml, style, QString(), &runs, nullptr);
        QString text;
        for (const Run &r : runs)
            text += r.text;
        text = text.simplified();
        if (text.isEmpty())
            return;
        for (const Run &r : runs) {
            if (!r.text.trimmed().isEmpty())
                m_out->chars << r.text.simplified() + QStringLiteral(" | ") + r.format;
        }
        if (heading)
            m_out->headings << QStringLiteral("h%1 %2: %3").arg(level, namedStyle(style), text);
        const QString para = QStringLiteral("paragraph");
        // Indents as shown: the paragraph's own, else its list level's.
        QString li = prop(para, style, "fo:margin-left");
        QString fi = prop(para, style, "fo:text-indent");
        if (listLevel > 0) {
            const QString own = prop(para, style, "style:list-style-name");
            const QHash<QString, QString> level =
                m_listLevels.value((own.isEmpty() ? listStyle : own) + QLatin1Char('/') + QString::number(listLevel));
            if (li.isEmpty())
                li = level.value(QStringLiteral("fo:margin-left"));
            if (fi.isEmpty())
                fi = level.value(QStringLiteral("fo:text-indent"));
        }
        const bool breakBefore = prop(para, style, "fo:break-before") == QLatin1String("page") || m_breakPending;
        m_breakPending = prop(para, style, "fo:break-after") == QLatin1String("page");
        if (!inTable) {
            m_out->paragraphs << QStringLiteral("%1%2 sb%3 li%4 fi%5")
                                     .arg(breakBefore ? QStringLiteral("break before: ") : QString(), text)
                                     .arg(twips(prop(para, style, "fo:margin-top")))
                                     .arg(twips(li))
                                     .arg(twips(fi));
            m_out->spaceAfter << QStringLiteral("%1 sa%2").arg(text).arg(twips(prop(para, style, "fo:margin-bottom")));
        }
        if (listLevel > 0 && !heading)
            m_out->lists
                << QStringLiteral("list %1 li%2 fi%3: %4").arg(listLevel).arg(twips(li)).arg(twips(fi)).arg(text);
    }

    void readTable(QXmlStreamReader &xml)
    {
        QList<int> columns;
        int row = 0;
        while (xml.readNextStartElement()) {
            const QString name = xml.qualifiedName().toString();
            if (name == QLatin1String("table:table-column")) {
                const int width =
                    twips(prop(QStringLiteral("table-column"), attr(xml, "table:style-name"), "style:column-width"));
                const int repeated = qMax(1, attr(xml, "table:number-columns-repeated").toInt());
                for (int i = 0; i < repeated; ++i)
                    columns << width;
                xml.skipCurrentElement();
            } else if (name == QLatin1String("table:table-row")) {
                ++row;
                QStringList cells;
                QList<int> widths;
                int column = 0;
                while (xml.readNextStartElement()) {
                    if (xml.qualifiedName() != QLatin1String("table:table-cell")) {
                        xml.skipCurrentElement();
                        continue;
                    }
                    const QString style = attr(xml, "table:style-name");
                    const int span = qMax(1, attr(xml, "table:number-columns-spanned").toInt());
                    int width = 0;
                    for (int i = column; i < column + span; ++i)
                        width += columns.value(i);
                    column += span;
                    widths << width;
                    cells << QStringLiteral("t:%1 b:%2 l:%3 r:%4 pad %5 %6 %7 %8")
                                 .arg(border(style, "fo:border-top"), border(style, "fo:border-bottom"),
                                     border(style, "fo:border-left"), border(style, "fo:border-right"))
                                 .arg(padding(style, "fo:padding-top"))
                                 .arg(padding(style, "fo:padding-bottom"))
                                 .arg(padding(style, "fo:padding-left"))
                                 .arg(padding(style, "fo:padding-right"));
                    readContainer(xml, 0, QString(), true);
                }
                m_out->tables << QStringLiteral("row %1: %2 cells [%3]")
                                     .arg(row)
                                     .arg(cells.size())
                                     .arg(cells.join(QLatin1String("] [")));
                m_out->widths << widths;
            } else {
                readContainer(xml, 0, QString(), true); // header rows, row groups
            }
        }
        m_out->tables << QStringLiteral("end of table");
    }

    // The children of a body, list item or cell.
    void readContainer(QXmlStreamReader &xml, int listLevel, const QString &listStyle, bool inTable)
    {
        while (xml.readNextStartElement()) {
            const QString name = xml.qualifiedName().toString();
            if (name == QLatin1String("text:p") || name == QLatin1String("text:h")) {
                readParagraph(xml, listLevel, listStyle, inTable);
            } else if (name == QLatin1String("table:table")) {
                readTable(xml);
            } else if (name == QLatin1String("text:list")) {
                const QString style = attr(xml, "text:style-name");
                readContainer(xml, listLevel + 1, style.isEmpty() ? listStyle : style, inTable);
            } else if (name == QLatin1String("text:list-item") || name == QLatin1String("text:list-header")
                || name == QLatin1String("text:section")) {
                readContainer(xml, listLevel, listStyle, inTable);
            } else {
                xml.skipCurrentElement();
            }
        }
    }

    void readBody(QXmlStreamReader &xml) { readContainer(xml, 0, QString(), false); }

    Reading *m_out = nullptr;
    bool m_automatic = false;
    bool m_breakPending = false;
    QHash<QString, QString> m_fonts;
    QHash<QString, Style> m_styles;
    QHash<QString, QHash<QString, QString>> m_listLevels;
};

Reading readOdt(const QString &path)
{
    Reading r;
    OdtReader reader;
    if (!reader.read(path, &r))
        r.headings << QStringLiteral("(cannot read %1)").arg(path);
    return r;
}

} // namespace

class tst_RtfLibreOffice : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void headings_data() { sources(); }
    void headings();
    void tables_data() { sources(); }
    void tables();
    void lists_data() { sources(); }
    void lists();
    void paragraphs_data();
    void paragraphs();
    void characterFormats_data() { sources(); }
    void characterFormats();
    void links_data() { sources(); }
    void links();

private:
    void sources();
    bool run(const QString &program, const QStringList &args);
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    QHash<QString, Reading> m_original; // LibreOffice's reading of the file of each source
    QHash<QString, Reading> m_ours;     // its reading of our save of that file
};

bool tst_RtfLibreOffice::run(const QString &program, const QStringList &args)
{
    return runTool(program, args, path(QStringLiteral("home")));
}

void tst_RtfLibreOffice::initTestCase()
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    const QString pandoc = QStandardPaths::findExecutable(QStringLiteral("pandoc"));
    QVERIFY2(!soffice.isEmpty(), "soffice not found: install libreoffice-writer-nogui (scripts/deps.sh test)");
    QVERIFY2(!pandoc.isEmpty(), "pandoc not found: install pandoc (scripts/deps.sh test)");
    QVERIFY(m_dir.isValid());
    if (qEnvironmentVariableIsSet("QUILLANE_KEEP_TEST_FILES")) {
        m_dir.setAutoRemove(false);
        qInfo() << "files kept in" << m_dir.path();
    }
    for (const char *sub : {"home", "rtf", "odt"})
        QVERIFY(QDir(m_dir.path()).mkpath(QLatin1String(sub)));
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile f(path(name));
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    QVERIFY(write(QStringLiteral("structure.fodt"), StructureOdt));
    QVERIFY(write(QStringLiteral("structure.md"), StructureMarkdown));

    // LibreOffice starts slowly: two runs, each converting all its files, with a profile of
    // the test's own.
    const QStringList office{
        QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(path(QStringLiteral("profile"))).toString(),
        QStringLiteral("--headless"), QStringLiteral("--norestore")};
    QVERIFY(run(pandoc,
        {QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("markdown"), QStringLiteral("-t"),
            QStringLiteral("rtf"), path(QStringLiteral("structure.md")), QStringLiteral("-o"),
            path(QStringLiteral("rtf/pandoc.rtf"))}));
    QVERIFY(run(soffice,
        office
            + QStringList{QStringLiteral("--convert-to"), QStringLiteral("rtf"), QStringLiteral("--outdir"),
                path(QStringLiteral("rtf")), path(QStringLiteral("structure.fodt"))}));
    QStringList files;
    for (const QString &source : {QStringLiteral("structure"), QStringLiteral("pandoc")}) {
        QFile in(path(QStringLiteral("rtf/%1.rtf").arg(source)));
        QVERIFY(in.open(QIODevice::ReadOnly));
        QTextDocument doc;
        const rtf::ReadResult r = rtf::readRtf(in.readAll(), &doc);
        QVERIFY2(r.isRtf && !r.damaged, qPrintable(r.message));
        QFile out(path(QStringLiteral("rtf/ours-%1.rtf").arg(source)));
        QVERIFY(out.open(QIODevice::WriteOnly));
        QVERIFY(rtf::writeRtf(&doc, &out));
        files << in.fileName() << out.fileName();
    }
    QVERIFY(run(soffice,
        office
            + QStringList{QStringLiteral("--convert-to"), QStringLiteral("fodt"), QStringLiteral("--outdir"),
                path(QStringLiteral("odt"))}
            + files));
    for (const QString &source : {QStringLiteral("structure"), QStringLiteral("pandoc")}) {
        m_original.insert(source, readOdt(path(QStringLiteral("odt/%1.fodt").arg(source))));
        m_ours.insert(source, readOdt(path(QStringLiteral("odt/ours-%1.fodt").arg(source))));
    }
}

void tst_RtfLibreOffice::sources()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("written by LibreOffice") << QStringLiteral("structure");
    QTest::newRow("written by pandoc") << QStringLiteral("pandoc");
}

void tst_RtfLibreOffice::headings()
{
    QFETCH(QString, source);
    const Reading &original = m_original[source];
    // The source's headings are there to be kept, with their level.
    QVERIFY2(original.headings.size() == 2 && original.headings[0].startsWith(QLatin1String("h1 "))
            && original.headings[1].startsWith(QLatin1String("h2 ")),
        qPrintable(original.headings.join(QLatin1Char('\n'))));
    QCOMPARE(m_ours[source].headings, original.headings);
}

void tst_RtfLibreOffice::tables()
{
    QFETCH(QString, source);
    const Reading &original = m_original[source];
    const Reading &ours = m_ours[source];
    if (source == QLatin1String("structure")) {
        QCOMPARE(original.tables.size(), 3);
        QVERIFY2(original.tables[0].contains(QLatin1String("2 cells [t:none b:0.5pt solid #000000 l:none r:none")),
            qPrintable(original.tables[0]));
        QVERIFY2(original.tables[1].contains(QLatin1String("1 cells [t:1pt dashed #ff0000")),
            qPrintable(original.tables[1]));
    }
    QCOMPARE(ours.tables, original.tables);
    QCOMPARE(ours.widths.size(), original.widths.size());
    for (int row = 0; row < original.widths.size(); ++row) {
        QCOMPARE(ours.widths[row].size(), original.widths[row].size());
        for (int cell = 0; cell < original.widths[row].size(); ++cell) {
            const int theirs = original.widths[row][cell];
            QVERIFY2(qAbs(ours.widths[row][cell] - theirs) <= theirs / 100,
                qPrintable(QStringLiteral("row %1 cell %2: %3 twips, not %4")
                               .arg(row + 1)
                               .arg(cell + 1)
                               .arg(ours.widths[row][cell])
                               .arg(theirs)));
        }
    }
}

void tst_RtfLibreOffice::lists()
{
    QFETCH(QString, source);
    const Reading &original = m_original[source];
    if (source == QLatin1String("structure")) {
        QCOMPARE(original.lists,
            (QStringList{QStringLiteral("list 1 li720 fi-360: outer item"),
                QStringLiteral("list 2 li1440 fi-360: inner item"),
                QStringLiteral("list 1 li2520 fi0: own indent item")}));
    }
    QCOMPARE(m_ours[source].lists, original.lists);
}

void tst_RtfLibreOffice::paragraphs_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("spaceAfter");
    // pandoc ends a list's last item with a second \sa before its \par; LibreOffice takes the
    // first, this reader (as word processors do) the value in force at the \par.
    QTest::newRow("written by LibreOffice") << QStringLiteral("structure") << true;
    QTest::newRow("written by pandoc") << QStringLiteral("pandoc") << false;
}

void tst_RtfLibreOffice::paragraphs()
{
    QFETCH(QString, source);
    QFETCH(bool, spaceAfter);
    const Reading &original = m_original[source];
    if (source == QLatin1String("structure"))
        QVERIFY(original.paragraphs.contains(QStringLiteral("break before: After the break. sb240 li0 fi0")));
    QCOMPARE(m_ours[source].paragraphs, original.paragraphs);
    if (spaceAfter)
        QCOMPARE(m_ours[source].spaceAfter, original.spaceAfter);
}

void tst_RtfLibreOffice::characterFormats()
{
    QFETCH(QString, source);
    const Reading &original = m_original[source];
    const QString chars = original.chars.join(QLatin1Char('\n'));
    QVERIFY2(chars.contains(QLatin1String("\n2 | b0 i0 12pt")) && chars.contains(QLatin1String("super\n")),
        qPrintable(chars));
    QVERIFY2(chars.contains(QLatin1String(" sub\n")), qPrintable(chars));
    if (source == QLatin1String("structure"))
        QVERIFY2(chars.contains(QLatin1String("Mono line | b0 i0 10pt Liberation Mono normal")), qPrintable(chars));
    QCOMPARE(m_ours[source].chars, original.chars);
}

void tst_RtfLibreOffice::links()
{
    QFETCH(QString, source);
    const Reading &original = m_original[source];
    QCOMPARE(original.links,
        QStringList{source == QLatin1String("pandoc") ? QStringLiteral("link https://example.org/p: the page")
                                                      : QStringLiteral("link https://example.org/a: 7")});
    QCOMPARE(m_ours[source].links, original.links);
}

QTEST_MAIN(tst_RtfLibreOffice)
#include "tst_RtfLibreOffice.moc"
