// The RTF codec against files of real programs: LibreOffice and pandoc write RTF from small
// sources carried here, LibreOffice's own text conversion says what the text is, and both
// programs read back what our writer wrote. Needs soffice (libreoffice-writer-nogui) and
// pandoc; without them the test fails.
#include "ToolRun.h"
#include "components/rtf/Rtf.h"
#include "RtfTestFormats.h"
#include "TextProbe.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

namespace {

using probe::blockOf;
using probe::formatOf;

// formatOf() and blockOf() take the first occurrence of a word, so a word the tests look for, such
// as "small" or "Right", must not appear earlier in the text. The charset line makes LibreOffice
// read the bytes as UTF-8.
const char MixedHtml[] = R"(<html><head><meta charset="utf-8"></head><body>
<p>English <b>bold</b> <i>italic</i> <u>under</u> <s>strike</s> and <b><i>both</i></b>.</p>
<p>Français : déjà vu, garçon, œuvre. Deutsch : Größe, Übermaß, Äpfel.</p>
<p align="center">Centred Ελληνικά: καλημέρα</p>
<p align="right">Right Русский: Привет, мир</p>
<p>CJK 日本語のテキスト 中文 한국어 and an emoji 😀 here</p>
<p><font face="DejaVu Sans" style="font-size:18pt" color="#ff0000">BigRed</font> <font face="DejaVu Serif" style="font-size:10.5pt" color="#0000ff">small</font> <font style="font-size:8pt">tiny</font></p>
<ul><li>apple</li><li>pear<ul><li>nested</li></ul></li><li>plum</li></ul>
<ol><li>first</li><li>second</li></ol>
<table border="1"><tr><td>cell one</td><td>cell two</td></tr><tr><td>cell three</td><td></td></tr></table>
<p>line one<br>line two</p>
</body></html>
)";

// Each inline form here gives pandocFormats() something to find. The raw string ends at the first
// closing bracket followed by a double quote, so the text must not hold that pair.
const char MixedMarkdown[] = R"(# Heading one

English **bold** *italic* ~~struck~~ `code` [under]{.underline}

See [the project page](https://example.org/quillane?x=1) for more.

Français déjà vu œuvre, Deutsch Größe Übermaß, Ελληνικά, Русский, 日本語, 😀

- apple
- pear

1. first
2. second

| a | b |
|---|---|
| c | d |
)";

// What our writer is checked with: formats, alignments, bullets, scripts.
void buildOurs(QTextDocument *doc)
{
    QTextCursor c(doc);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    c.setBlockFormat(centred);
    c.insertText(QStringLiteral("Plain "), fmt("DejaVu Sans", 12));
    c.insertText(QStringLiteral("bold"), fmt("DejaVu Sans", 12, true));
    c.insertText(QStringLiteral(" "), fmt("DejaVu Sans", 12));
    c.insertText(QStringLiteral("italic"), fmt("DejaVu Serif", 10.5, false, true));
    c.insertText(QStringLiteral(" "), fmt("DejaVu Sans", 12));
    c.insertText(QStringLiteral("under"), fmt("DejaVu Sans", 20, false, false, true));
    c.insertText(QStringLiteral(" "), fmt("DejaVu Sans", 12));
    c.insertText(QStringLiteral("strike"), fmt("DejaVu Sans", 12, false, false, false, true));
    c.insertText(QStringLiteral(" "), fmt("DejaVu Sans", 12));
    c.insertText(QStringLiteral("red"), fmt("DejaVu Sans", 12, false, false, false, false, QColor(255, 0, 0)));
    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    c.insertBlock(right);
    c.insertText(QString::fromUtf16(u"Français déjà œuvre € Größe Ελληνικά Русский 日本語 😀"),
        fmt("DejaVu Serif", 14, false, false, false, false, QColor(0, 0, 255)));
    QTextBlockFormat left;
    left.setAlignment(Qt::AlignLeft);
    c.insertBlock(left);
    c.insertText(QString::fromUtf16(u"tab\there, line\u2028break {braces} back\\slash"), fmt("DejaVu Sans", 12));
    c.insertBlock(left);
    c.insertText(QStringLiteral("apple"), fmt("DejaVu Sans", 12));
    QTextListFormat lf;
    lf.setStyle(QTextListFormat::ListDisc);
    lf.setIndent(1);
    QTextList *list = c.createList(lf);
    c.insertBlock(left);
    c.insertText(QStringLiteral("pear"), fmt("DejaVu Sans", 12, true));
    list->add(c.block());
    c.insertBlock(left);
    if (QTextList *l = c.block().textList())
        l->remove(c.block());
    c.insertText(QStringLiteral("end"), fmt("DejaVu Sans", 12));
}

