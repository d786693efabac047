// Printing big documents to PDF: a 20 MB RTF file and a 1 MB plain text, with the time to
// lay out and print, the pages per second and the peak memory.
//   bench_print --generate DIR        writes DIR/big.rtf and DIR/big.txt
//   bench_print --run rtf|text DIR    loads one of them into the control and prints it
//   bench_print --file FILE...        prints each RTF or text file (the peers benchmark's
//                                     tables2.rtf, tables20.rtf, ...) and tells the longest
//                                     step between two looks at the event loop; with
//                                     BENCH_PRINT_KEEP=1 the PDF stays beside it, FILE.pdf
#include "../Measure.h"

#include "components/RichTextControl.h"
#include "components/rtf/Rtf.h"
#include "document/Printing.h"
#include "platform/Printer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPrinter>
#include <QRandomGenerator>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>

namespace {

double seconds(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e9; }

// The kernel's VmHWM line holds the highest resident memory the process has reached. It never
// falls on its own and this program doesn't reset it, so a figure read after printing also covers
// the load. Without such a line the result is 0.
long peakKiB()
{
    QFile f("/proc/self/status");
    f.open(QIODevice::ReadOnly);
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

QString words(QRandomGenerator &rng, int count)
{
    static const char *const vocabulary[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "letter",
        "document", "window", "printer", "caf\xc3\xa9", "na\xc3\xafve"};
    QString out;
    for (int i = 0; i < count; ++i) {
        if (i)
            out += QLatin1Char(' ');
        out += QString::fromUtf8(vocabulary[rng.bounded(14)]);
    }
    return out;
}

void generate(const QString &dir)
{
    QRandomGenerator rng(42);
    // The RTF: paragraphs with bold, italic, two fonts, sizes and colours.
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextCharFormat plain, bold, italic, big;
    plain.setFontFamilies({"DejaVu Sans"});
    plain.setFontPointSize(11);
    bold = plain;
    bold.setFontWeight(QFont::Bold);
    italic = plain;
    italic.setFontItalic(true);
    italic.setFontFamilies({"DejaVu Serif"});
    big = plain;
    big.setFontPointSize(16);
    big.setForeground(QColor(0x20, 0x40, 0xA0));
    const QTextCharFormat *formats[] = {&plain, &bold, &italic, &big};
    const auto addParagraphs = [&](qsizetype count) {
        for (qsizetype p = 0; p < count; ++p) {
            for (int r = 0; r < 4; ++r)
                c.insertText(words(rng, 3 + int(rng.bounded(6))) + QLatin1Char(' '), *formats[rng.bounded(4)]);
            c.insertBlock();
        }
    };
    // Writing is measured once on a sample, then the document grows to the size wanted.
    const qsizetype Wanted =
        qsizetype(qEnvironmentVariableIntValue("BENCH_RTF_MB") ? qEnvironmentVariableIntValue("BENCH_RTF_MB") : 20)
        << 20;
    qsizetype paragraphs = 2000;
    addParagraphs(paragraphs);
    QByteArray rtf = rtf::writeRtf(&doc);
    while (rtf.size() < Wanted) {
        const qsizetype more = std::max<qsizetype>(1000, (Wanted - rtf.size()) / (rtf.size() / paragraphs) + 100);
        addParagraphs(more);
        paragraphs += more;
        rtf = rtf::writeRtf(&doc);
    }
    QFile r(dir + "/big.rtf");
    r.open(QIODevice::WriteOnly);
    r.write(rtf);

    QString text;
    while (text.size() < (1 << 20))
        text += words(rng, 4 + int(rng.bounded(12))) + QStringLiteral("\r\n");
    QFile t(dir + "/big.txt");
    t.open(QIODevice::WriteOnly);
    t.write(text.toUtf8());
    std::printf("generated big.rtf (%.1f MB) and big.txt (%.1f MB)\n", rtf.size() / 1048576.0, t.size() / 1048576.0);
}

int run(const QString &scenario, const QString &dir)
{
    QFile in(dir + (scenario == "rtf" ? "/big.rtf" : "/big.txt"));
    in.open(QIODevice::ReadOnly);
    const QByteArray bytes = in.readAll();
    RichTextControl control;
    control.setWindowTitle(scenario == "rtf" ? "BIG.RTF" : "BIG.TXT");
    QElapsedTimer t;
    t.start();
    if (scenario == "rtf")
        control.loadRtf(bytes);
    else
        control.setText(QString::fromUtf8(bytes));
    const double load = seconds(t);
    const long loaded = peakKiB();
    std::printf("%s: %.1f MB, %lld characters in %d paragraphs, loaded in %.2f s (peak %ld MB)\n", qPrintable(scenario),
        bytes.size() / 1048576.0, qlonglong(control.TextLength()), control.document()->blockCount(), load,
        loaded / 1024);
    std::fflush(stdout);

    const QString pdf = dir + "/" + scenario + ".pdf";
    platform::Printer &printer = platform::Printer::instance();
    printer.device()->setOutputFormat(QPrinter::PdfFormat);
    printer.device()->setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::Letter));
    int pages = 0;
    double firstPage = 0;
    printing::setPageObserver([&](int page, QProgressDialog *) {
        pages = page;
        if (page == 2)
            firstPage = seconds(t);
        if (page > 0 && page % 1000 == 0) {
            std::printf("  page %d after %.1f s\n", page, seconds(t));
            std::fflush(stdout);
        }
    });
    t.restart();
    PrintDocument(&control, printing::PageMargin, printing::PageMargin, printing::PageMargin, printing::PageMargin);
    const double print = seconds(t);
    std::printf("  printed %d pages to PDF (%.1f MB) in %.2f s: first page after %.2f s (the layout), "
                "%.0f pages per second; peak memory %ld MB\n",
        pages, QFile(pdf).size() / 1048576.0, print, firstPage, pages / print, peakKiB() / 1024);
    return 0;
}

