// Typing into a big document while its recovery copy is being written: the 20 MB RTF file
// and the 100 MB plain-text file (made by bench_files --generate) are opened in the real
// frame, and keys are typed while a copy is under way, each at a different moment of the
// write. A keystroke runs from the key until the control has painted it; a key that comes
// during a write first stops it. Given next to the same keys with no copies kept, and the
// time one whole copy takes on its thread.
//   bench_recovery DIR
#include "app/frmMDI.h"
#include "components/RichTextControl.h"
#include "document/FileCommands.h"
#include "document/Recovery.h"
#include "document/frmNotePad.h"
#include "platform/Icons.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double ms(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e6; }

void report(const char *what, std::vector<double> v)
{
    if (v.empty()) {
        std::printf("  %-48s (none)\n", what);
        return;
    }
    std::sort(v.begin(), v.end());
    std::printf("  %-48s n %3zu  min %6.2f  median %6.2f  p90 %6.2f  max %6.2f ms  (one frame: 16.7 ms)%s\n", what,
        v.size(), v.front(), v[v.size() / 2], v[v.size() * 9 / 10], v.back(), v.back() > 16.7 ? "  OVER" : "");
}

// One keystroke at the end of the text, until it is painted.
double keystroke(RichTextControl *text, QChar c)
{
    QElapsedTimer t;
    t.start();
    QTest::keyClick(text, c.toLatin1());
    text->viewport()->repaint();
    return ms(t);
}

void run(const QString &path, const char *name)
{
    frmMDI frame;
    frame.load();
    QTest::qWaitForWindowExposed(&frame);
    OpenDocumentFile(frame, path);
    frmNotePad *w = frame.activeDocument();
    RichTextControl *text = w->Text1;
    QTest::keyClick(text, Qt::Key_End, Qt::ControlModifier);
    QTest::qWait(200);
    std::printf("%s: %lld characters in %d paragraphs\n", name, static_cast<long long>(text->TextLength()),
        text->document()->blockCount());

    // Without copies.
    std::vector<double> plain;
    for (int i = 0; i < 30; ++i) {
        plain.push_back(keystroke(text, QLatin1Char('a' + i % 26)));
        QTest::qWait(20);
    }

    Recovery recovery(frame);
    recovery.setPauseMs(0); // a copy as soon as anything changed
    recovery.start();
    QSignalSpy written(&recovery, &Recovery::copyWritten);
    // One whole copy, nothing typed meanwhile.
    keystroke(text, QLatin1Char('x'));
    QElapsedTimer whole;
    while (!recovery.isWriting())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    whole.start();
    while (written.isEmpty() && whole.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    const double copyMs = ms(whole);
    std::printf("  one copy on its own thread: %.0f ms, %.1f MB\n", copyMs,
        QFileInfo(recovery.copyPathOf(w)).size() / 1048576.0);

    // Keys that land during a write, at moments spread over it.
    QRandomGenerator rng(7);
    std::vector<double> during, after;
    for (int i = 0; i < 40; ++i) {
        QElapsedTimer wait;
        wait.start();
        while (!recovery.isWriting() && wait.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QElapsedTimer into;
        into.start();
        const double at = rng.bounded(copyMs * 0.9);
        while (ms(into) < at)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const bool wasWriting = recovery.isWriting();
        const double k = keystroke(text, QLatin1Char('a' + i % 26));
        (wasWriting ? during : after).push_back(k);
    }
    report("keystroke, no copies kept", plain);
    report("keystroke during a copy (stops it)", during);
    report("keystroke between copies", after);
    recovery.finish();
}

} // namespace

int main(int argc, char *argv[])
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_recovery DIR (with big.rtf and big.txt from bench_files --generate)\n");
        return 2;
    }
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    platform::installIconTheme();
    const QString dir = QString::fromLocal8Bit(argv[1]);
    run(dir + QStringLiteral("/big.rtf"), "20 MB RTF");
    run(dir + QStringLiteral("/big.txt"), "100 MB plain text");
    return 0;
}
