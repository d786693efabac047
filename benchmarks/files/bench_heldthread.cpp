// The longest time the window's thread is held while a big document is saved (plain text
// and RTF), found in and printed: a 1 ms timer runs meanwhile and records its longest gap.
// The files are bench_files' (bench_files --generate DIR).
//   bench_heldthread --run text|rtf DIR [--before|--find]
// --before writes every save on the window's thread, as it was done before saves got a
// thread of their own; --find measures only Find: three presses from the start, then three
// first presses after an edit, with Match Case off and on (the presses come straight from
// the command, without the dialog that makes a search's room ready while it is open).
#include "../Measure.h"

#include "app/frmMDI.h"
#include "components/RichTextControl.h"
#include "document/FileCommands.h"
#include "document/Printing.h"
#include "document/frmNotePad.h"
#include "platform/Icons.h"
#include "platform/Printer.h"
#include "search/Search.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPrinter>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QTest>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <unistd.h>

namespace {

using measure::ms;

// Runs the operation with a 1 ms timer going: the operation's length, and the longest gap
// between two of the timer's ticks (the longest the event loop was kept from running).
struct Held {
    double total = 0;
    double longest = 0;
};

Held probe(const std::function<void()> &operation)
{
    Held held;
    measure::LatencyProbe latency;
    latency.start();
    QElapsedTimer clock;
    clock.start();
    operation();
    held.total = ms(clock);
    // The gap the operation's last stretch left, if it held the thread to its end.
    QTest::qWait(5);
    latency.stop();
    held.longest = latency.maxGapMs();
    return held;
}

void report(const char *what, const std::vector<Held> &runs)
{
    std::vector<double> longest, total;
    for (const Held &h : runs) {
        longest.push_back(h.longest);
        total.push_back(h.total);
    }
    std::sort(longest.begin(), longest.end());
    std::sort(total.begin(), total.end());
    std::printf("  %-34s held at most %7.1f ms (median of runs %7.1f, limit 100%s)   whole operation median %7.0f ms\n",
        what, longest.back(), longest[longest.size() / 2], longest.back() > 100 ? " OVER" : "",
        total[total.size() / 2]);
}

int run(const QString &scenario, const QString &dir, bool before, bool findOnly)
{
    const bool rtfFile = scenario == "rtf";
    const QString path = dir + (rtfFile ? "/big.rtf" : "/big.txt");
    const QString copy = dir + (rtfFile ? "/held-copy.rtf" : "/held-copy.txt");
    QStandardPaths::setTestModeEnabled(true);
    platform::installIconTheme();
    if (before)
        RichTextControl::setBackgroundSaveCharacters(std::numeric_limits<qsizetype>::max());

    frmMDI frame;
    frame.load();
    frame.setGeometry(QRect(QPoint(0, 0), QSize(1200, 900)).intersected(frame.screen()->availableGeometry()));
    if (!QTest::qWaitForWindowExposed(&frame))
        return 1;
    OpenDocumentFile(frame, path);
    frmNotePad *w = frame.activeDocument();
    if (!w)
        return 1;
    w->Text1->finishLoading();
    QTest::qWait(200);
    std::printf("%s file, %lld characters in %d paragraphs%s:\n", qPrintable(scenario),
        static_cast<long long>(w->Text1->TextLength()), w->Text1->document()->blockCount(),
        before ? ", every save on the window's thread" : "");

    // What a copy of the document to write from would cost: Qt's clone(), on the window's
    // thread, in one piece (the saves read the document itself on their thread instead).
    if (!findOnly) {
        QElapsedTimer c;
        c.start();
        std::unique_ptr<QTextDocument> clone(w->Text1->document()->clone());
        std::printf("  QTextDocument::clone() of it takes %.0f ms (%d paragraphs)\n", ms(c), clone->blockCount());
    }

    if (!findOnly) {
        // Saves as the menus make them: plain text through the text save, RTF through the control.
        std::vector<Held> saves;
        for (int i = 0; i < 3; ++i)
            saves.push_back(probe([&] { SaveTextFile(w, copy); }));
        report(rtfFile ? "Save (RTF)" : "Save (plain text)", saves);
        if (!rtfFile) {
            std::vector<Held> rtfSaves;
            const QString rtfCopy = dir + "/held-copy.rtf";
            for (int i = 0; i < 3; ++i)
                rtfSaves.push_back(probe([&] { SaveTextFile(w, rtfCopy); }));
            report("Save (RTF of the text)", rtfSaves);
            QFile::remove(rtfCopy);
        }
        QFile::remove(copy);
    }

    // Find, Match Case off (the dialog's default) and then on: a word near the end, press
    // after press, then the first press after an edit each time. (The RTF has no needle: its last words stand in; a word not found would ask.)
    FindText = rtfFile ? w->Text1->Text().right(24).trimmed() : QStringLiteral("needle at the end");
    SearchDirection = 1;
    for (int matchCase = 0; matchCase < 2; ++matchCase) {
        MatchCase = qint16(matchCase);
        FreshSearch = true;
        std::vector<Held> finds;
        for (int i = 0; i < 3; ++i) {
            w->Text1->setSelStart(0);
            w->Text1->setSelLength(0);
            QTest::qWait(50);
            finds.push_back(probe([&] { FindNextMatch(frame); }));
        }
        // The first press after an edit, which has to read the text from the document again.
        for (int i = 0; i < 3; ++i) {
            w->Text1->setSelStart(0);
            w->Text1->setSelText(QStringLiteral("x"));
            w->Text1->setSelStart(0);
            w->Text1->setSelLength(1);
            w->Text1->setSelText(QString());
            QTest::qWait(50);
            finds.push_back(probe([&] { FindNextMatch(frame); }));
        }
        report(matchCase ? "Find (whole text, Match Case on)" : "Find (whole text, Match Case off)", finds);
        std::printf("    the presses one by one:");
        for (const Held &h : finds)
            std::printf(" %.1f", h.longest);
        std::printf(" ms\n");
    }
    if (findOnly)
        return 0;

    // Print to a PDF file, through the Print command's own routine.
    platform::Printer &printer = platform::Printer::instance();
    printer.reset();
    QPrinter *device = printer.device();
    device->setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = dir + "/held.pdf";
    device->setOutputFileName(pdf);
    std::vector<Held> prints;
    // Preparing the pages only, and then the whole job, in separate runs: the job of the
    // 100 MB text has some 60 000 pages.
    int pages = 0;
    printing::setPageObserver([&](int page, QProgressDialog *dialog) {
        pages = std::max(pages, page);
        if (page >= 2 && dialog)
            dialog->cancel();
    });
    for (int i = 0; i < 3; ++i)
        prints.push_back(probe([&] { PrintDocument(frame, w); }));
    printing::setPageObserver({});
    report("Print (up to the second page)", prints);
    QFile::remove(pdf);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if ((args.size() == 4 || args.size() == 5) && args[1] == "--run")
        return run(
            args[2], args[3], args.size() == 5 && args[4] == "--before", args.size() == 5 && args[4] == "--find");
    std::fprintf(stderr, "usage: bench_heldthread --run text|rtf DIR [--before|--find]\n");
    return 2;
}
