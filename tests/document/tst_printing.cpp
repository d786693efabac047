#include "FrameFixture.h"
#include "ScriptedAnswerer.h"

#include "components/PrintCopy.h"
#include "components/RichTextControl.h"
#include "components/rtf/Rtf.h"
#include "document/FileCommands.h"
#include "document/Printing.h"
#include "platform/Modal.h"
#include "platform/Printer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QPrintDialog>
#include <QStandardPaths>
#include <QPageLayout>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QTimer>

#include <unistd.h>

namespace {

QByteArray run(const QString &program, const QStringList &args, int *exitCode = nullptr,
    const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(60000);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput() + p.readAllStandardError();
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reads the number after "Pages:" in the output of pdfinfo. Without such a line, as for a file
// that does not exist, the result is -1, which no expected count equals.
int pageCount(const QString &pdf)
{
    const QRegularExpression re(QStringLiteral("Pages:\\s+(\\d+)"));
    const auto m = re.match(QString::fromUtf8(run("pdfinfo", {pdf})));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The key goes into the pattern as it is, so it must hold no characters special to regular
// expressions. Multiline matching ties it to the start of a line: "Title" finds the line "Title:
// ..." and not the word inside another value. A missing key gives an empty string.
QString pdfInfo(const QString &pdf, const QString &key)
{
    const QRegularExpression re(QStringLiteral("^%1:\\s+(.*)$").arg(key), QRegularExpression::MultilineOption);
    const auto m = re.match(QString::fromUtf8(run("pdfinfo", {pdf})));
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

// Asks for one page by giving it as both first and last; "-" sends the text to standard output.
// Blank lines, indents and the form feed at the page's end are dropped, so tests compare the words
// of the lines but not their position. For positions there is wordBoxes().
QStringList pageLines(const QString &pdf, int page)
{
    const QString text = QString::fromUtf8(
        run("pdftotext", {"-f", QString::number(page), "-l", QString::number(page), "-layout", pdf, "-"}));
    QStringList lines;
    for (const QString &l : text.split(QLatin1Char('\n'))) {
        const QString t = l.trimmed().remove(QLatin1Char('\f'));
        if (!t.isEmpty())
            lines << t;
    }
    return lines;
}

struct Word {
    QRectF box; // points, from the paper's top left corner
    QString text;
};
struct Page {
    QSizeF size;
    QList<Word> words;
};

// Every word of every page with its box, as pdftotext -bbox reports them.
QList<Page> wordBoxes(const QString &pdf)
{
    const QString html = QString::fromUtf8(run("pdftotext", {"-bbox", pdf, "-"}));
    QList<Page> pages;
    static const QRegularExpression pageRe(QStringLiteral("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\">"));
    static const QRegularExpression wordRe(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    for (const QString &line : html.split(QLatin1Char('\n'))) {
        if (const auto m = pageRe.match(line); m.hasMatch()) {
            // A page line opens a new entry and the words after it join the last entry, so the
            // order of the output alone ties words to pages. Words before any page line are passed
            // over.
            pages.append({QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()), {}});
        } else if (const auto w = wordRe.match(line); w.hasMatch() && !pages.isEmpty()) {
            const QPointF tl(w.captured(1).toDouble(), w.captured(2).toDouble());
            const QPointF br(w.captured(3).toDouble(), w.captured(4).toDouble());
            // The text is kept as it stands in the HTML, without turning entities back: an
            // ampersand would read "&amp;". The words searched for in these tests hold no such
            // characters.
            pages.last().words.append({QRectF(tl, br), w.captured(5)});
        }
    }
    return pages;
}

// "Line 001" ... numbered lines; every fourth break inside a paragraph is a line separator.
QString numberedLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QStringLiteral("Line %1").arg(i, 3, 10, QLatin1Char('0'));
    return lines.join(QStringLiteral("\r\n"));
}

// Points the printer object at a PDF file on the given paper, with the given printable
// area offsets (the margins Qt keeps around the paint rectangle).
void printToPdf(const QString &file, QPageSize::PageSizeId paper = QPageSize::Letter, double offsetPoints = 10)
{
    platform::Printer &printer = platform::Printer::instance();
    // Resetting comes first, so no setting of an earlier job survives, and the device is fetched
    // only afterwards.
    printer.reset();
    QPrinter *device = printer.device();
    device->setOutputFormat(QPrinter::PdfFormat);
    device->setOutputFileName(file);
    device->setPageSize(QPageSize(paper));
    device->setPageMargins(QMarginsF(offsetPoints, offsetPoints, offsetPoints, offsetPoints), QPageLayout::Point);
}

// Prints without a menu in between, with the same margin on all four sides.
void print(frmNotePad *w)
{
    PrintDocument(w->Text1, printing::PageMargin, printing::PageMargin, printing::PageMargin, printing::PageMargin);
}

// Answers the printer setup question as a person would in the dialog: changes the printer
// it carries.
class PrinterSetupAnswerer : public platform::ModalHandler {
public:
    explicit PrinterSetupAnswerer(std::function<bool(QPrinter *)> choose)
        : m_choose(std::move(choose)), m_previous(platform::setModalHandler(this))
    { }
    ~PrinterSetupAnswerer() override { platform::setModalHandler(m_previous); }
    platform::ModalAnswer ask(const platform::ModalQuestion &q, QWidget *) override
    {
        questions.append(q);
        platform::ModalAnswer a;
        QPrinter *printer = q.printer.printer;
        a.accepted = q.kind == platform::ModalQuestion::PrintSetup && printer && m_choose(printer);
        return a;
    }
    QList<platform::ModalQuestion> questions;

private:
    std::function<bool(QPrinter *)> m_choose;
    platform::ModalHandler *m_previous;
};

// A CUPS server of the test's own: its own folders and socket, a cups-pdf queue whose
// files land in a folder of the test. The program under test reaches it through
// CUPS_SERVER, so the machine's own printers never enter the tests.
class CupsSandbox {
public:
    bool start(QString *why)
    {
        if (geteuid() != 0 || !QFile::exists(QStringLiteral("/usr/sbin/cupsd"))) {
            *why = QStringLiteral("a CUPS server of the test's own needs root and cupsd");
            return false;
        }
        if (!m_dir.isValid())
            return false;
        const QString root = m_dir.path();
        // The filters run as the lp user: it must reach the folders.
        QFile::setPermissions(root,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
        for (const char *d : {"etc/ppd", "state", "cache", "spool/tmp", "log", "out"})
            QDir(root).mkpath(QString::fromLatin1(d));
        m_socket = root + QStringLiteral("/cups.sock");
        write(root + "/etc/cups-files.conf",
            QStringLiteral("ServerRoot %1/etc\nStateDir %1/state\nCacheDir %1/cache\nRequestRoot %1/spool\n"
                           "TempDir %1/spool/tmp\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
                           "ErrorLog %1/log/error_log\nAccessLog %1/log/access_log\nPageLog %1/log/page_log\n"
                           "User lp\nGroup lp\nSystemGroup root\nFileDevice No\n")
                .arg(root));
        write(root + "/etc/cupsd.conf",
            QStringLiteral("Listen %1\nLogLevel warn\nBrowsing Off\nWebInterface No\nDefaultAuthType None\n"
                           "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                           "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                .arg(m_socket));
        m_cupsd.setProgram(QStringLiteral("/usr/sbin/cupsd"));
        m_cupsd.setArguments({"-f", "-c", root + "/etc/cupsd.conf", "-s", root + "/etc/cups-files.conf"});
        m_cupsd.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_cupsd.start();
        if (!m_cupsd.waitForStarted()) {
            *why = m_cupsd.errorString();
            return false;
        }
        for (int i = 0; i < 200 && !QFile::exists(m_socket); ++i)
            QTest::qWait(50);
        if (!QFile::exists(m_socket)) {
            *why = QStringLiteral("cupsd did not start");
            return false;
        }
        return true;
    }

    // Two files of the queue lie outside the temporary folder and have to be removed by name;
    // without a queue there are none. The server is stopped and waited for before the members go,
    // so it no longer writes into the folder when that is deleted.
    ~CupsSandbox()
    {
        if (!m_queue.isEmpty()) {
            QFile::remove(cupsPdfConfig());
            QFile::remove(QStringLiteral("/var/log/cups/cups-pdf-%1_log").arg(m_queue));
        }
        m_cupsd.terminate();
        m_cupsd.waitForFinished();
    }

    QString socket() const { return m_socket; }
    QString outFolder() const { return m_dir.filePath(QStringLiteral("out")); }

    // A cups-pdf queue, the default one. cups-pdf reads a queue's settings from the
    // system's folder only: the file named after this queue says where its PDFs go.
    bool addQueue(const QString &name, QString *output)
    {
        m_queue = name;
        write(cupsPdfConfig(), QStringLiteral("Out %1\nAnonDirName %1\nLabel 1\n").arg(outFolder()));
        int code = 0;
        *output = QString::fromUtf8(admin("lpadmin",
            {"-p", name, "-v", "cups-pdf:/" + name, "-m", "lsb/usr/cups-pdf/CUPS-PDF_opt.ppd", "-E", "-o",
                "pdftops-renderer-default=pdftocairo"},
            &code));
        if (code != 0)
            return false;
        *output += QString::fromUtf8(admin("lpadmin", {"-d", name}, &code));
        return code == 0;
    }

    // Passes the socket in the child's environment, so that the tools change this server and not
    // the machine's own, whatever the environment of the test program holds.
    QByteArray admin(const QString &program, const QStringList &args, int *code = nullptr) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CUPS_SERVER"), m_socket);
        return run(program, args, code, env);
    }

    // lpstat prints one line per job, so the size of the list is the number of finished jobs.
    QStringList completedJobs() const
    {
        return QString::fromUtf8(admin("lpstat", {"-W", "completed", "-o", m_queue}))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QString cupsPdfConfig() const { return QStringLiteral("/etc/cups/cups-pdf-%1.conf").arg(m_queue); }
    static void write(const QString &file, const QString &text)
    {
        QFile f(file);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(text.toUtf8());
    }

    // Declared first and so destroyed last, after the process that works in this folder.
    QTemporaryDir m_dir;
    QProcess m_cupsd;
    QString m_socket;
    QString m_queue;
};

// Waits until the copies that print jobs leave behind are freed (a few milliseconds at a
// time from the event loop); true when they all went.
bool printCopiesFreed()
{
    QElapsedTimer clock;
    clock.start();
    while (qApp->findChild<QObject *>(QStringLiteral("PrintCopyDisposal"), Qt::FindDirectChildrenOnly)) {
        if (clock.elapsed() > 20000)
            return false;
        QTest::qWait(10);
    }
    return true;
}

// A document of many sections, each a heading, paragraphs and a table with merged cells, a
// table nested in a cell, a bulleted list and a picture in cells; one numbered list runs
// through all the sections (its items before and after the tables), and some sections hold
// two tables with only a paragraph between them. Large enough to be copied in many pieces.
void fillTableDocument(QTextDocument *doc, int sections)
{
    QImage red(24, 16, QImage::Format_RGB32);
    red.fill(Qt::red);
    doc->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("red.png")), red);
    QTextCursor c(doc);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    QTextListFormat numbered;
    numbered.setStyle(QTextListFormat::ListDecimal);
    QTextList *running = nullptr;
    for (int s = 0; s < sections; ++s) {
        c.insertText(QStringLiteral("Section %1").arg(s), bold);
        c.insertBlock();
        c.insertText(QStringLiteral("Some words of section %1 before its table.").arg(s));
        c.insertBlock();
        if (!running)
            running = c.createList(numbered);
        else
            running->add(c.block());
        c.insertText(QStringLiteral("item %1").arg(s));
        c.insertBlock(QTextBlockFormat());
        QTextTableFormat tf;
        tf.setBorder(1);
        tf.setCellPadding(2);
        QTextTable *table = c.insertTable(3, 3, tf);
        table->mergeCells(0, 0, 1, 2); // two columns
        table->mergeCells(1, 2, 2, 1); // two rows
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col) {
                QTextTableCell cell = table->cellAt(r, col);
                if (cell.row() != r || cell.column() != col)
                    continue;
                QTextCursor in = cell.firstCursorPosition();
                in.insertText(QStringLiteral("s%1 r%2 c%3").arg(s).arg(r).arg(col));
            }
        QTextTableCellFormat shaded;
        shaded.setBackground(QColor(0xEE, 0xEE, 0xEE));
        table->cellAt(2, 0).setFormat(shaded);
        QTextCursor nested = table->cellAt(1, 0).lastCursorPosition();
        nested.insertBlock();
        QTextTable *inner = nested.insertTable(1, 2);
        inner->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("inner%1a").arg(s));
        inner->cellAt(0, 1).firstCursorPosition().insertText(QStringLiteral("inner%1b").arg(s));
        QTextCursor bullets = table->cellAt(1, 1).lastCursorPosition();
        bullets.insertBlock();
        bullets.createList(QTextListFormat::ListDisc);
        bullets.insertText(QStringLiteral("bullet%1 one").arg(s));
        bullets.insertBlock();
        bullets.insertText(QStringLiteral("bullet%1 two").arg(s));
        QTextImageFormat picture;
        picture.setName(QStringLiteral("red.png"));
        table->cellAt(2, 1).lastCursorPosition().insertImage(picture);
        c.movePosition(QTextCursor::End);
        if (s % 3 == 1) {
            c.insertText(QStringLiteral("between%1").arg(s));
            c.insertBlock();
            c.insertTable(1, 1)->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("second%1").arg(s));
            c.movePosition(QTextCursor::End);
        }
        running->add(c.block());
        c.insertText(QStringLiteral("after %1").arg(s));
        c.insertBlock(QTextBlockFormat());
    }
}

