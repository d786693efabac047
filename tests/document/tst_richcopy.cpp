// Copy and Cut for other programs: the clipboard's text as before, RTF and HTML beside it;
// LibreOffice reads the copied RTF back with its formats.
#include "FrameFixture.h"

#include "components/RichTextControl.h"
#include "document/EditCommands.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Bold, italic, a font, a colour, a bullet list and a table.
const char *const Formatted =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 DejaVu Sans;}{\\f1 DejaVu Serif;}}"
    "{\\colortbl;\\red255\\green0\\blue0;}"
    "\\f0\\fs24 Plain {\\b Bold} {\\i Italic} {\\f1 Serif} {\\cf1 Red}\\par "
    "{\\pntext\\'b7\\tab}{\\*\\pn\\pnlvlblt{\\pntxtb\\'b7}}\\fi-360\\li720 First item\\par "
    "{\\pntext\\'b7\\tab}{\\*\\pn\\pnlvlblt{\\pntxtb\\'b7}}\\fi-360\\li720 Second item\\par\\pard "
    "\\trowd\\cellx2000\\cellx4000\\pard\\intbl Cell A\\cell Cell B\\cell\\row\\pard "
    "End\\par}";

// A control whose drag data a test can take, as a drag would.
class DragSource : public RichTextControl {
public:
    QMimeData *dragData() const { return createMimeDataFromSelection(); }
};

QString run(const QString &program, const QStringList &args, int *exitCode)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
    }
    *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

} // namespace

class tst_richcopy : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    static RichTextControl *formatted(FrameFixture &f)
    {
        RichTextControl *t = f.active()->Text1;
        [&] { QVERIFY(t->loadRtf(Formatted)); }();
        t->setSelStart(0);
        t->setSelLength(t->TextLength());
        return t;
    }

