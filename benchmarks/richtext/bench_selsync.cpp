// Times the format bar's selection sync (one scan of the selection's formats, then the
// toolbar buttons and font boxes) and a keystroke with its sync, in the frame's first window:
// on a 20 MB RTF document of varied formatting and on a 100 MB plain text read as the open
// path reads it. Each figure: min / median / max over its runs, and the median as a share
// of the 16 ms a frame of the screen lasts. Run under Xvfb or offscreen; the argument "rtf"
// or "text" runs one of the two documents alone (the 100 MB text takes minutes, most of them
// the control's first layout of it).
#include "app/FormatBar.h"
#include "app/frmMDI.h"
#include "components/RichTextControl.h"
#include "components/SelectionFormats.h"
#include "document/frmNotePad.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr double FrameMs = 16.0;

// Paragraphs of words with bold and italic runs, two fonts and sizes, some centred and
// some bulleted: a selection of all of it is mixed in every property.
QByteArray makeRtf(qsizetype targetBytes, bool uniform)
{
    static const char *const words[] = {
        "lorem", "ipsum", "dolor", "sit", "amet", "quill", "pane", "text", "window", "frame", "paragraph", "line"};
    QRandomGenerator rng(5);
    QByteArray out;
    out.reserve(targetBytes + 4096);
    out += "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss DejaVu Sans;}{\\f1\\froman DejaVu Serif;}}\n";
    int paragraph = 0;
    while (out.size() < targetBytes) {
        const int kind = uniform ? 1 : paragraph % 50;
        if (kind == 0)
            out += "\\pard\\qc\\f1\\fs28 ";
        else if (kind >= 10 && kind < 14)
            out += "\\pard\\ql\\f0\\fs20{\\*\\pn\\pnlvlblt\\pnf0\\pnindent360{\\pntxtb\\'b7}}\\fi-360\\li720 ";
        else
            out += "\\pard\\ql\\f0\\fs20 ";
        const int count = 8 + rng.bounded(10);
        for (int w = 0; w < count; ++w) {
            const int style = uniform ? 2 : rng.bounded(20);
            if (style == 0)
                out += "{\\b ";
            else if (style == 1)
                out += "{\\i ";
            out += words[rng.bounded(12)];
            if (style <= 1)
                out += "}";
            out += ' ';
        }
        out += "\\par\n";
        ++paragraph;
    }
    // The one paragraph unlike the others comes last.
    if (uniform)
        out += "\\pard\\qc\\f1\\fs28{\\b\\i\\ul\\strike last}\\par\n";
    out += "}";
    return out;
}

QString makeText(qsizetype targetChars)
{
    static const char *const words[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta"};
    QRandomGenerator rng(3);
    QString text;
    text.reserve(targetChars + 200);
    while (text.size() < targetChars) {
        const int count = 5 + rng.bounded(10);
        for (int w = 0; w < count; ++w) {
            if (w)
                text += QLatin1Char(' ');
            text += QLatin1String(words[rng.bounded(6)]);
        }
        text += QLatin1String("\r\n");
    }
    return text;
}

struct Figures {
    double min, median, max;
};

Figures measure(int runs, const std::function<void(int)> &step)
{
    std::vector<double> ms;
    ms.reserve(size_t(runs));
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        step(i);
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2], ms.back()};
}

void report(const char *document, const char *what, const Figures &f)
{
    std::printf("%-10s %-52s min %8.3f  median %8.3f  max %8.3f ms   median/16ms %5.2f\n", document, what, f.min,
        f.median, f.max, f.median / FrameMs);
    std::fflush(stdout);
}

void typeKey(RichTextControl *text, QChar c)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QString(c));
    QApplication::sendEvent(text, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QString(c));
    QApplication::sendEvent(text, &release);
}

// The first cursor placed at the end of a document asks for the layout of every paragraph
// before it (for the caret's x position); that cost belongs to the control, and is timed once
// here so that the figures below show the sync's own.
void laidOut(RichTextControl *text)
{
    QElapsedTimer t;
    t.start();
    QTextCursor c(text->document());
    c.setPosition(text->document()->characterCount() - 1);
    std::printf("first cursor at the end (the layout of the whole document): %.1f s\n", t.elapsed() / 1000.0);
}