// What a document's layout and printout are made of, block by block: the text and
// formats of every run, the paragraph's format, the frames around it (their formats, the
// cell and its spans), its list (format, number, and which blocks share it), and the
// pictures it can show.
QStringList structureOf(const QTextDocument *doc)
{
    const auto props = [](QTextFormat format) {
        format.clearProperty(QTextFormat::ObjectIndex);
        QStringList out;
        const auto all = format.properties();
        for (auto it = all.begin(); it != all.end(); ++it)
            out << QStringLiteral("%1=%2").arg(it.key()).arg(it.value().toString());
        return QStringLiteral("%1{%2}").arg(format.type()).arg(out.join(QLatin1Char(',')));
    };
    QStringList out;
    out << props(doc->rootFrame()->frameFormat()) << doc->defaultFont().toString()
        << QString::number(doc->indentWidth());
    QHash<const QTextList *, int> lists;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        QString line = QStringLiteral("%1 %2 %3 %4")
                           .arg(b.position())
                           .arg(b.text(), props(b.blockFormat()), props(b.charFormat()));
        for (auto f = b.begin(); !f.atEnd(); ++f) {
            const QTextCharFormat cf = f.fragment().charFormat();
            line += QStringLiteral(" [%1|%2]").arg(f.fragment().text(), props(cf));
            if (cf.isImageFormat())
                line += doc->resource(QTextDocument::ImageResource, QUrl(cf.toImageFormat().name())).isValid()
                    ? QStringLiteral(" image")
                    : QStringLiteral(" no image");
        }
        for (QTextFrame *frame = QTextCursor(b).currentFrame(); frame; frame = frame->parentFrame()) {
            line += QStringLiteral(" <%1 %2").arg(frame->firstPosition()).arg(props(frame->frameFormat()));
            if (auto *table = qobject_cast<QTextTable *>(frame)) {
                const QTextTableCell cell = table->cellAt(b.position());
                if (cell.isValid())
                    line += QStringLiteral(" cell %1,%2 %3x%4 %5")
                                .arg(cell.row())
                                .arg(cell.column())
                                .arg(cell.rowSpan())
                                .arg(cell.columnSpan())
                                .arg(props(cell.format()));
            }
        }
        if (const QTextList *list = b.textList()) {
            const int id = lists.value(list, lists.size());
            lists.insert(list, id);
            line += QStringLiteral(" list%1 %2 %3").arg(id).arg(props(list->format()), list->itemText(b));
        }
        out << line;
    }
    return out;
}

} // namespace