// Lines of text as people compare them: no list marks, white space collapsed, no trailing
// empty lines.
QStringList normalised(QString text, bool dropEmpty = false)
{
    // A byte order mark is not white space, so simplified() would leave it and the first line
    // would differ.
    text.remove(QChar(0xFEFF));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // A line break inside a paragraph counts as a line of its own, as in a text file.
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    QStringList out;
    for (QString line : text.split(QLatin1Char('\n'))) {
        // Comes before the marks are cut, since it turns the tab behind a mark into the blank the
        // pattern below asks for.
        line = line.simplified();
        static const QString bullets = QString::fromUtf16(u"\u2022\u00B7\u25E6\u25AA\u25A0\uF0B7");
        // Only one leading bullet goes: "• apple" becomes "apple", while a bullet that had got
        // into the text twice would still show.
        if (!line.isEmpty() && bullets.contains(line.at(0)))
            line = line.mid(1).trimmed();
        // Matches a number, one letter or a Roman numeral, then a full stop or bracket and a
        // blank: "1. first" becomes "first", but "1.5 cm" stays. Numbers are thus not compared
        // here; ourLongListReadByLibreOffice() looks at them.
        static const QRegularExpression number(QStringLiteral("^([0-9]+|[a-zA-Z]|[ivxlcdmIVXLCDM]+)[.)] "));
        line.remove(number);
        if (!dropEmpty || !line.isEmpty())
            out << line;
    }
    // Empty lines at the end depend on how a program closes its file and are dropped in either
    // mode.
    while (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

// A file that cannot be opened gives an empty string; textMatchesLibreOffice() catches that by
// asking for more than five lines.
QString readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

struct Loaded {
    QTextDocument doc;
    rtf::ReadResult result;
};

// False when the file cannot be opened, is not RTF or is reported as damaged, so the callers have
// one check for the three.
bool load(const QString &path, QTextDocument *doc)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const rtf::ReadResult r = rtf::readRtf(f.readAll(), doc);
    return r.isRtf && !r.damaged;
}

// Formats of each character and its paragraph, for comparing two documents. LibreOffice
// keeps separate fonts and sizes for East Asian text and writes them with \dbch, which this
// reader does not take apart; westernOnly leaves those characters out.
QStringList formatsOf(const QTextDocument &doc, bool westernOnly = false)
{
    QStringList out;
    const QString text = doc.toRawText();
    for (int pos = 0; pos < text.size(); ++pos) {
        // Blanks are left out because programs differ in which run a blank between two words
        // belongs to.
        if (text.at(pos) == QChar::ParagraphSeparator || text.at(pos).isSpace())
            continue;
        // Latin, Greek and Cyrillic lie below U+2E80 and are compared; the Japanese text and both
        // halves of the emoji are not.
        if (westernOnly && (text.at(pos).unicode() >= 0x2E80 || text.at(pos).isSurrogate()))
            continue;
        // The character leads each line, so a failed comparison shows where the two documents
        // part.
        out << QString(text.at(pos)) + QLatin1Char(' ') + describe(doc, pos);
    }
    return out;
}

} // namespace

class tst_RtfInterop : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void textMatchesLibreOffice_data();
    void textMatchesLibreOffice();
    void libreOfficeFormats();
    void pandocFormats();
    void ourFileReadByLibreOffice();
    void ourFileReadByPandoc();
    void ourLongListReadByLibreOffice();

private:
    bool run(const QString &program, const QStringList &args);
    bool soffice(const QStringList &args);
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    // Full paths found in initTestCase(), which stops the run when either program is missing.
    QString m_soffice;
    QString m_pandoc;
    // Built in memory by buildOurs(). It is the source of ours.rtf and also what LibreOffice's
    // copy of that file is compared with.
    QTextDocument m_ours;
};

bool tst_RtfInterop::run(const QString &program, const QStringList &args)
{
    return runTool(program, args, path(QStringLiteral("home")));
}

