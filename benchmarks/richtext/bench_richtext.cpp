// Key to screen in a real window: a big file is opened in the program's frame, then keys
// are sent (typing, caret moves, selection changes) at its start, middle and end, and the
// selection is set at random places the way Find and the Sel members do. Each time runs
// from the synthetic key (or the member call) until the X server shows a changed picture
// of the text around the caret. Spelling is on (the window's English dictionary), and Copy
// is timed with the RTF and HTML flavours offered beside the text. Run under Xvfb (run.sh
// does).
//   bench_richtext FILE
#include "app/frmMDI.h"
#include "components/LazyDocumentLayout.h"
#include "components/RichTextControl.h"
#include "components/SpellChecker.h"
#include "document/EditCommands.h"
#include "document/FileCommands.h"
#include "document/frmNotePad.h"
#include "platform/Icons.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QScrollBar>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

// What the X server shows of the control's viewport around the caret (or all of it).
QImage shown(RichTextControl *text, bool whole)
{
    QWidget *view = text->viewport();
    QRect r = view->rect();
    if (!whole) {
        // The caret's line and three lines above and below it, the whole width.
        const QRect caret = text->cursorRect();
        r = QRect(0, caret.top() - 3 * caret.height(), view->width(), 7 * caret.height()).intersected(view->rect());
    }
    const QPoint g = view->mapToGlobal(r.topLeft());
    return view->screen()->grabWindow(0, g.x(), g.y(), r.width(), r.height()).toImage();
}

// Runs the action, then waits for the picture to change; returns milliseconds.
double toScreen(RichTextControl *text, const std::function<void()> &action, bool whole = false)
{
    QCoreApplication::processEvents();
    const QImage before = shown(text, whole);
    QElapsedTimer t;
    t.start();
    action();
    while (t.elapsed() < 5000) {
        QCoreApplication::processEvents();
        if (shown(text, whole) != before)
            break;
    }
    return t.nsecsElapsed() / 1e6;
}

void report(const char *what, std::vector<double> ms, double limit)
{
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    std::printf("  %-44s min %7.1f  median %7.1f  max %7.1f ms   limit %5.0f ms, median/limit %.2f%s\n", what,
        ms.front(), median, ms.back(), limit, median / limit, median > limit ? "  OVER" : "");
}