class tst_printing : public QObject {
    Q_OBJECT
private slots:
    // Sets CUPS_SERVER before any test touches a printer. If the server cannot start, m_cups is
    // emptied and m_noCups keeps the reason for the tests that skip.
    void initTestCase()
    {
        m_cups = std::make_unique<CupsSandbox>();
        if (!m_cups->start(&m_noCups)) {
            m_cups.reset();
            // No server at all: the machine's own printers stay out of the tests all the same.
            qputenv("CUPS_SERVER", QDir::temp().filePath(QStringLiteral("no-cups-here.sock")).toUtf8());
        } else {
            qputenv("CUPS_SERVER", m_cups->socket().toUtf8());
        }
    }

    void cleanupTestCase() { m_cups.reset(); }

    void init()
    {
        QVERIFY(m_dir.isValid());
        // Each test and each data row gets a new name, out1.pdf, out2.pdf and so on. A file left
        // by an earlier row can thus not pass for the output of this one.
        m_pdf = m_dir.filePath(QStringLiteral("out%1.pdf").arg(++m_count));
    }

    // Runs after failed tests as well. The observer has to go because several tests give it a
    // function that refers to their local variables, which are gone by now.
    void cleanup()
    {
        printing::setPageObserver({});
        printing::setProgressDelay(1000);
        platform::Printer::instance().reset();
    }

    // Page after page: every line once, in order, each page starting with the line after
    // the last one of the page before, all inside the rectangle one inch from each edge of
    // the paper wherever the printable area starts, and every page but the last full.
    void pagesFollowEachOther_data()
    {
        QTest::addColumn<int>("paper");
        QTest::addColumn<double>("offset");
        QTest::addColumn<QSizeF>("paperPoints");
        QTest::addColumn<int>("fontSize");
        // Paper sizes are in points, 72 to the inch: Letter, at 8.5 by 11 inches, is 612 by 792.
        QTest::newRow("letter, Qt's margins") << int(QPageSize::Letter) << 10.0 << QSizeF(612, 792) << 12;
        QTest::newRow("letter, quarter inch offsets") << int(QPageSize::Letter) << 18.0 << QSizeF(612, 792) << 12;
        QTest::newRow("a4, no offsets") << int(QPageSize::A4) << 0.0 << QSizeF(595.28, 841.89) << 12;
        QTest::newRow("a4, large type") << int(QPageSize::A4) << 10.0 << QSizeF(595.28, 841.89) << 30;
    }

    void pagesFollowEachOther()
    {
        QFETCH(int, paper);
        QFETCH(double, offset);
        QFETCH(QSizeF, paperPoints);
        QFETCH(int, fontSize);
        FrameFixture f;
        frmNotePad *w = f.active();
        QFont font = w->Text1->document()->defaultFont();
        font.setPointSize(fontSize);
        w->Text1->document()->setDefaultFont(font);
        const int lineCount = 150;
        w->Text1->setTextInGroups(numberedLines(lineCount), 4);
        printToPdf(m_pdf, QPageSize::PageSizeId(paper), offset);
        print(w);

        const int pages = pageCount(m_pdf);
        QVERIFY2(pages >= 3, qPrintable(QString::number(pages)));
        QStringList all;
        for (int k = 1; k <= pages; ++k)
            all << pageLines(m_pdf, k);
        QCOMPARE(all.size(), lineCount);
        for (int i = 0; i < lineCount; ++i)
            QCOMPARE(all[i], QStringLiteral("Line %1").arg(i + 1, 3, 10, QLatin1Char('0')));

        const QList<Page> boxes = wordBoxes(m_pdf);
        QCOMPARE(boxes.size(), pages);
        const double inch = 72;
        for (int k = 0; k < pages; ++k) {
            const Page &p = boxes[k];
            QVERIFY(qAbs(p.size.width() - paperPoints.width()) < 1);
            QVERIFY(qAbs(p.size.height() - paperPoints.height()) < 1);
            QRectF ink;
            for (const Word &word : p.words)
                ink = ink.isNull() ? word.box : ink.united(word.box);
            const QString where = QStringLiteral("page %1: %2,%3 %4x%5")
                                      .arg(k + 1)
                                      .arg(ink.left())
                                      .arg(ink.top())
                                      .arg(ink.width())
                                      .arg(ink.height());
            // The text starts an inch from the left edge and within a line's ascent of an
            // inch from the top; nothing goes past the bottom margin.
            QVERIFY2(qAbs(ink.left() - inch) < 1.5, qPrintable(where));
            QVERIFY2(ink.top() >= inch - 1 && ink.top() < inch + fontSize, qPrintable(where));
            QVERIFY2(ink.bottom() <= p.size.height() - inch + 1, qPrintable(where));
            if (k + 1 < pages)
                QVERIFY2(ink.bottom() > p.size.height() - inch - 2.5 * fontSize, qPrintable(where));
        }
    }

