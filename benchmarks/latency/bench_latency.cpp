// How long the window's thread is held (the largest gap of a 1 ms timer, measure.h's probe)
// while a person opens a file, saves it, prints it and finds a word near its end, in the
// program's frame on a real X server, until 300 ms after it ends (so the first paint of an
// opened file counts); beside each, the operation's whole time. An operation
// that runs in one piece on the window's thread shows its whole time as the gap; one that
// works in slices or off the thread shows its longest slice. The window should never be
// held for more than 100 ms.
// For an open it also gives the first paint of the new window's text.
//   bench_latency [--open] FILE...   (run.sh makes the files: texts of 1, 10 and 100 MB, RTF;
//                                     --open: only the opens, each REPEAT times, default 1)
#include "../Measure.h"

#include "app/frmMDI.h"
#include "components/RichTextControl.h"
#include "document/FileCommands.h"
#include "document/Printing.h"
#include "document/frmNotePad.h"
#include "platform/Icons.h"
#include "platform/Modal.h"
#include "platform/Printer.h"
#include "search/Search.h"

#include <QApplication>
#include <QFileInfo>
#include <QPrinter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <optional>
#include <unistd.h>

namespace {

// Answers every message (a word not found, a question on save) with its first button.
class AnswerFirst : public platform::ModalHandler {
public:
    platform::ModalAnswer ask(const platform::ModalQuestion &, QWidget *) override
    {
        return platform::ModalAnswer::message(platform::MsgAnswer::Ok);
    }
};

// Notes when a text control's viewport other than `old` is first painted with text in it:
// the first screen of an opened file.
class FirstPaint : public QObject {
public:
    FirstPaint(const QElapsedTimer &clock, const QWidget *old) : m_clock(clock), m_old(old)
    {
        qApp->installEventFilter(this);
    }
    ~FirstPaint() override { qApp->removeEventFilter(this); }
    double ms() const { return m_ms; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_ms < 0 && event->type() == QEvent::Paint && m_clock.isValid()) {
            auto *control = qobject_cast<RichTextControl *>(watched->parent());
            if (control && control->viewport() == watched && control->viewport() != m_old
                && control->document()->characterCount() > 1)
                m_ms = measure::ms(m_clock);
        }
        return false;
    }

private:
    const QElapsedTimer &m_clock;
    const QWidget *m_old;
    double m_ms = -1;
};

// Starts the probe, runs the action from the event loop, turns the loop until done() and
// prints the largest gap and the whole time (and, given `painted`, the first paint of a new
// text control's viewport other than it).
void probe(const char *what, const QString &file, const std::function<void()> &action,
    const std::function<bool()> &done, int timeoutMs = 300000, const QWidget *painted = nullptr)
{
    measure::LatencyProbe p;
    QElapsedTimer t;
    bool started = false;
    std::optional<FirstPaint> first;
    if (painted)
        first.emplace(t, painted);
    QTimer::singleShot(0, [&] {
        t.start();
        started = true;
        action();
    });
    p.start();
    const bool ok = measure::runUntil([&] { return started && done(); }, timeoutMs);
    const double whole = measure::ms(t);
    // What the operation leaves for the event loop (the first paint of an opened file, its
    // layout) holds the window too.
    QElapsedTimer after;
    after.start();
    measure::runUntil([&] { return after.elapsed() >= 300; });
    p.stop();
    const QString shown = first ? QStringLiteral("   first paint %1 ms").arg(first->ms(), 7, 'f', 1) : QString();
    std::printf("  %-14s %-16s window held at most %7.1f ms   whole %8.1f ms%s%s%s\n", what,
        qPrintable(QFileInfo(file).fileName()), p.maxGapMs(), whole, qPrintable(shown),
        p.maxGapMs() > 100 ? "  OVER 100" : "", ok ? "" : "  (did not end)");
    std::fflush(stdout);
}

// A file that has stopped growing for a moment (work that finishes on another thread).
bool written(const QString &path, qint64 *lastSize)
{
    const QFileInfo info(path);
    if (!info.exists() || info.size() == 0)
        return false;
    const bool same = info.size() == *lastSize;
    *lastSize = info.size();
    return same;
}

