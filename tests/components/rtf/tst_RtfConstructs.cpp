// What people's RTF files hold beyond formatted text, as LibreOffice writes it from a flat ODT
// made here: a table with merged and shaded cells and a nested table, PNG and JPEG pictures,
// a hyperlink, spacing and indents, highlight, a numbered list, a header, a footer and a
// footnote. Our reading shows each (document model, and the control drawn offscreen), and
// our written file, read by LibreOffice again, has the same tables, cell texts, picture
// bytes, link, header, footer and footnote as LibreOffice's reading of its own file.
// Needs soffice (libreoffice-writer-nogui).
#include "ToolRun.h"
#include "components/RichTextControl.h"
#include "components/rtf/Rtf.h"
#include "ConstructsOdt.h"
#include "TextProbe.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <QXmlStreamReader>

namespace {

using probe::blockOf;
using probe::formatOf;

// The result of save() is not passed on. A format without a writer plugin leaves the array empty,
// which initTestCase() checks for.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// What LibreOffice's flat ODT says of the constructs, one line each.
QStringList constructsOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("unreadable ") + path};
    QXmlStreamReader xml(&f);
    QStringList out;
    struct Level {
        QStringList row;
        QString cell;
        bool inCell = false;
    };
    QList<Level> tables;
    int headerDepth = 0, noteDepth = 0;
    QString header, note, kind;
    QByteArray binary;
    while (!xml.atEnd()) {
        xml.readNext();
        const QStringView name = xml.name();
        if (xml.isStartElement()) {
            if (name == u"table") {
                out << QStringLiteral("table");
                tables.append(Level());
            } else if (name == u"table-row" && !tables.isEmpty()) {
                tables.last().row.clear();
            } else if (name == u"table-cell" && !tables.isEmpty()) {
                const QString rows = xml.attributes().value(QLatin1String("table:number-rows-spanned")).toString();
                const QString cols = xml.attributes().value(QLatin1String("table:number-columns-spanned")).toString();
                tables.last().cell = QStringLiteral("%1x%2 ").arg(
                    rows.isEmpty() ? QStringLiteral("1") : rows, cols.isEmpty() ? QStringLiteral("1") : cols);
                tables.last().inCell = true;
            } else if (name == u"covered-table-cell" && !tables.isEmpty()) {
                tables.last().row << QStringLiteral("covered");
            } else if (name == u"a") {
                out << QStringLiteral("link ") + xml.attributes().value(QLatin1String("xlink:href")).toString();
            } else if (name == u"binary-data") {
                binary = xml.readElementText().toLatin1();
            } else if (name == u"header" || name == u"footer") {
                kind = name.toString();
                ++headerDepth;
                header.clear();
            } else if (name == u"note-body") {
                ++noteDepth;
                note.clear();
            }
        } else if (xml.isCharacters()) {
            if (!tables.isEmpty() && tables.last().inCell)
                tables.last().cell += xml.text();
            if (headerDepth)
                header += xml.text();
            if (noteDepth)
                note += xml.text();
        } else if (xml.isEndElement()) {
            if (name == u"table" && !tables.isEmpty()) {
                tables.removeLast();
            } else if (name == u"table-cell" && !tables.isEmpty()) {
                tables.last().row << tables.last().cell.simplified();
                tables.last().inCell = false;
            } else if (name == u"table-row" && !tables.isEmpty()) {
                out << QStringLiteral("row ") + tables.last().row.join(QLatin1String(" | "));
            } else if (name == u"header" || name == u"footer") {
                --headerDepth;
                out << kind + QLatin1Char(' ') + header.simplified();
            } else if (name == u"note-body") {
                --noteDepth;
                out << QStringLiteral("footnote ") + note.simplified();
            } else if (name == u"image" && !binary.isEmpty()) {
                out << QStringLiteral("picture ")
                        + QString::fromLatin1(
                            QCryptographicHash::hash(QByteArray::fromBase64(binary), QCryptographicHash::Sha1).toHex());
                binary.clear();
            }
        }
    }
    return out;
}

// Every group the reader kept, wherever it is.
QByteArray keptGroups(QTextDocument &doc)
{
    QByteArray all =
        doc.property(rtf::PrologueProperty).toByteArray() + doc.property(rtf::EpilogueProperty).toByteArray();
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        all += b.blockFormat().property(rtf::RawAtEnd).toByteArray();
        for (auto it = b.begin(); !it.atEnd(); ++it)
            all += it.fragment().charFormat().property(rtf::RawBefore).toByteArray();
    }
    return all;
}

} // namespace

class tst_RtfConstructs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void readingShowsThem();
    void controlDrawsThem();
    void writtenFileReadByLibreOffice();