    // The copy a job prints from is the document as QTextDocument::clone() copies it, block
    // for block, however many pieces it is made in: tables (merged cells, nested tables,
    // shaded cells), lists that run across pieces and tables, pictures, formats.
    void printCopyIsTheDocument()
    {
        QTextDocument doc;
        QFont font(QStringLiteral("DejaVu Serif"), 13);
        doc.setDefaultFont(font);
        doc.setIndentWidth(33);
        fillTableDocument(&doc, 400);
        int reports = 0;
        const std::unique_ptr<QTextDocument> copy = printcopy::copyDocument(&doc, [&](qsizetype done, qsizetype total) {
            ++reports;
            return done < total;
        });
        QVERIFY(copy);
        QVERIFY2(reports > 3, qPrintable(QString::number(reports)));
        const std::unique_ptr<QTextDocument> clone(doc.clone());
        const QStringList expected = structureOf(clone.get());
        const QStringList copied = structureOf(copy.get());
        QCOMPARE(copied.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(copied[i], expected[i]);
        // The list numbers run on through the whole document.
        const QStringList last = copied.filter(QStringLiteral("after 399"));
        QCOMPARE(last.size(), 1);
        QVERIFY2(last.first().endsWith(QStringLiteral(" 800.")), qPrintable(last.first()));
    }

    // A document with tables prints every cell's text, in order, over its pages, and the
    // same pages each time; printing leaves the document on screen as it was. (A line of a
    // nested table that a page break cuts can print at the foot of one page and again at the
    // top of the next, as it always did.)
    void tablesPrintInOrder()
    {
        FrameFixture f;
        RichTextControl *text = f.active()->Text1;
        fillTableDocument(text->document(), 60);
        const QStringList before = structureOf(text->document());
        printToPdf(m_pdf);
        print(f.active());
        const int pages = pageCount(m_pdf);
        QVERIFY2(pages >= 10, qPrintable(QString::number(pages)));
        QString all;
        for (int k = 1; k <= pages; ++k)
            all += pageLines(m_pdf, k).join(QLatin1Char('\n')) + QLatin1Char('\n');
        qsizetype at = 0;
        for (int s = 0; s < 60; ++s) {
            for (const QString &word :
                {QStringLiteral("Section %1"), QStringLiteral("s%1 r0 c0"), QStringLiteral("inner%1a"),
                    QStringLiteral("bullet%1 two"), QStringLiteral("s%1 r2 c1"), QStringLiteral("after %1")}) {
                const QString w = word.arg(s);
                const qsizetype found = all.indexOf(QRegularExpression(QStringLiteral("\\b%1\\b").arg(w)), at);
                QVERIFY2(found >= 0, qPrintable(w));
                at = found;
            }
        }
        QCOMPARE(structureOf(text->document()), before);
        // The copy printed from is freed in the background, the document left alone.
        QVERIFY(printCopiesFreed());
        QCOMPARE(structureOf(text->document()), before);
        const QString again = m_dir.filePath(QStringLiteral("again.pdf"));
        printToPdf(again);
        print(f.active());
        QCOMPARE(pageCount(again), pages);
        QCOMPARE(run("pdftotext", {"-layout", again, "-"}), run("pdftotext", {"-layout", m_pdf, "-"}));
    }

    // Before its progress window shows, a long job lets timers and paints through (the
    // windows keep answering), not input.
    void eventsPassBeforeTheProgressShows()
    {
        FrameFixture f;
        fillTableDocument(f.active()->Text1->document(), 60);
        printToPdf(m_pdf);
        printing::setProgressDelay(60 * 60 * 1000);
        bool ticked = false;
        QTimer::singleShot(0, [&] { ticked = true; });
        int tickedAtPage = 0;
        bool shown = false;
        printing::setPageObserver([&](int page, QProgressDialog *dialog) {
            shown = shown || dialog;
            if (ticked && !tickedAtPage)
                tickedAtPage = std::max(page, 1);
        });
        print(f.active());
        QVERIFY(!shown);
        QVERIFY(tickedAtPage > 0);
        QVERIFY(pageCount(m_pdf) > 5);
    }

    void emptyDocumentPrintsOnePage()
    {
        FrameFixture f;
        printToPdf(m_pdf);
        print(f.active());
        QCOMPARE(pageCount(m_pdf), 1);
        // One page must come out even without text, and it must be blank.
        QVERIFY(pageLines(m_pdf, 1).isEmpty());
    }

    // A line taller than the page still moves the job on: one line per page.
    void lineTallerThanPageEnds()
    {
        FrameFixture f;
        frmNotePad *w = f.active();
        // RTF gives font sizes in half points, so fs2000 is 1000 points, more than the 792 of the
        // page's height. Each page has to take a line that does not fit, or the job would never
        // move on.
        QVERIFY(w->Text1->loadRtf("{\\rtf1\\ansi{\\fonttbl{\\f0 DejaVu Sans;}}\\f0\\fs2000 A\\par B\\par C}"));
        printToPdf(m_pdf);
        print(w);
        QCOMPARE(pageCount(m_pdf), 3);
    }

    // The printed copy keeps what the window shows: bullets, bold, sizes.
    void formatsAndBulletsPrint()
    {
        FrameFixture f;
        RichTextControl *text = f.active()->Text1;
        text->setText(QStringLiteral("plain line\r\nbullet one\r\nbullet two\r\nBig bold"));
        // Positions count a line end as two characters. "plain line" has 10, so the first bullet
        // line starts at 12, the second at 24 and "Big bold" at 36. The selection from 12 to 32
        // ends inside the second bullet line, and a bullet belongs to the whole paragraph.
        text->setSelStart(12);
        text->setSelLength(20);
        text->setSelBullet(true);
        text->setSelStart(36);
        text->setSelLength(8);
        text->setSelBold(true);
        text->setSelFontSize(24.0);
        printToPdf(m_pdf);
        print(f.active());
        const QStringList lines = pageLines(m_pdf, 1);
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0], QString("plain line"));
        QCOMPARE(lines[1], QString("bullet one"));
        QCOMPARE(lines[2], QString("bullet two"));
        QCOMPARE(lines[3], QString("Big bold"));
        // The bold face shows in the name of a font used by the file; the text alone could not
        // tell it from the plain one.
        QVERIFY(run("pdffonts", {m_pdf}).contains("Bold"));
        const QList<Page> boxes = wordBoxes(m_pdf);
        QCOMPARE(boxes.size(), 1);
        double plainHeight = 0, bigHeight = 0;
        for (const Word &w : boxes[0].words) {
            if (w.text == QLatin1String("plain"))
                plainHeight = w.box.height();
            if (w.text == QLatin1String("Big"))
                bigHeight = w.box.height();
        }
        QVERIFY2(bigHeight > 1.8 * plainHeight, qPrintable(QStringLiteral("%1 %2").arg(bigHeight).arg(plainHeight)));