private slots:
    void init() { QApplication::clipboard()->clear(); }

    // The text is what a plain copy gives (LF breaks, a table cell on a line of its own);
    // RTF under both names and HTML carry the formats.
    void copyOffersTextRtfAndHtml_data()
    {
        QTest::addColumn<QString>("item");
        QTest::newRow("Copy") << "mnuECopy";
        QTest::newRow("Cut") << "mnuECut";
    }

    void copyOffersTextRtfAndHtml()
    {
        QFETCH(QString, item);
        FrameFixture f;
        RichTextControl *t = formatted(f);
        const QString plain = t->selectedText(u"\n");
        f.trigger(item);
        const QMimeData *data = QApplication::clipboard()->mimeData();
        QCOMPARE(QApplication::clipboard()->text(), plain);
        QCOMPARE(plain, QString("Plain Bold Italic Serif Red\nFirst item\nSecond item\nCell A\nCell B\nEnd"));
        QVERIFY(data->hasFormat("text/rtf") && data->hasFormat("application/rtf") && data->hasHtml());

        const QByteArray rtf = data->data("text/rtf");
        QCOMPARE(data->data("application/rtf"), rtf);
        QVERIFY(rtf.startsWith("{\\rtf1"));
        for (const char *code :
            {"\\b ", "\\i ", "DejaVu Serif", "\\red255\\green0\\blue0", "\\trowd", "\\cell", "\\li720"})
            QVERIFY2(rtf.contains(code), code);
        QVERIFY(rtf.contains("\\pn") || rtf.contains("\\ls"));

        const QString html = data->html();
        for (const char *css :
            {"font-weight:700", "font-style:italic", "DejaVu Serif", "color:#ff0000", "<ul", "<table"})
            QVERIFY2(html.contains(QLatin1String(css)), css);
        if (item == "mnuECut")
            QCOMPARE(t->Text(), QString());
    }

    // What another program makes of the copied RTF: LibreOffice, with a profile of the
    // test's own, converts it to HTML, which still has every format.
    void libreOfficeReadsTheCopiedRtf()
    {
        if (QStandardPaths::findExecutable("soffice").isEmpty())
            QSKIP("LibreOffice (libreoffice-writer-nogui) is not installed");
        FrameFixture f;
        formatted(f);
        f.trigger("mnuECopy");
        const QString rtfFile = m_dir.filePath("copied.rtf");
        QFile out(rtfFile);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(QApplication::clipboard()->mimeData()->data("text/rtf"));
        out.close();
        int code = 0;
        const QString log = run("soffice",
            {"-env:UserInstallation=file://" + m_dir.filePath("profile"), "--headless", "--convert-to", "html",
                "--outdir", m_dir.path(), rtfFile},
            &code);
        QVERIFY2(code == 0, qPrintable(log));
        QFile converted(m_dir.filePath("copied.html"));
        QVERIFY2(converted.open(QIODevice::ReadOnly), qPrintable(log));
        const QString html = QString::fromUtf8(converted.readAll());
        // The word inside the tag, perhaps within spans of LibreOffice's own.
        QVERIFY(html.contains(QRegularExpression("<b>(<[^>]*>)*\\s*Bold")));
        QVERIFY(html.contains(QRegularExpression("<i>(<[^>]*>)*\\s*Italic")));
        QVERIFY(!html.contains(QRegularExpression("<b>(<[^>]*>)*\\s*Plain")));
        QVERIFY(html.contains("DejaVu Serif"));
        QVERIFY(html.contains(
            QRegularExpression("color=\"#ff0000\"[^>]*>(<[^>]*>)*\\s*Red", QRegularExpression::CaseInsensitiveOption)));
        QVERIFY(html.contains(
            QRegularExpression("<li[^>]*>.*First\\s+item", QRegularExpression::DotMatchesEverythingOption)));
        QVERIFY(html.contains(QRegularExpression(
            "<table.*<td.*Cell\\s+A.*<td.*Cell\\s+B.*</table>", QRegularExpression::DotMatchesEverythingOption)));
    }

    // A long selection is read for its formats only when asked; once the document has
    // changed, the formats are no longer offered (they would not be what was copied),
    // while the copied text stays.
    void longSelectionOffersFormatsWhileTheDocumentIsUnchanged()
    {
        FrameFixture f;
        RichTextControl *t = f.active()->Text1;
        QString text;
        for (int i = 0; i < 30000; ++i)
            text += QStringLiteral("Line number %1 of a long text\r\n").arg(i);
        t->setText(text);
        t->setSelStart(0);
        t->setSelLength(t->TextLength());
        t->setSelBold(true);
        CopySelection(t);
        const QMimeData *data = QApplication::clipboard()->mimeData();
        QVERIFY(data->hasFormat("text/rtf"));
        QVERIFY(data->data("text/rtf").contains("Line number 29999"));

        CopySelection(t);
        data = QApplication::clipboard()->mimeData();
        t->setSelStart(0);
        t->setSelText(QStringLiteral("X"));
        QVERIFY(!data->hasFormat("text/rtf"));
        QVERIFY(!data->hasHtml());
        QVERIFY(data->data("text/rtf").isEmpty());
        QCOMPARE(data->text().size(), text.size() - 30000);
        QVERIFY(data->text().startsWith("Line number 0 of"));

        // A cut of the same takes the formats with it before the text goes.
        t->setSelStart(0);
        t->setSelLength(t->TextLength());
        CutSelection(t);
        QCOMPARE(t->Text(), QString());
        data = QApplication::clipboard()->mimeData();
        QVERIFY(data->hasFormat("text/rtf"));
        QVERIFY(data->data("text/rtf").contains("\\b"));
        QVERIFY(data->data("text/rtf").contains("Line number 29999"));
    }

    void dragCarriesWhatCopyDoes()
    {
        DragSource source;
        QVERIFY(source.loadRtf(Formatted));
        source.setSelStart(6);
        source.setSelLength(11); // "Bold Italic"
        std::unique_ptr<QMimeData> drag(source.dragData());
        QCOMPARE(drag->text(), QString("Bold Italic"));
        QVERIFY(drag->data("text/rtf").contains("\\b "));
        QVERIFY(drag->html().contains("font-style:italic"));
    }
};

QTEST_MAIN(tst_richcopy)
#include "tst_richcopy.moc"