bool tst_RtfInterop::soffice(const QStringList &args)
{
    const QString profile = QUrl::fromLocalFile(path(QStringLiteral("profile"))).toString();
    return run(m_soffice,
        QStringList{QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
            QStringLiteral("--norestore")}
            + args);
}

void tst_RtfInterop::initTestCase()
{
    m_soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    m_pandoc = QStandardPaths::findExecutable(QStringLiteral("pandoc"));
    QVERIFY2(!m_soffice.isEmpty(), "soffice not found: install libreoffice-writer-nogui (scripts/deps.sh test)");
    QVERIFY2(!m_pandoc.isEmpty(), "pandoc not found: install pandoc (scripts/deps.sh test)");
    QVERIFY(m_dir.isValid());
    if (qEnvironmentVariableIsSet("QUILLANE_KEEP_TEST_FILES")) {
        m_dir.setAutoRemove(false);
        qInfo() << "files kept in" << m_dir.path();
    }
    QDir d(m_dir.path());
    for (const char *sub : {"home", "lo", "back", "txt"})
        QVERIFY(d.mkpath(QLatin1String(sub)));

    auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile f(path(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), bytes.size());
    };
    write(QStringLiteral("mixed.html"), MixedHtml);
    write(QStringLiteral("mixed.md"), MixedMarkdown);
    buildOurs(&m_ours);
    write(QStringLiteral("ours.rtf"), rtf::writeRtf(&m_ours));
    // A numbered list longer than one of the pieces the reader keeps lists in, as we write it.
    QByteArray items = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\*\\listtable{\\list{\\listlevel\\levelnfc0}\\listid4}}"
                       "{\\*\\listoverridetable{\\listoverride\\listid4\\ls1}}";
    for (int i = 1; i <= 3000; ++i)
        items += "\\pard\\ls1 item " + QByteArray::number(i) + ";\\par\n";
    QTextDocument longList;
    QVERIFY(!rtf::readRtf(items + "}", &longList).damaged);
    write(QStringLiteral("longlist.rtf"), rtf::writeRtf(&longList));

    // Few program starts: each costs a second or more.
    QVERIFY(run(m_pandoc,
        {QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("markdown"), QStringLiteral("-t"),
            QStringLiteral("rtf"), path(QStringLiteral("mixed.md")), QStringLiteral("-o"),
            path(QStringLiteral("pandoc.rtf"))}));
    QVERIFY(
        soffice({QStringLiteral("--infilter=HTML (StarWriter)"), QStringLiteral("--convert-to"), QStringLiteral("rtf"),
            QStringLiteral("--outdir"), path(QStringLiteral("lo")), path(QStringLiteral("mixed.html"))}));
    QVERIFY(soffice({QStringLiteral("--convert-to"), QStringLiteral("rtf"), QStringLiteral("--outdir"),
        path(QStringLiteral("back")), path(QStringLiteral("ours.rtf"))}));
    QVERIFY(soffice({QStringLiteral("--convert-to"), QStringLiteral("txt:Text (encoded):UTF8"),
        QStringLiteral("--outdir"), path(QStringLiteral("txt")), path(QStringLiteral("lo/mixed.rtf")),
        path(QStringLiteral("pandoc.rtf")), path(QStringLiteral("ours.rtf")), path(QStringLiteral("longlist.rtf"))}));
}

void tst_RtfInterop::textMatchesLibreOffice_data()
{
    QTest::addColumn<QString>("rtfFile");
    QTest::addColumn<QString>("txtFile");
    QTest::addColumn<bool>("dropEmpty");
    QTest::newRow("written by LibreOffice") << "lo/mixed.rtf"
                                            << "txt/mixed.txt" << false;
    // pandoc ends each table cell's text with \par before \cell; LibreOffice makes that an
    // empty paragraph in every cell, this reader one paragraph per cell.
    QTest::newRow("written by pandoc") << "pandoc.rtf"
                                       << "txt/pandoc.txt" << true;
    QTest::newRow("written by us") << "ours.rtf"
                                   << "txt/ours.txt" << false;
}