std::vector<double> keys(RichTextControl *text, int count, Qt::Key key, Qt::KeyboardModifiers mods = {})
{
    std::vector<double> ms;
    for (int i = 0; i < count; ++i)
        ms.push_back(toScreen(text, [&] { QTest::keyClick(text, key, mods); }));
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_richtext FILE\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    QStandardPaths::setTestModeEnabled(true);
    QApplication::setCursorFlashTime(0); // a steady caret: only the key changes the picture
    platform::installIconTheme();
    frmMDI frame;
    frame.load();
    // All of it on the screen: the probe reads the picture back from the X server.
    frame.setGeometry(QRect(QPoint(0, 0), QSize(1200, 900)).intersected(frame.screen()->availableGeometry()));
    if (!QTest::qWaitForWindowExposed(&frame))
        return 1;
    OpenDocumentFile(frame, path);
    frmNotePad *w = frame.activeDocument();
    w->showMaximized();
    RichTextControl *text = w->Text1;
    text->finishLoading(); // a long text's rest arrives from the event loop: all of it first
    text->setFocus();
    QTest::qWait(200);
    const auto *lazy = qobject_cast<const LazyDocumentLayout *>(text->document()->documentLayout());
    std::printf("%s, %.1f MB, %lld characters, %d paragraphs, %s layout\n", qPrintable(QFileInfo(path).fileName()),
        QFileInfo(path).size() / 1048576.0, static_cast<long long>(text->TextLength()), text->document()->blockCount(),
        lazy ? "shown-only" : "full");

    // Spelling as a user has it: the dictionary loaded, the text in view checked.
    if (SpellChecker *checker = text->spellChecker()) {
        QElapsedTimer wait;
        wait.start();
        while (checker->state() == SpellChecker::State::Loading && wait.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(100);
        std::printf("  spelling %s: %s, %lld words marked near the view\n", qPrintable(checker->code()),
            checker->state() == SpellChecker::State::Ready ? "on" : "off",
            static_cast<long long>(text->misspeltWords().size()));
    }

    // The first key after the open, before anything else has touched the document.
    const double first = toScreen(text, [&] { QTest::keyClick(text, Qt::Key_A); });
    std::printf("  first key after the open                     %7.1f ms   limit    16 ms, ratio %.2f%s\n", first,
        first / 16, first > 16 ? "  OVER" : "");
    QTest::keyClick(text, Qt::Key_Backspace);

    // Setting the selection at random places, as Find does with a match.
    QRandomGenerator rng(5);
    std::vector<double> jumps;
    for (int i = 0; i < 15; ++i) {
        const qsizetype at = qsizetype(rng.bounded(quint64(text->TextLength())));
        jumps.push_back(toScreen(
            text,
            [&] {
                text->setSelStart(at);
                text->setSelLength(6);
            },
            true));
    }
    report("SelStart + SelLength at a random place", jumps, 100);
    if (lazy)
        std::printf("  paragraphs laid out after %zu jumps: %d of %d\n", jumps.size(), lazy->laidOutBlocks(),
            text->document()->blockCount());

    // Selections over the whole text: the primary selection is offered without its text.
    std::vector<double> toEnd, shrink;
    for (int i = 0; i < 5; ++i) {
        text->setSelStart(0);
        QTest::qWait(20);
        toEnd.push_back(
            toScreen(text, [&] { QTest::keyClick(text, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier); }));
        QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
        QTest::qWait(20);
        shrink.push_back(toScreen(text, [&] { QTest::keyClick(text, Qt::Key_Left, Qt::ShiftModifier); }));
    }
    report("selection to the end (Ctrl+Shift+End)", toEnd, 50);
    report("after Ctrl+A, Shift+Left", shrink, 50);

    const struct {
        const char *name;
        std::function<void()> go;
    } places[] = {
        {"start", [&] { text->setSelStart(0); }},
        {"middle", [&] { text->setSelStart(text->TextLength() / 2); }},
        {"end", [&] { text->setSelStart(text->TextLength()); }},
    };
    for (const auto &place : places) {
        place.go();
        QTest::qWait(100);
        std::printf(" at the %s:\n", place.name);
        report("typing a letter", keys(text, 20, Qt::Key_A), 16);
        report("caret left", keys(text, 20, Qt::Key_Left), 16);
        report("selection grows (Shift+Right)", keys(text, 20, Qt::Key_Right, Qt::ShiftModifier), 16);
        std::vector<double> split, join;
        for (int i = 0; i < 10; ++i) {
            split.push_back(toScreen(text, [&] { QTest::keyClick(text, Qt::Key_Return); }));
            join.push_back(toScreen(text, [&] { QTest::keyClick(text, Qt::Key_Backspace); }));
        }
        report("new paragraph (Return)", split, 16);
        report("paragraphs joined again (Backspace)", join, 16);
    }

    // Copy: the text as before, RTF and HTML offered beside it (made when a program asks).
    std::printf(" copy:\n");
    std::vector<double> whole, paragraph;
    for (int i = 0; i < 5; ++i) {
        text->setSelStart(0);
        text->setSelLength(text->TextLength());
        QElapsedTimer t;
        t.start();
        CopySelection(text);
        whole.push_back(t.nsecsElapsed() / 1e6);
        text->setSelStart(text->TextLength() / 2);
        text->setSelLength(2000);
        // The clipboard lets go of the whole document first: not part of the figure.
        QGuiApplication::clipboard()->clear();
        t.start();
        CopySelection(text);
        paragraph.push_back(t.nsecsElapsed() / 1e6);
    }
    report("Copy of the whole document", whole, 1000);
    report("Copy of 2000 characters (formats taken at once)", paragraph, 16);
    QElapsedTimer asked;
    asked.start();
    const qsizetype rtfBytes = QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/rtf")).size();
    std::printf("  RTF of those 2000 characters asked for         %7.1f ms (%lld bytes)\n", asked.nsecsElapsed() / 1e6,
        static_cast<long long>(rtfBytes));
    return 0;
}