void run(const char *name, frmMDI &frame, RichTextControl *text, bool throughTheControl)
{
    const qsizetype length = text->TextLength();
    QRandomGenerator rng(9);
    laidOut(text);
    Q_UNUSED(length);

    // The whole document selected: the case a select-all or a long drag ends in.
    report(name, "scan of the whole document", measure(15, [&](int) {
        QTextCursor c(text->document());
        c.setPosition(0);
        c.setPosition(text->document()->characterCount() - 1, QTextCursor::KeepAnchor);
        (void)ScanSelectionFormats(c);
    }));
    // Selections are made with the text cursor, as the mouse and the keys make them, so the
    // figures hold the sync and not the mapping of SelStart and SelLength.
    const int end = text->document()->characterCount() - 1;
    auto selectRange = [text](int anchor, int position) {
        QTextCursor c(text->document());
        c.setPosition(anchor);
        c.setPosition(position, QTextCursor::KeepAnchor);
        text->setTextCursor(c);
    };
    // The sync alone: the scan and the bar's buttons and boxes, for a selection not shown.
    auto syncOf = [&](int anchor, int position) {
        QTextCursor c(text->document());
        c.setPosition(anchor);
        c.setPosition(position, QTextCursor::KeepAnchor);
        frame.formatBar().sync(ScanSelectionFormats(c));
    };
    report(name, "sync of the whole document selected", measure(15, [&](int i) { syncOf(i % 2, end); }));
    report(name, "sync of a drag step (selection grows)",
        measure(200, [&](int i) { syncOf(end / 2, qMin(end, end / 2 + (i + 1) * 997)); }));
    if (throughTheControl) {
        // The same through the control: its own repaint of the selection included.
        report(name, "select all (cursor on the control, sync)", measure(15, [&](int i) { selectRange(i % 2, end); }));
        report(name, "drag step (cursor on the control, sync)",
            measure(200, [&](int i) { selectRange(end / 2, qMin(end, end / 2 + (i + 1) * 997)); }));
    }

    // A uniform stretch in a varied document: every paragraph of it must be seen.
    report(name, "scan of 2000 uniform characters", measure(200, [&](int i) {
        QTextCursor c(text->document());
        const int at = int(rng.bounded(qMax(1, text->document()->characterCount() - 3000)));
        c.setPosition(at);
        c.setPosition(at + 2000 + i % 2, QTextCursor::KeepAnchor);
        (void)ScanSelectionFormats(c);
    }));

    // Caret moves and keystrokes in the middle, each with its sync.
    report(name, "caret move (cursor, sync)", measure(throughTheControl ? 300 : 30, [&](int) {
        const int at = int(rng.bounded(end));
        selectRange(at, at);
    }));
    selectRange(end / 2, end / 2);
    const int keys = throughTheControl ? 100 : 20;
    report(name, "keystroke in the middle (typed, sync)",
        measure(keys, [&](int i) { typeKey(text, QChar(u'a' + i % 26)); }));
    // The same without the sync, to tell its share from the control's own.
    QObject::disconnect(text, &RichTextControl::SelChange, &frame.formatBar(), nullptr);
    report(name, "keystroke in the middle, no sync (control alone)",
        measure(keys, [&](int i) { typeKey(text, QChar(u'a' + i % 26)); }));
    report(name, "sync at the caret alone", measure(300, [&](int) { frame.formatBar().syncFrom(text); }));
    frame.formatBar().watch(frame.activeDocument());
}

// Everything alike but the last paragraph: a selection of all the rest is uniform in every
// property, so the scan must see every paragraph and every run of it.
void runUniform(frmMDI &frame, RichTextControl *text)
{
    QElapsedTimer t;
    t.start();
    if (!text->loadRtf(makeRtf(20 << 20, true)))
        return;
    std::printf(
        "20 MB uniform RTF: %d paragraphs, loaded in %.1f s\n", text->document()->blockCount(), t.elapsed() / 1000.0);
    laidOut(text);
    const int end = text->document()->lastBlock().previous().position() - 1;
    report("uniform", "scan of all but the last paragraph", measure(15, [&](int i) {
        QTextCursor c(text->document());
        c.setPosition(i % 2);
        c.setPosition(end, QTextCursor::KeepAnchor);
        (void)ScanSelectionFormats(c);
    }));
    report("uniform", "select all but the last paragraph (cursor, sync)", measure(15, [&](int i) {
        QTextCursor c(text->document());
        c.setPosition(i % 2);
        c.setPosition(end, QTextCursor::KeepAnchor);
        text->setTextCursor(c);
    }));
    Q_UNUSED(frame);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    frmMDI frame;
    frame.load();
    RichTextControl *text = frame.activeDocument()->Text1;

    // "rtf" or "text" as the argument runs that part alone.
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    QElapsedTimer t;
    t.start();
    if (only != "text") {
        const QByteArray rtf = makeRtf(20 << 20, false);
        if (!text->loadRtf(rtf)) {
            std::fprintf(stderr, "the generated RTF did not load\n");
            return 1;
        }
        std::printf("20 MB RTF: %lld bytes, %d paragraphs, %zu formats, loaded in %.1f s\n", qlonglong(rtf.size()),
            text->document()->blockCount(), size_t(text->document()->allFormats().size()), t.elapsed() / 1000.0);
        run("20MB RTF", frame, text, true);
        runUniform(frame, text);
    }
    if (only == "rtf")
        return 0;

    t.restart();
    // As the open path reads a long plain text: lines kept in groups.
    text->setTextInGroups(makeText(100 << 20), 200);
    std::printf("100 MB text: %lld characters, %d paragraphs, set in %.1f s\n", qlonglong(text->TextLength()),
        text->document()->blockCount(), t.elapsed() / 1000.0);
    run("100MB text", frame, text, false);
    return 0;
}