void tst_RtfInterop::textMatchesLibreOffice()
{
    QFETCH(QString, rtfFile);
    QFETCH(QString, txtFile);
    QFETCH(bool, dropEmpty);
    QTextDocument doc;
    QVERIFY(load(path(rtfFile), &doc));
    const QStringList expected = normalised(readFile(path(txtFile)), dropEmpty);
    // Guards against a missing or nearly empty text file, which would say nothing about the
    // reader.
    QVERIFY(expected.size() > 5);
    // Both sides go through the same clean-up, so what is left to differ is the text and its
    // division into lines.
    QCOMPARE(normalised(rtf::documentText(&doc), dropEmpty), expected);
}

void tst_RtfInterop::libreOfficeFormats()
{
    QTextDocument doc;
    QVERIFY(load(path(QStringLiteral("lo/mixed.rtf")), &doc));
    QVERIFY(formatOf(doc, QStringLiteral("bold")).fontWeight() >= QFont::Bold);
    QVERIFY(formatOf(doc, QStringLiteral("English")).fontWeight() < QFont::Bold);
    QVERIFY(formatOf(doc, QStringLiteral("italic")).fontItalic());
    QVERIFY(formatOf(doc, QStringLiteral("under")).fontUnderline());
    QVERIFY(formatOf(doc, QStringLiteral("strike")).fontStrikeOut());
    const QTextCharFormat both = formatOf(doc, QStringLiteral("both"));
    QVERIFY(both.fontItalic() && both.fontWeight() >= QFont::Bold);

    const QTextCharFormat big = formatOf(doc, QStringLiteral("BigRed"));
    QCOMPARE(big.fontFamilies().toStringList().value(0), QStringLiteral("DejaVu Sans"));
    QCOMPARE(big.fontPointSize(), 18.0);
    QCOMPARE(big.foreground().color(), QColor(255, 0, 0));
    const QTextCharFormat small = formatOf(doc, QStringLiteral("small"));
    QCOMPARE(small.fontFamilies().toStringList().value(0), QStringLiteral("DejaVu Serif"));
    QCOMPARE(small.fontPointSize(), 10.5);
    QCOMPARE(small.foreground().color(), QColor(0, 0, 255));
    QCOMPARE(formatOf(doc, QStringLiteral("tiny")).fontPointSize(), 8.0);
    QCOMPARE(formatOf(doc, QStringLiteral("English")).foreground().style(), Qt::NoBrush);

    QCOMPARE(
        blockOf(doc, QStringLiteral("Centred")).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QCOMPARE(
        blockOf(doc, QStringLiteral("Right")).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    QCOMPARE(
        blockOf(doc, QStringLiteral("English")).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);

    QCOMPARE(bulletLevel(blockOf(doc, QStringLiteral("apple"))), 0);
    QCOMPARE(bulletLevel(blockOf(doc, QStringLiteral("nested"))), 1);
    QCOMPARE(bulletLevel(blockOf(doc, QStringLiteral("plum"))), 0);
    QCOMPARE(blockOf(doc, QStringLiteral("apple")).text(), QStringLiteral("apple")); // one bullet only
    QCOMPARE(bulletLevel(blockOf(doc, QStringLiteral("first"))), -1);
    QCOMPARE(blockOf(doc, QStringLiteral("cell one")).text(), QStringLiteral("cell one"));
    QCOMPARE(blockOf(doc, QStringLiteral("cell two")).text(), QStringLiteral("cell two"));
    QCOMPARE(blockOf(doc, QString::fromUtf16(u"日本語")).text(),
        QString::fromUtf16(u"CJK 日本語のテキスト 中文 한국어 and an emoji 😀 here"));
}

void tst_RtfInterop::pandocFormats()
{
    QTextDocument doc;
    QVERIFY(load(path(QStringLiteral("pandoc.rtf")), &doc));
    QVERIFY(formatOf(doc, QStringLiteral("bold")).fontWeight() >= QFont::Bold);
    QVERIFY(formatOf(doc, QStringLiteral("italic")).fontItalic());
    QVERIFY(formatOf(doc, QStringLiteral("struck")).fontStrikeOut());
    QVERIFY(formatOf(doc, QStringLiteral("under")).fontUnderline());
    QVERIFY(formatOf(doc, QStringLiteral("English")).fontWeight() < QFont::Bold);
    const QTextCharFormat heading = formatOf(doc, QStringLiteral("Heading"));
    QCOMPARE(heading.fontPointSize(), 18.0);
    QVERIFY(heading.fontWeight() >= QFont::Bold);
    QCOMPARE(formatOf(doc, QStringLiteral("code")).fontFamilies().toStringList().value(0), QStringLiteral("Courier"));
    QCOMPARE(
        formatOf(doc, QStringLiteral("English")).fontFamilies().toStringList().value(0), QStringLiteral("Helvetica"));
    const QTextCharFormat link = formatOf(doc, QStringLiteral("project page"));
    QVERIFY(link.isAnchor());
    QCOMPARE(link.anchorHref(), QStringLiteral("https://example.org/quillane?x=1"));
    QTextTable *table = nullptr;
    for (QTextFrame *f : doc.rootFrame()->childFrames())
        table = table ? table : qobject_cast<QTextTable *>(f);
    QVERIFY(table);
    QCOMPARE(table->rows(), 2);
    QCOMPARE(table->columns(), 2);
    QCOMPARE(table->cellAt(1, 1).firstCursorPosition().block().text(), QStringLiteral("d"));
    QCOMPARE(blockOf(doc, QStringLiteral("Deutsch")).text(),
        QString::fromUtf16(u"Français déjà vu œuvre, Deutsch Größe Übermaß, Ελληνικά, Русский, 日本語, 😀"));
}

void tst_RtfInterop::ourFileReadByLibreOffice()
{
    // LibreOffice read our file and wrote it again as RTF; what it wrote has our formats.
    QTextDocument back;
    QVERIFY(load(path(QStringLiteral("back/ours.rtf")), &back));
    // The texts are compared first: the format lists below go character by character and mean
    // little once the text differs.
    QCOMPARE(normalised(rtf::documentText(&back)), normalised(rtf::documentText(&m_ours)));
    // Leaves the East Asian characters and the emoji out on both sides, so the two lists still
    // match item by item.
    QCOMPARE(formatsOf(back, true), formatsOf(m_ours, true));
}

void tst_RtfInterop::ourFileReadByPandoc()
{
    QProcess p;
    p.start(m_pandoc,
        {QStringLiteral("-f"), QStringLiteral("rtf"), QStringLiteral("-t"), QStringLiteral("html"),
            QStringLiteral("--wrap=none"), path(QStringLiteral("ours.rtf"))});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(html.contains(QLatin1String("<strong>bold</strong>")), qPrintable(html));
    QVERIFY(html.contains(QLatin1String("<em>italic</em>")));
    QVERIFY(html.contains(QLatin1String("<u>under</u>")) || html.contains(QLatin1String("underline\">under")));
    QVERIFY(html.contains(QLatin1String("<del>strike</del>")));
    QVERIFY(html.contains(QRegularExpression(QStringLiteral("<ul>\\s*<li>(<p>)?apple"))));
    QVERIFY(html.contains(QRegularExpression(QStringLiteral("<li>(<p>)?<strong>pear</strong>"))));
    // pandoc 2.17 does not join the two halves of a character beyond U+FFFF (it does not for
    // LibreOffice's files either), so the emoji is left out of the comparison.
    QVERIFY(html.contains(QString::fromUtf16(u"Français déjà œuvre € Größe Ελληνικά Русский 日本語")));
    QVERIFY(html.contains(QLatin1String("{braces} back\\slash")));
}

void tst_RtfInterop::ourLongListReadByLibreOffice()
{
    const QStringList lines = readFile(path(QStringLiteral("txt/longlist.txt"))).split(QLatin1Char('\n'));
    // Gives what stands before an item's text on its line: "1024. item 1024;" loses its end and
    // leaves "1024.".
    const auto numberOf = [&](int item) {
        const QString text = QStringLiteral("item %1;").arg(item);
        for (const QString &line : lines) {
            if (line.trimmed().endsWith(text))
                return line.trimmed().chopped(text.size()).trimmed();
        }
        // Cannot equal a number, so a lost item fails the comparison and is named as such.
        return QStringLiteral("(not found)");
    };
    // Both ends of the list and places between, with 1024 and 1025 as neighbours. If the numbering
    // started again part of the way through, a later item would show too small a number.
    for (int i : {1, 1024, 1025, 2500, 3000})
        QCOMPARE(numberOf(i), QStringLiteral("%1.").arg(i));
}

// Makes the application object that documents and fonts need.
QTEST_MAIN(tst_RtfInterop)
#include "tst_RtfInterop.moc"