private:
    // Runs soffice to its end and tells whether it exited normally with code 0.
    bool soffice(const QStringList &args);
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Holds the sources, the results and soffice's profile, and is deleted with the test object.
    QTemporaryDir m_dir;
    QString m_soffice;
    // The exact image files put into the ODT, kept to compare with what the reader returns.
    QByteArray m_png, m_jpeg;
    // LibreOffice's RTF as read by our reader: checked by readingShowsThem() and written out again
    // by writtenFileReadByLibreOffice().
    QTextDocument m_doc;
};

bool tst_RtfConstructs::soffice(const QStringList &args)
{
    const QString profile = QUrl::fromLocalFile(path(QStringLiteral("profile"))).toString();
    return runTool(m_soffice,
        QStringList{QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
            QStringLiteral("--norestore")}
            + args,
        path(QStringLiteral("home")));
}

void tst_RtfConstructs::initTestCase()
{
    m_soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    QVERIFY2(!m_soffice.isEmpty(), "soffice not found: install libreoffice-writer-nogui (scripts/deps.sh test)");
    QVERIFY(m_dir.isValid());
    for (const char *sub : {"home", "lo", "odt"})
        QVERIFY(QDir(m_dir.path()).mkpath(QLatin1String(sub)));
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 30));
    m_png = encoded(picture, "PNG");
    picture.fill(QColor(20, 40, 220));
    m_jpeg = encoded(picture, "JPG");
    QVERIFY(!m_png.isEmpty() && !m_jpeg.isEmpty());
    QFile f(path(QStringLiteral("constructs.fodt")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(flatOdt(m_png, m_jpeg));
    f.close();
    QVERIFY(soffice({QStringLiteral("--convert-to"), QStringLiteral("rtf"), QStringLiteral("--outdir"),
        path(QStringLiteral("lo")), path(QStringLiteral("constructs.fodt"))}));
    QFile rtf(path(QStringLiteral("lo/constructs.rtf")));
    QVERIFY(rtf.open(QIODevice::ReadOnly));
    const rtf::ReadResult r = rtf::readRtf(rtf.readAll(), &m_doc);
    QVERIFY2(r.isRtf && !r.damaged, qPrintable(r.message));
}

void tst_RtfConstructs::readingShowsThem()
{
    // The table: a shaded cell across two columns, one down two rows, a nested table.
    QTextTable *table = qobject_cast<QTextTable *>(m_doc.rootFrame()->childFrames().value(0));
    QVERIFY(table);
    QCOMPARE(table->rows(), 2);
    QCOMPARE(table->columns(), 3);
    QCOMPARE(table->cellAt(0, 0).columnSpan(), 2);
    QCOMPARE(table->cellAt(0, 0).format().background().color(), QColor(0x99, 0xCC, 0xFF));
    QCOMPARE(table->cellAt(0, 0).firstCursorPosition().block().text(), QStringLiteral("merged across"));
    QCOMPARE(table->cellAt(0, 2).rowSpan(), 2);
    QCOMPARE(table->cellAt(1, 0).firstCursorPosition().block().text(), QStringLiteral("plain cell"));
    const QTextTableCellFormat plain = table->cellAt(1, 0).format().toTableCellFormat();
    QVERIFY(plain.topBorder() > 0 && plain.leftBorder() > 0 && plain.bottomBorder() > 0 && plain.rightBorder() > 0);
    QTextTable *nested = qobject_cast<QTextTable *>(table->childFrames().value(0));
    QVERIFY(nested);
    QCOMPARE(nested->columns(), 2);
    QCOMPARE(nested->cellAt(0, 1).firstCursorPosition().block().text(), QStringLiteral("inner two"));

    // The pictures, with their own bytes, at their size.
    QList<QTextImageFormat> images;
    const QTextBlock pictures = blockOf(m_doc, QStringLiteral("Pictures"));
    for (auto it = pictures.begin(); !it.atEnd(); ++it) {
        if (it.fragment().charFormat().isImageFormat())
            images << it.fragment().charFormat().toImageFormat();
    }
    QCOMPARE(images.size(), 2);
    const auto bytes = [&](const QTextImageFormat &f) {
        return m_doc.resource(QTextDocument::ImageResource, QUrl("rtfpict-data:" + f.name().section(':', 1)))
            .toByteArray();
    };
    QCOMPARE(bytes(images[0]), m_png);
    QCOMPARE(bytes(images[1]), m_jpeg);
    QVERIFY(qAbs(images[0].width() - 96) < 1 && qAbs(images[0].height() - 72) < 1);
    QVERIFY(qAbs(images[1].width() - 48) < 1);

    const QTextCharFormat link = formatOf(m_doc, QStringLiteral("link here"));
    QVERIFY(link.isAnchor());
    QCOMPARE(link.anchorHref(), QStringLiteral("https://example.org/page?x=1"));

    const QTextBlockFormat spaced = blockOf(m_doc, QStringLiteral("Spaced")).blockFormat();
    QCOMPARE(spaced.topMargin(), 24.0);
    QCOMPARE(spaced.bottomMargin(), 12.0);
    QCOMPARE(spaced.leftMargin(), 48.0);
    QCOMPARE(spaced.rightMargin(), 24.0);
    QCOMPARE(spaced.textIndent(), 24.0);
    QCOMPARE(spaced.lineHeightType(), int(QTextBlockFormat::ProportionalHeight));
    QCOMPARE(spaced.lineHeight(), 150.0);

    QCOMPARE(formatOf(m_doc, QStringLiteral("highlighted")).background().color(), QColor(255, 255, 0));
    QVERIFY(formatOf(m_doc, QStringLiteral("Some")).background().style() == Qt::NoBrush);

    const QTextBlock second = blockOf(m_doc, QStringLiteral("second item"));
    QVERIFY(second.textList());
    QCOMPARE(second.textList()->format().style(), QTextListFormat::ListDecimal);
    QCOMPARE(second.textList()->itemText(second), QStringLiteral("2."));

    // The footnote's number shows in the text; header, footer and the footnote itself are
    // kept to be written back.
    QVERIFY(m_doc.toRawText().contains(QStringLiteral("Footnote here1 done.")));
    QVERIFY(formatOf(m_doc, QStringLiteral("1 done")).boolProperty(rtf::FootnoteMark));
    const QByteArray kept = keptGroups(m_doc);
    for (const char *words : {"Header words here", "Footer words here", "The footnote text."})
        QVERIFY2(kept.contains(words), words);
    QVERIFY(m_doc.property(rtf::UnkeptProperty).toStringList().isEmpty());
}

// The control draws the shading, the pictures and the highlight.
void tst_RtfConstructs::controlDrawsThem()
{
    // Loads the file afresh through the control, so this test does not depend on m_doc.
    QFile rtf(path(QStringLiteral("lo/constructs.rtf")));
    QVERIFY(rtf.open(QIODevice::ReadOnly));
    RichTextControl control;
    // grab() takes only what the viewport shows, so the window has to be tall enough for the whole
    // document without scrolling.
    control.resize(900, 1400);
    QVERIFY(control.loadRtf(rtf.readAll()));
    control.show();
    QVERIFY(QTest::qWaitForWindowExposed(&control));
    // In RGB32 each pixel reads back fully opaque, as qRgb() makes them, so the colours can be
    // looked up directly.
    const QImage shot = control.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> colours;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            ++colours[shot.pixel(x, y)];
    QVERIFY2(colours.value(qRgb(0x99, 0xCC, 0xFF)) > 100, "shaded cell");
    // Drawn at 96 by 72 pixels the picture covers 6912, so the limit leaves room for another scale
    // but not for a picture at its own 8 by 6.
    QVERIFY2(colours.value(qRgb(200, 30, 30)) > 1000, "PNG picture");
    QVERIFY2(colours.value(qRgb(255, 255, 0)) > 100, "highlight");
    int blue = 0; // the JPEG's colour, give or take its compression
    for (auto it = colours.cbegin(); it != colours.cend(); ++it) {
        // Each channel may be off by up to 15; the counts of all colours that near are added up.
        // At 48 by 48 pixels the picture has 2304.
        if (qAbs(qRed(it.key()) - 20) < 16 && qAbs(qGreen(it.key()) - 40) < 16 && qAbs(qBlue(it.key()) - 220) < 16)
            blue += it.value();
    }
    QVERIFY2(blue > 500, "JPEG picture");
}

void tst_RtfConstructs::writtenFileReadByLibreOffice()
{
    QFile ours(path(QStringLiteral("ours.rtf")));
    QVERIFY(ours.open(QIODevice::WriteOnly));
    QVERIFY(rtf::writeRtf(&m_doc, &ours));
    ours.close();
    QVERIFY(soffice({QStringLiteral("--convert-to"), QStringLiteral("fodt"), QStringLiteral("--outdir"),
        path(QStringLiteral("odt")), path(QStringLiteral("lo/constructs.rtf")), path(QStringLiteral("ours.rtf"))}));
    const QStringList theirs = constructsOf(path(QStringLiteral("odt/constructs.fodt")));
    const QStringList mine = constructsOf(path(QStringLiteral("odt/ours.fodt")));
    // LibreOffice's reading of its own file has every construct.
    const QString all = theirs.join(QLatin1Char('\n'));
    for (const char *line :
        {"row 1x2 merged across | covered | 2x1 merged down", "row 1x1 plain cell | 1x1 outer | covered",
            "row 1x1 inner one | 1x1 inner two", "link https://example.org/page?x=1", "header Header words here",
            "footer Footer words here", "footnote The footnote text."})
        QVERIFY2(all.contains(QLatin1String(line)), qPrintable(all));
    QCOMPARE(theirs.count(QStringLiteral("table")), 2);
    QCOMPARE(
        int(std::count_if(theirs.begin(), theirs.end(), [](const QString &l) { return l.startsWith("picture"); })), 2);
    QCOMPARE(mine, theirs);
}

// Makes the application object that the control needs.
QTEST_MAIN(tst_RtfConstructs)
#include "tst_RtfConstructs.moc"