        // The bulleted lines are indented, and their bullets (discs, not text) are drawn in
        // the indent: dark pixels there, on a page rendered at one pixel per point.
        const QString png = m_dir.filePath(QStringLiteral("bullets"));
        // At 72 pixels per inch a pixel is a point, so the word boxes from pdftotext can be used
        // as pixel positions without scaling.
        run("pdftoppm", {"-r", "72", "-gray", "-png", "-singlefile", m_pdf, png});
        const QImage image(png + ".png");
        QVERIFY(!image.isNull());
        // Counts pixels darker than middle grey. The right edge is left out, so that the first
        // column of the neighbouring word does not count as a bullet.
        const auto darkIn = [&image](const QRectF &r) {
            int dark = 0;
            for (int y = int(r.top()); y <= int(r.bottom()); ++y)
                for (int x = int(r.left()); x < int(r.right()); ++x)
                    dark += qGray(image.pixel(x, y)) < 128;
            return dark;
        };
        QList<QRectF> bulletWords;
        for (const Word &w : boxes[0].words)
            if (w.text == QLatin1String("bullet"))
                bulletWords << w.box;
        QCOMPARE(bulletWords.size(), 2);
        for (const QRectF &word : bulletWords) {
            // The margin lies at 72 points. Text more than 10 points to the right of it is
            // indented, which leaves the strip between the two for the disc.
            QVERIFY2(word.left() > 72 + 10, qPrintable(QString::number(word.left())));
            QVERIFY(darkIn(QRectF(QPointF(72, word.top()), QPointF(word.left() - 1, word.bottom()))) > 0);
        }
        // No disc beside the plain line.
        for (const Word &w : boxes[0].words)
            if (w.text == QLatin1String("plain"))
                QCOMPARE(darkIn(QRectF(QPointF(40, w.box.top()), QPointF(w.box.left() - 1, w.box.bottom()))), 0);
    }

    // A numbered list the reader keeps in pieces prints its numbers on across them, with
    // and without a table before it (the copy then is laid out with the table), and every
    // mark stands beside its own item.
    void longNumberedListPrintsItsNumbers_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::newRow("list only") << QByteArray();
        QTest::newRow("after a table") << QByteArray(
            "\\trowd\\cellx2000\\cellx4000 \\pard\\intbl a\\cell b\\cell\\row\n");
    }
    void longNumberedListPrintsItsNumbers()
    {
        QFETCH(QByteArray, before);
        const int items = 3 * rtf::NumberedListChunk + 5;
        QByteArray bytes =
            "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\*\\listtable{\\list{\\listlevel\\levelnfc0}\\listid4}}"
            "{\\*\\listoverridetable{\\listoverride\\listid4\\ls1}}"
            + before;
        for (int i = 1; i <= items; ++i)
            bytes += "\\pard\\ls1 item " + QByteArray::number(i) + "\\par\n";
        FrameFixture f;
        QVERIFY(f.active()->Text1->loadRtf(bytes + "\\pard end}"));
        printToPdf(m_pdf);
        print(f.active());
        QStringList numbered;
        const QRegularExpression itemLine(QStringLiteral("^(\\d+)\\.\\s+item (\\d+)$"));
        for (int page = 1; page <= pdfInfo(m_pdf, "Pages").toInt(); ++page)
            for (const QString &line : pageLines(m_pdf, page))
                if (const auto m = itemLine.match(line); m.hasMatch())
                    numbered << m.captured(1) + "=" + m.captured(2);
        QCOMPARE(numbered.size(), items);
        for (int i = 1; i <= items; ++i)
            QCOMPARE(numbered[i - 1], QString::number(i) + "=" + QString::number(i));
        // The marks stand just before their items, where the first ones do.
        const QList<Word> words = wordBoxes(m_pdf).value(0).words;
        QHash<QString, QRectF> marks;
        double textLeft = 1e9;
        for (const Word &w : words) {
            if (w.text.endsWith(QLatin1Char('.')))
                marks.insert(w.text, w.box);
            if (w.text == QLatin1String("item"))
                textLeft = std::min(textLeft, w.box.left());
        }
        for (const char *m : {"1.", "17.", "33."}) {
            QVERIFY2(marks.contains(m), m);
            const double gap = textLeft - marks[m].right();
            QVERIFY2(gap > 0 && gap < 8, qPrintable(QStringLiteral("%1 %2").arg(m).arg(gap)));
        }
    }

    // A picture of an RTF file prints: the printed copy carries its image.
    void picturePrints()
    {
        FrameFixture f;
        RichTextControl *text = f.active()->Text1;
        QImage red(40, 30, QImage::Format_RGB32);
        red.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(red.save(&buffer, "PNG"));
        QVERIFY(text->loadRtf("{\\rtf1\\ansi before {\\pict\\pngblip\\picw40\\pich30\\picwgoal1200\\pichgoal900 "
            + png.toHex() + "} after}"));
        printToPdf(m_pdf);
        print(f.active());
        const QString png2 = m_dir.filePath(QStringLiteral("picture"));
        run("pdftoppm", {"-r", "72", "-png", "-singlefile", m_pdf, png2});
        const QImage page(png2 + ".png");
        QVERIFY(!page.isNull());
        int reds = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QRgb p = page.pixel(x, y);
                reds += qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60;
            }
        QVERIFY2(reds > 40 * 30, qPrintable(QString::number(reds))); // 60 x 45 points of red
    }

    // Thousands of pages: every page of a long document holds as many lines as the first,
    // up to its very end (the layout's coordinates must not run out on the way).
    void longDocumentPaginatesToItsEnd()
    {
        RichTextControl control;
        QFont font = control.document()->defaultFont();
        font.setPointSize(72);
        control.document()->setDefaultFont(font);
        const int lines = 40000;
        // 39999 line breaks make 40000 empty lines. TextLength() counts a break as two characters,
        // hence 79998.
        control.setText(QString(lines - 1, QLatin1Char('\n')));
        QCOMPARE(control.TextLength(), qsizetype(2 * (lines - 1)));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        RichTextControl::FormatRange range;
        range.hdcTarget = &printer;
        // In twips, 1440 to the inch: Letter paper with an inch left free on each side leaves 9360
        // by 12960, that is 6.5 by 9 inches.
        range.rc = QRect(1440, 1440, 12240 - 2880, 15840 - 2880);
        range.rcPage = QRect(0, 0, 12240, 15840);
        qsizetype perPage = 0;
        int pages = 0;
        for (;;) {
            // Returns the position where the next page starts, which becomes cpMin for the next
            // round. A result at or past the end of the text means that this was the last page.
            const qsizetype next = control.formatRange(&range, false);
            ++pages;
            if (next >= control.TextLength())
                break;
            // The first page sets the measure for all later ones. The last page left the loop
            // above and is not compared, as it may be shorter.
            if (perPage == 0)
                perPage = next - range.cpMin;
            QCOMPARE(next - range.cpMin, perPage);
            range.cpMin = next;
        }
        control.formatRange(nullptr, false);
        // Two characters per empty line, so at least six lines of 72 point type on a page 9 inches
        // high. The check also keeps the division below from dividing by zero.
        QVERIFY(perPage >= 2 * 6);
        // Lines divided by lines per page, rounded up. With 14 characters a page there are 7
        // lines, and (40000 + 6) / 7 gives 5715 pages: 5714 full ones and one with the last 2
        // lines.
        QCOMPARE(pages, int((lines + perPage / 2 - 1) / (perPage / 2)));
    }

    // The job carries the window's caption; text prints black whatever the colour scheme.
    void darkSchemePrintsBlackAndJobTakesCaption()
    {
        FrameFixture f;
        frmNotePad *w = f.active();
        const QPalette saved = QApplication::palette();
        QPalette dark = saved;
        dark.setColor(QPalette::Text, Qt::white);
        dark.setColor(QPalette::WindowText, Qt::white);
        dark.setColor(QPalette::Base, Qt::black);
        dark.setColor(QPalette::Window, Qt::black);
        QApplication::setPalette(dark);
        // A row of wide letters puts enough ink on the page for the darkest pixel to be solid and
        // not just a blended edge.
        w->Text1->setText(QStringLiteral("MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM"));
        printToPdf(m_pdf);
        print(w);
        // The palette belongs to the whole application. It goes back before the first check,
        // because a failed check leaves the function at once and later tests would run in dark
        // colours.
        QApplication::setPalette(saved);

        QCOMPARE(pdfInfo(m_pdf, "Title"), w->caption());
        const QString png = m_dir.filePath(QStringLiteral("dark"));
        run("pdftoppm", {"-r", "100", "-gray", "-png", "-singlefile", m_pdf, png});
        QImage image(png + ".png");
        QVERIFY(!image.isNull());
        int darkest = 255;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                darkest = qMin(darkest, qGray(image.pixel(x, y)));
        // Text printed in the white of the scheme would leave every pixel near 255.
        QVERIFY2(darkest < 100, qPrintable(QString::number(darkest)));
        // White paper: the corner is not painted.
        QCOMPARE(qGray(image.pixel(2, 2)), 255);
    }

    // The Print items of all five sets print the same way.
    void everySetPrints_data()
    {
        QTest::addColumn<QString>("item");
        QTest::newRow("English") << "mnuFPrint";
        QTest::newRow("French") << "mnuImprimer";
        QTest::newRow("Spanish") << "mnuSPAPrintar";
        QTest::newRow("German") << "mnuGDPrintein";
        QTest::newRow("Italian") << "mnuIFStanpa";
    }

    void everySetPrints()
    {
        QFETCH(QString, item);
        FrameFixture f;
        f.active()->Text1->setText(QStringLiteral("alpha\r\nbravo"));
        printToPdf(m_pdf);
        f.showMenusOf(item);
        f.trigger(item);
        QCOMPARE(pageCount(m_pdf), 1);
        QCOMPARE(pageLines(m_pdf, 1), QStringList({"alpha", "bravo"}));
    }

    // Cancel in the progress dialog stops the job, while the pages are laid out or later
    // on: no file, no message.
    void cancelStopsTheJob_data()
    {
        QTest::addColumn<int>("cancelAt"); // 0: while laying out
        QTest::addColumn<int>("paragraphs");
        QTest::addColumn<int>("linesEach");
        QTest::addColumn<bool>("existing"); // the file printed to is there already
        QTest::addColumn<bool>("tables");   // a document with tables, copied in pieces
        // 1600 paragraphs: the layout reports its progress three times.
        QTest::newRow("laying out") << 0 << 1600 << 1 << false << false;
        QTest::newRow("second page") << 2 << 1600 << 1 << false << false;
        // Fewer paragraphs, each long: the layout reports by the time they take.
        QTest::newRow("laying out long paragraphs") << 0 << 120 << 400 << false << false;
        // The file printed to before stays as it was.
        QTest::newRow("laying out, over a file") << 0 << 1600 << 1 << true << false;
        QTest::newRow("second page, over a file") << 2 << 1600 << 1 << true << false;
        // Its first report comes while the copy is being made.
        QTest::newRow("copying tables") << 0 << 400 << 0 << false << true;
        QTest::newRow("copying tables, over a file") << 0 << 400 << 0 << true << true;
        QTest::newRow("tables, second page") << 2 << 400 << 0 << false << true;
    }

    void cancelStopsTheJob()
    {
        QFETCH(int, cancelAt);
        QFETCH(int, paragraphs);
        QFETCH(int, linesEach);
        QFETCH(bool, existing);
        QFETCH(bool, tables);
        FrameFixture f;
        frmNotePad *w = f.active();
        QByteArray before;
        if (existing) {
            w->Text1->setText(QStringLiteral("printed before"));
            printToPdf(m_pdf);
            print(w);
            before = readAll(m_pdf);
            QVERIFY(before.contains("%%EOF"));
        }
        if (tables) {
            QTextDocument doc;
            fillTableDocument(&doc, paragraphs);
            QVERIFY(w->Text1->loadRtf(rtf::writeRtf(&doc)));
        } else {
            w->Text1->setTextInGroups(numberedLines(paragraphs * linesEach), linesEach);
        }
        printToPdf(m_pdf);
        printing::setProgressDelay(0);
        QList<int> seen;
        bool sawDialog = false;
        printing::setPageObserver([&](int page, QProgressDialog *dialog) {
            seen << page;
            if (page == cancelAt && dialog && !dialog->wasCanceled()) {
                sawDialog = dialog->isVisible()
                    && dialog->labelText().contains(page ? QLatin1String("Page 2") : QLatin1String("Preparing"));
                // Cancelled before half of it is prepared: while the copy is made.
                if (tables && !page)
                    sawDialog = sawDialog && dialog->labelText().contains(QRegularExpression("\\((\\d|[1-4]\\d)%\\)"));
                auto *cancel = dialog->findChild<QPushButton *>();
                QVERIFY(cancel);
                QTest::mouseClick(cancel, Qt::LeftButton);
            }
        });
        print(w);
        QVERIFY(sawDialog);
        // Page 1 begins, the layout reports, and nothing comes after the cancelled step.
        QVERIFY(seen.size() >= 2);
        QCOMPARE(seen.first(), 1);
        QCOMPARE(seen.last(), cancelAt);
        QCOMPARE(seen.count(0), seen.size() - (cancelAt ? 2 : 1));
        if (existing)
            QVERIFY(readAll(m_pdf) == before);
        else
            QVERIFY(!QFile::exists(m_pdf));
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(printCopiesFreed());
    }

    // A quick job never shows its progress.
    void quickJobShowsNoProgress()
    {
        FrameFixture f;
        f.active()->Text1->setText(QStringLiteral("short"));
        printToPdf(m_pdf);
        // An hour: no job here lasts that long, so any dialog passed to the observer is one too
        // many.
        printing::setProgressDelay(60 * 60 * 1000);
        int shown = 0;
        printing::setPageObserver([&](int, QProgressDialog *dialog) { shown += dialog != nullptr; });
        print(f.active());
        QCOMPARE(shown, 0);
        QCOMPARE(pageCount(m_pdf), 1);
    }

    // A file that cannot be written, or only in part, stops the job with one message that
    // holds the system's words, and leaves no file behind.
    void unwritableFileGivesOneMessage_data()
    {
        QTest::addColumn<bool>("fullDisk");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing folder") << false << "No such file or directory";
        QTest::newRow("full disk") << true << "No space left on device";
    }

    void unwritableFileGivesOneMessage()
    {
        QFETCH(bool, fullDisk);
        QFETCH(QString, reason);
        QString file = m_dir.filePath(QStringLiteral("no/such/folder/out.pdf"));
        const QString small = m_dir.filePath(QStringLiteral("small"));
        // A file system of 64 KB in memory runs full while the PDF of 3000 lines is written.
        // Mounting needs rights the user may not have, in which case the row is skipped.
        if (fullDisk) {
            QDir().mkpath(small);
            int code = -1;
            const QByteArray why = run("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", small}, &code);
            if (code != 0)
                QSKIP(qPrintable("a small disk needs mount: " + QString::fromUtf8(why)));
            file = small + QStringLiteral("/out.pdf");
        }
        // Unmounts on every way out, failed checks included. Being declared before the frame and
        // the answers, it runs after both are gone.
        const auto unmount = qScopeGuard([&] {
            if (fullDisk)
                run("umount", {small});
        });
        FrameFixture f;
        f.active()->Text1->setTextInGroups(numberedLines(3000), 1);
        printToPdf(file);
        ScriptedAnswerer answers;
        answers.queueButton(platform::MsgAnswer::Ok);
        print(f.active());
        // Exactly one: the later write errors of the same job must not bring up further messages.
        QCOMPARE(answers.questions().size(), 1);
        const platform::ModalQuestion q = answers.lastQuestion();
        QCOMPARE(q.title, QString("Quillane"));
        QCOMPARE(q.style, int(platform::MsgStyle::Critical));
        QVERIFY2(q.text.startsWith(QLatin1String("Untitled could not be printed.\n")), qPrintable(q.text));
        QVERIFY2(q.text.contains(reason), qPrintable(q.text));
        QVERIFY(!QFile::exists(file));
    }

    // Printer setup: the dialog gets the printer itself; a new paper width reaches the
    // lines of every editor window, a cancelled dialog changes nothing.
    void printerSetupMatchesEveryWindow_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<int>("paper");
        QTest::addColumn<int>("lineWidth");
        // Widths are in twips less an inch on both sides. A4 is 210 mm wide, 11906 twips, which
        // leaves 9026; Letter and Legal are both 8.5 inches, 12240, which leaves 9360.
        QTest::newRow("a4") << true << int(QPageSize::A4) << 11906 - 2880;
        QTest::newRow("legal, as wide as letter") << true << int(QPageSize::Legal) << 12240 - 2880;
        QTest::newRow("cancelled") << false << int(QPageSize::A4) << 12240 - 2880;
    }

    void printerSetupMatchesEveryWindow()
    {
        QFETCH(bool, accept);
        QFETCH(int, paper);
        QFETCH(int, lineWidth);
        platform::Printer::instance().reset();
        // The paper is set before the frame is made, so the windows take their first line width
        // from Letter, as checked below.
        printToPdf(m_pdf, QPageSize::Letter);
        FrameFixture f;
        f.trigger("mnuFNew");
        frmNotePad *first = f.window(1);
        frmNotePad *second = f.window(2);
        QCOMPARE(first->Text1->targetLineWidthTwips(), 12240 - 2880);
        PrinterSetupAnswerer answerer([&](QPrinter *printer) {
            // The dialog changes the printer only when the person confirms.
            if (accept)
                printer->setPageSize(QPageSize(QPageSize::PageSizeId(paper)));
            return accept;
        });
        // Started from the second window, yet the first has to follow as well: the printer is
        // shared by all of them.
        f.trigger("mnuFPrintsetup", second);
        QCOMPARE(answerer.questions.size(), 1);
        QCOMPARE(answerer.questions[0].kind, platform::ModalQuestion::PrintSetup);
        // The very object, not a copy; otherwise a choice made in the dialog would not reach later
        // print jobs.
        QCOMPARE(answerer.questions[0].printer.printer, platform::Printer::instance().device());
        QCOMPARE(first->Text1->targetLineWidthTwips(), lineWidth);
        QCOMPARE(second->Text1->targetLineWidthTwips(), lineWidth);
        QCOMPARE(first->Text1->wrapWidthTwips(), second->Text1->wrapWidthTwips());
    }

    // Printing to a file proposes the document's own folder and name, in its real case, or
    // Untitled in the documents folder; the real dialog shows that name.
    void printToFileProposesTheDocumentsName_data()
    {
        QTest::addColumn<QString>("file"); // the window's file, empty: untitled
        QTest::addColumn<QString>("proposed");
        QTest::newRow("untitled")
            << QString()
            << QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath("Untitled.pdf");
        QTest::newRow("mixed case") << "Docs/Print Me.Txt"
                                    << "Docs/Print Me.pdf";
        QTest::newRow("two dots") << "Docs/notes.v2.rtf"
                                  << "Docs/notes.v2.pdf";
        QTest::newRow("no extension") << "Docs/README"
                                      << "Docs/README.pdf";
    }
    void printToFileProposesTheDocumentsName()
    {
        QFETCH(QString, file);
        QFETCH(QString, proposed);
        QStandardPaths::setTestModeEnabled(true);
        const auto back = qScopeGuard([] { QStandardPaths::setTestModeEnabled(false); });
        QDir(m_dir.path()).mkpath("Docs");
        QDir::home().mkpath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
        if (proposed.startsWith("Docs/"))
            proposed = m_dir.filePath(proposed);
        platform::Printer::instance().reset();
        FrameFixture f;
        if (!file.isEmpty()) {
            QFile out(m_dir.filePath(file));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write("text\n");
            out.close();
            OpenDocumentFile(*f.frame, m_dir.filePath(file));
        }
        // A job printed before names the printer after the upper-case caption.
        platform::Printer::instance().device()->setDocName(f.active()->caption());
        PrinterSetupAnswerer answerer([](QPrinter *) { return false; });
        f.trigger("mnuFPrintsetup");
        QCOMPARE(answerer.questions.size(), 1);
        QCOMPARE(answerer.questions[0].printer.proposedFile, proposed);

        QPrintDialog dialog(platform::Printer::instance().device());
        dialog.setOptions(QAbstractPrintDialog::PrintToFile);
        platform::proposePrintFile(&dialog, proposed);
        dialog.show();
        auto *name = dialog.findChild<QLineEdit *>("filename");
        QVERIFY(name);
        QCOMPARE(name->text(), proposed);
        dialog.close();
    }

    // With no printer at all, Print says so and prints nothing.
    void noPrinterGivesTheMessage()
    {
        platform::Printer::instance().reset();
        FrameFixture f;
        f.active()->Text1->setText(QStringLiteral("text"));
        QVERIFY(!platform::Printer::instance().isSystemPrinter());
        ScriptedAnswerer answers;
        answers.queueButton(platform::MsgAnswer::Ok);
        f.trigger("mnuFPrint");
        QCOMPARE(answers.questions().size(), 1);
        QCOMPARE(answers.lastQuestion().text,
            QString("No printer is available. Choose a printer or a PDF file with Printer setup."));
        QCOMPARE(answers.lastQuestion().style, int(platform::MsgStyle::Exclamation));
        QCOMPARE(answers.lastQuestion().title, QString("Quillane"));
    }

    // A real queue: the job reaches it under the window's caption, with the text; a queue
    // that refuses jobs gives the print system's own words, once.
    void printsOnACupsQueue()
    {
        if (!m_cups)
            QSKIP(qPrintable(m_noCups));
        QString output;
        const QString queue = QStringLiteral("QuillaneTest%1").arg(QCoreApplication::applicationPid());
        QVERIFY2(m_cups->addQueue(queue, &output), qPrintable(output));
        platform::Printer::instance().reset();
        FrameFixture f;
        QVERIFY(platform::Printer::instance().isSystemPrinter());
        QCOMPARE(platform::Printer::instance().printerName(), queue);
        frmNotePad *w = f.active();
        w->Text1->setText(QStringLiteral("Printed on a queue\r\nsecond line"));
        w->setCaption(QStringLiteral("Quarterly report"));
        f.trigger("mnuFPrint");
        QTRY_COMPARE_WITH_TIMEOUT(m_cups->completedJobs().size(), 1, 60000);
        const QStringList files = QDir(m_cups->outFolder()).entryList({"*.pdf"}, QDir::Files);
        QCOMPARE(files.size(), 1);
        const QString pdf = QDir(m_cups->outFolder()).filePath(files[0]);
        QCOMPARE(pageLines(pdf, 1), QStringList({"Printed on a queue", "second line"}));
        // cups-pdf names its file after the job.
        QVERIFY2(files[0].startsWith(QLatin1String("Quarterly_report")), qPrintable(files[0]));

        // The printer's settings go with the job: paper and copies.
        QPrinter *device = platform::Printer::instance().device();
        device->setPageSize(QPageSize(QPageSize::Letter));
        device->setCopyCount(2);
        device->setCollateCopies(true);
        f.trigger("mnuFPrint");
        device->setCopyCount(1);
        QTRY_COMPARE_WITH_TIMEOUT(m_cups->completedJobs().size(), 2, 60000);
        QStringList second = QDir(m_cups->outFolder()).entryList({"*.pdf"}, QDir::Files);
        QCOMPARE(second.size(), 2);
        second.removeOne(files[0]);
        const QString copies = QDir(m_cups->outFolder()).filePath(second[0]);
        QCOMPARE(pageCount(copies), 2);
        QCOMPARE(pdfInfo(copies, "Page size").section(QLatin1Char(' '), 0, 2), QString("612 x 792"));

        m_cups->admin("cupsreject", {queue});
        ScriptedAnswerer answers;
        answers.queueButton(platform::MsgAnswer::Ok);
        f.showMenusOf("mnuGDPrintein");
        f.trigger("mnuGDPrintein");
        m_cups->admin("cupsaccept", {queue});
        QCOMPARE(answers.questions().size(), 1);
        const platform::ModalQuestion q = answers.lastQuestion();
        QCOMPARE(q.style, int(platform::MsgStyle::Critical));
        QVERIFY2(q.text.startsWith(QLatin1String("Quarterly report could not be printed.\n")), qPrintable(q.text));
        QVERIFY2(q.text.contains(QLatin1String("not accepting jobs")), qPrintable(q.text));
        QCOMPARE(m_cups->completedJobs().size(), 2);

        // A job cancelled half-way never reaches the queue.
        w->Text1->setTextInGroups(numberedLines(400), 1);
        printing::setProgressDelay(0);
        printing::setPageObserver([](int page, QProgressDialog *dialog) {
            if (page == 2 && dialog)
                QTest::mouseClick(dialog->findChild<QPushButton *>(), Qt::LeftButton);
        });
        f.chooseLanguage(0);
        f.trigger("mnuFPrint");
        const QString jobs = QString::fromUtf8(m_cups->admin("lpstat", {"-W", "all", "-o", queue}));
        QCOMPARE(jobs.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 2);
    }

private:
    // Empty when no server could be started; the queue test looks at this and skips with the text
    // in m_noCups.
    std::unique_ptr<CupsSandbox> m_cups;
    QString m_noCups;
    QTemporaryDir m_dir;
    QString m_pdf;
    int m_count = 0;
};

// Brings up a full widget application, which the editor windows, palettes and dialogs used here
// need.
QTEST_MAIN(tst_printing)
#include "tst_printing.moc"