// With HOLDS=ms in the environment, every event that held the thread longer than that is
// printed (its type and receiver): where a long hold comes from.
class TracingApplication : public QApplication {
public:
    TracingApplication(int &argc, char **argv)
        : QApplication(argc, argv), m_thresholdNs(qint64(qEnvironmentVariableIntValue("HOLDS")) * 1000000)
    { }
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_thresholdNs <= 0 || m_depth > 0)
            return QApplication::notify(receiver, event);
        const int type = event->type();
        const char *const className = receiver ? receiver->metaObject()->className() : "?";
        ++m_depth;
        QElapsedTimer t;
        t.start();
        const bool result = QApplication::notify(receiver, event);
        const qint64 took = t.nsecsElapsed();
        --m_depth;
        if (took >= m_thresholdNs)
            std::fprintf(stderr, "    held %6.1f ms by event %d to %s\n", took / 1e6, type, className);
        return result;
    }

private:
    const qint64 m_thresholdNs;
    int m_depth = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    TracingApplication app(argc, argv);
    // The files as absolute paths: the frame starts in the program's own folder.
    QStringList files;
    bool openOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--open") == 0)
            openOnly = true;
        else
            files << QFileInfo(QString::fromLocal8Bit(argv[i])).absoluteFilePath();
    }
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: bench_latency [--open] FILE...\n");
        return 2;
    }
    const int repeat = openOnly ? std::max(1, qEnvironmentVariableIntValue("REPEAT")) : 1;
    QStandardPaths::setTestModeEnabled(true);
    platform::installIconTheme();
    AnswerFirst answers;
    platform::setModalHandler(&answers);
    QTemporaryDir out;
    frmMDI frame;
    frame.load();
    frame.showMaximized();
    if (!QTest::qWaitForWindowExposed(&frame))
        return 1;
    std::printf("The window's thread held (largest gap of a 1 ms timer) and the whole time:\n");
    for (int i = 1; i <= files.size(); ++i) {
        const QString path = files.at(i - 1);
        const bool rtf = path.endsWith(QLatin1String(".rtf"), Qt::CaseInsensitive);
        frmNotePad *w = nullptr;
        for (int round = 0; round < repeat; ++round) {
            if (w) {
                w->Text1->document()->setModified(false);
                w->close();
                QTest::qWait(200);
            }
            frmNotePad *before = frame.activeDocument();
            probe(
                "open", path, [&] { OpenDocumentFile(frame, path); },
                [&] {
                    frmNotePad *w = frame.activeDocument();
                    return w && w != before && !w->Text1->isLoading();
                },
                300000, before ? before->Text1->viewport() : frame.window());
            w = frame.activeDocument();
            if (w == before) {
                w = nullptr;
                break;
            }
            QTest::qWait(200);
        }
        if (!w)
            continue;
        if (openOnly) {
            w->Text1->document()->setModified(false);
            w->close();
            QTest::qWait(200);
            continue;
        }

        const QString saved = out.filePath(QStringLiteral("saved%1.%2").arg(i).arg(rtf ? "rtf" : "txt"));
        qint64 size = -1;
        probe(
            "save", path,
            [&] {
                if (rtf)
                    w->Text1->SaveFile(saved);
                else
                    SaveTextFile(w, saved);
            },
            [&] { return written(saved, &size); });

        FindText = QStringLiteral("zanzibar");
        MatchCase = 0;
        SearchDirection = 1;
        w->Text1->setSelStart(0);
        FreshSearch = true;
        const qsizetype from = w->Text1->SelStart();
        probe(
            "find (first)", path, [&] { FindNextMatch(frame); }, [&] { return w->Text1->SelStart() != from; }, 20000);
        w->Text1->setSelStart(0);
        probe(
            "find (again)", path, [&] { FindNextMatch(frame); }, [&] { return w->Text1->SelStart() != 0; }, 20000);

        if (QFileInfo(path).size() <= (qint64(24) << 20)) {
            // Printing a 100 MB text makes some 30 000 pages: the smaller files only (the
            // 20 MB RTF files included).
            const QString pdf = out.filePath(QStringLiteral("printed%1.pdf").arg(i));
            platform::Printer &printer = platform::Printer::instance();
            printer.reset();
            printer.device()->setOutputFormat(QPrinter::PdfFormat);
            printer.device()->setOutputFileName(pdf);
            size = -1;
            probe(
                "print", path,
                [&] {
                    PrintDocument(w->Text1, printing::PageMargin, printing::PageMargin, printing::PageMargin,
                        printing::PageMargin);
                },
                [&] { return written(pdf, &size); });
        }
        w->Text1->document()->setModified(false);
        w->close();
        QTest::qWait(200);
        QFile::remove(saved);
    }
    return 0;
}