// The longest time the print keeps the event loop waiting: the job lets events through
// where it tells its progress (each page and each reported step of the copy and layout);
// a 1 ms timer records its longest gap, as the progress window sees the thread.
int printFiles(const QStringList &files)
{
    printing::setProgressDelay(0); // the window shows, and events go through, from the start
    for (const QString &file : files) {
        RichTextControl control;
        control.setWindowTitle(file.section(QLatin1Char('/'), -1).toUpper());
        QElapsedTimer t;
        t.start();
        if (!control.LoadFile(file)) {
            std::printf("%s: could not be read\n", qPrintable(file));
            continue;
        }
        control.finishLoading();
        const double load = measure::ms(t);
        const QString pdf = file + QStringLiteral(".pdf");
        platform::Printer &printer = platform::Printer::instance();
        printer.reset();
        printer.device()->setOutputFormat(QPrinter::PdfFormat);
        printer.device()->setOutputFileName(pdf);
        printer.setPageSize(QPageSize(QPageSize::Letter));
        int pages = 0;
        double firstPage = 0;
        printing::setPageObserver([&](int page, QProgressDialog *) {
            if (page > pages)
                pages = page;
            if (page == 2 && firstPage == 0)
                firstPage = measure::ms(t);
        });
        measure::LatencyProbe probe;
        probe.start();
        t.restart();
        PrintDocument(&control, printing::PageMargin, printing::PageMargin, printing::PageMargin, printing::PageMargin);
        const double whole = measure::ms(t);
        // What the job leaves for the event loop (freeing its copy) holds the thread too.
        QElapsedTimer after;
        after.start();
        measure::runUntil(
            [] { return !qApp->findChild<QObject *>("PrintCopyDisposal", Qt::FindDirectChildrenOnly); }, 120000);
        const double freed = measure::ms(after);
        probe.stop();
        std::printf("%-18s %6d paragraphs (loaded in %6.0f ms): %5d pages in %7.0f ms, first page after %7.0f ms; "
                    "copy freed %6.0f ms later; event loop held at most %6.1f ms%s\n",
            qPrintable(file.section(QLatin1Char('/'), -1)), control.document()->blockCount(), load, pages, whole,
            firstPage, freed, probe.maxGapMs(), probe.maxGapMs() > 100 ? "  OVER 100" : "");
        std::fflush(stdout);
        if (!qEnvironmentVariableIsSet("BENCH_PRINT_KEEP"))
            QFile::remove(pdf);
    }
    printing::setPageObserver({});
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == "--generate") {
        generate(args[2]);
        return 0;
    }
    if (args.size() == 4 && args[1] == "--run")
        return run(args[2], args[3]);
    if (args.size() >= 3 && args[1] == "--file")
        return printFiles(args.mid(2));
    std::fprintf(stderr, "usage: bench_print --generate DIR | --run rtf|text DIR | --file FILE...\n");
    return 2;
}
