// Opening, copying and saving big documents in a real window: a 100 MB plain-text file and
// a 20 MB RTF file. Each figure is given as min/median/max over several runs, next to its
// limit and next to the time to merely read, copy or write the same bytes.
//   bench_files --generate DIR        writes DIR/big.txt and DIR/big.rtf
//   bench_files --run text|rtf DIR    one open (with its peak memory), then copies and saves
//   bench_files --run rtf DIR FILE    the same with another RTF file (rtf_bench shape makes them)
//   bench_files --build-only DIR      only building big.txt's document, for a profiler
#include "../Measure.h"

#include "app/frmMDI.h"
#include "components/RichTextControl.h"
#include "components/rtf/Rtf.h"
#include "document/EditCommands.h"
#include "document/FileCommands.h"
#include "document/PlainText.h"
#include "document/frmNotePad.h"
#include "platform/Icons.h"
#include "platform/SafeFile.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

using measure::ms;

using measure::peakKiB;

// Lets the next peak measure from here on.
void resetPeak()
{
    QFile f("/proc/self/clear_refs");
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

QByteArray words(QRandomGenerator &rng, int count)
{
    static const char *const vocabulary[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "letter",
        "document", "window", "printer", "caf\xc3\xa9", "na\xc3\xafve"};
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        if (i)
            out += ' ';
        out += vocabulary[rng.bounded(14)];
    }
    return out;
}

void generate(const QString &dir)
{
    QRandomGenerator rng(42);
    QByteArray text;
    text.reserve(105 << 20);
    while (text.size() < (100 << 20)) {
        text += words(rng, 4 + int(rng.bounded(12)));
        text += "\r\n";
    }
    text += "needle at the end\r\n";
    QFile t(dir + "/big.txt");
    if (!t.open(QIODevice::WriteOnly))
        return;
    t.write(text);
    t.close();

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
    QByteArray rtf;
    while (true) {
        for (int p = 0; p < 2000; ++p) {
            for (int r = 0; r < 4; ++r)
                c.insertText(QString::fromUtf8(words(rng, 3 + int(rng.bounded(6))) + ' '), *formats[rng.bounded(4)]);
            c.insertBlock();
        }
        rtf = rtf::writeRtf(&doc);
        if (rtf.size() >= (20 << 20))
            break;
    }
    QFile r(dir + "/big.rtf");
    if (!r.open(QIODevice::WriteOnly))
        return;
    r.write(rtf);
    std::printf("generated big.txt (%.1f MB) and big.rtf (%.1f MB)\n", text.size() / 1048576.0, rtf.size() / 1048576.0);
}

struct Figure {
    std::vector<double> times;
    double median() const
    {
        std::vector<double> s = times;
        std::sort(s.begin(), s.end());
        return s[s.size() / 2];
    }
};

// A device that keeps nothing: encoding on its own.
class NullDevice : public QIODevice {
public:
    NullDevice() { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 size) override { return size; }
};

Figure repeat(int n, const std::function<void()> &f)
{
    Figure fig;
    for (int i = 0; i < n; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        fig.times.push_back(ms(t));
    }
    return fig;
}

void report(const char *what, const Figure &f, double limit, const char *rawWhat, double raw)
{
    std::vector<double> s = f.times;
    std::sort(s.begin(), s.end());
    const double median = s[s.size() / 2];
    std::printf("  %-30s min %7.0f  median %7.0f  max %7.0f ms   limit %5.0f ms (median/limit %.2f%s)   %s %.0f ms "
                "(ratio %.1f)\n",
        what, s.front(), median, s.back(), limit, median / limit, median > limit ? " OVER" : "", rawWhat, raw,
        median / std::max(raw, 0.001));
}

int run(const QString &scenario, const QString &dir, const QString &file)
{
    const bool rtfFile = scenario == "rtf";
    const QString path = !file.isEmpty() ? file : dir + (rtfFile ? "/big.rtf" : "/big.txt");
    const QString copy = dir + (rtfFile ? "/copy.rtf" : "/copy.txt");
    QStandardPaths::setTestModeEnabled(true);
    platform::installIconTheme();

    // The limits' yardsticks: reading, copying and writing the same bytes and nothing else.
    Figure rawRead = repeat(3, [&] {
        QFile in(path);
        if (in.open(QIODevice::ReadOnly))
            in.readAll();
    });
    QByteArray bytes;
    {
        QFile in(path);
        if (in.open(QIODevice::ReadOnly))
            bytes = in.readAll();
    }
    const double mb = bytes.size() / 1048576.0;
    Figure rawWrite = repeat(3, [&] {
        QSaveFile out(copy);
        if (out.open(QIODevice::WriteOnly)) {
            out.write(bytes);
            out.commit();
        }
    });
    if (!rtfFile) {
        // The parts of the open: checking the bytes, decoding them, building the document.
        QElapsedTimer p;
        p.start();
        const bool utf8 = plaintext::isUtf8(bytes);
        const double check = ms(p);
        p.restart();
        plaintext::Reader reader(bytes);
        qsizetype chars = 0;
        for (QString piece = reader.next(); !piece.isEmpty(); piece = reader.next())
            chars += piece.size();
        const double decode = ms(p);
        p.restart();
        const platform::FileContents contents = platform::readRegularFile(path, qint64(1) << 40);
        const double read = ms(p);
        p.restart();
        plaintext::Reader again(bytes);
        RichTextControl hidden;
        hidden.setTextInGroups([&again] { return again.next(); }, 32);
        const double build = ms(p);
        // Qt's own part: the same grouped text, in pieces of a million characters, put into
        // a fresh document with nothing else done.
        std::vector<QString> pieces;
        {
            QString grouped = hidden.document()->toRawText();
            grouped.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
            for (qsizetype at = 0; at < grouped.size(); at += 1 << 20)
                pieces.push_back(grouped.mid(at, 1 << 20));
        }
        p.restart();
        {
            QTextDocument doc;
            doc.setUndoRedoEnabled(false);
            QTextCursor cursor(&doc);
            cursor.beginEditBlock();
            for (const QString &piece : pieces)
                cursor.insertText(piece);
            cursor.endEditBlock();
            const double insert = ms(p);
            std::printf("  parts of the open: reading the file %.0f ms (%.1f MB), UTF-8 check %.0f ms (%s), "
                        "decoding on its own %.0f ms (%lld characters);\n"
                        "    decoding + grouping + building the document + handing it to the control %.0f ms, "
                        "of which Qt's insertion of the grouped text alone takes %.0f ms\n",
                read, contents.bytes.size() / 1048576.0, check, utf8 ? "valid" : "not UTF-8", decode,
                static_cast<long long>(chars), build, insert);
        }
    }
    bytes = QByteArray();

    frmMDI frame;
    frame.load();
    frame.setGeometry(QRect(QPoint(0, 0), QSize(1200, 900)).intersected(frame.screen()->availableGeometry()));
    if (!QTest::qWaitForWindowExposed(&frame))
        return 1;
    QTest::qWait(100);
    const long before = peakKiB();
    resetPeak();
    const long base = peakKiB();

    // Open: until the new window has been painted.
    QElapsedTimer t;
    t.start();
    OpenDocumentFile(frame, path);
    frmNotePad *w = frame.activeDocument();
    w->Text1->viewport()->repaint();
    const double open = ms(t);
    // A long text's rest arrives from the event loop: the time until all of it is in, and
    // the longest the window's thread was held meanwhile (a timer's longest wait).
    double allIn = open, held = 0;
    if (w->Text1->isLoading()) {
        QElapsedTimer gap;
        gap.start();
        QTimer probe;
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            held = std::max(held, ms(gap));
            gap.restart();
        });
        probe.start();
        while (w->Text1->isLoading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // The step that ended the load (an RTF file's whole document taking the first
        // part's place) and the paint after it count too.
        w->Text1->viewport()->repaint();
        held = std::max(held, ms(gap));
        allIn = ms(t);
    }
    std::printf("first screen painted after %.0f ms, all of the file in after %.0f ms; the window's thread was "
                "held at most %.1f ms at a time meanwhile\n",
        open, allIn, held);
    const long openPeak = peakKiB();
    RichTextControl *text = w->Text1;
    std::printf("%s file, %.1f MB, %lld characters in %d paragraphs:\n", qPrintable(scenario), mb,
        static_cast<long long>(text->TextLength()), text->document()->blockCount());
    std::printf("  open %.0f ms (limit 1000 ms, ratio to the raw read %.1f), peak memory of the open %.0f MB, "
                "%.2f bytes per byte of file (limit 4)\n",
        open, open / rawRead.median(), (openPeak - base) / 1024.0, (openPeak - base) * 1024.0 / (mb * 1048576.0));
    // Then a second of the event loop (painting, the spelling check), and the process as a whole.
    QTest::qWait(1000);
    std::printf("  peak memory a second after the open %.0f MB above the frame's (%.2f bytes per byte); the "
                "process's peak %.0f MB, before the open %.0f MB\n",
        (peakKiB() - base) / 1024.0, (peakKiB() - base) * 1024.0 / (mb * 1048576.0), peakKiB() / 1024.0,
        before / 1024.0);

    // Text(), the whole text as the save, Find and Mail read it; the yardstick is copying the
    // same number of characters.
    const qsizetype length = text->TextLength();
    QString scratch(length, Qt::Uninitialized);
    Figure rawCopy = repeat(3, [&] {
        QString dest(length, Qt::Uninitialized);
        std::memcpy(dest.data(), scratch.constData(), size_t(length) * sizeof(QChar));
    });
    scratch = QString();
    Figure whole = repeat(3, [&] { text->Text(); });
    report("Text()", whole, 300, "raw copy", rawCopy.median());

    // Copy of everything through the Edit menu's command.
    text->selectAll();
    Figure copyAll = repeat(3, [&] {
        CopySelection(w);
        QCoreApplication::processEvents();
    });
    report("Copy of all of it", copyAll, 300, "raw copy", rawCopy.median());
    Figure selText = repeat(3, [&] { text->SelText(); });
    report("SelText", selText, 300, "raw copy", rawCopy.median());
    Figure selected = repeat(3, [&] { text->textCursor().selectedText(); });
    report("selectedText", selected, 300, "raw copy", rawCopy.median());
    Figure raw = repeat(3, [&] { text->document()->toRawText(); });
    report("toRawText", raw, 300, "raw copy", rawCopy.median());
    text->setSelStart(0);
    QGuiApplication::clipboard()->clear();

    // Save as the window does: plain text through the text save, RTF through the control.
    Figure save = repeat(3, [&] {
        if (rtfFile)
            text->SaveFile(copy, 0);
        else
            SaveTextFile(w, copy);
    });
    report(rtfFile ? "Save (RTF)" : "Save (plain text)", save, 300, "raw write", rawWrite.median());
    if (!rtfFile) {
        // The parts of the save: encoding the text (into a device that keeps nothing),
        // writing it into a file without syncing, and the sync of those bytes.
        const int end = text->document()->characterCount() - 1;
        const std::vector<int> bounds = text->partBoundaries(0, end, std::max(1, end >> 20));
        plaintext::TextParts parts;
        parts.count = int(bounds.size()) - 1;
        parts.visit = [text, &bounds](int part, const plaintext::SpanVisitor &visit) {
            text->forEachTextSpan(bounds[size_t(part)], bounds[size_t(part) + 1], visit);
        };
        Figure encode = repeat(3, [&] {
            NullDevice null;
            plaintext::write(&null, parts, plaintext::Encoding::Utf8);
        });
        std::vector<double> syncs;
        Figure unsynced = repeat(3, [&] {
            QFile out(copy + ".unsynced");
            out.remove();
            if (out.open(QIODevice::WriteOnly))
                plaintext::write(&out, parts, plaintext::Encoding::Utf8);
            out.flush();
            QElapsedTimer s;
            s.start();
            ::fsync(out.handle());
            syncs.push_back(ms(s));
        });
        QFile::remove(copy + ".unsynced");
        std::sort(syncs.begin(), syncs.end());
        std::printf("  parts of the save: encoding %.0f ms, encoding + writing without a sync %.0f ms, "
                    "then the sync %.0f ms (medians)\n",
            encode.median(), unsynced.median() - syncs[1], syncs[1]);
    }
    std::printf("  raw read %.0f ms, raw write %.0f ms, raw copy of the characters %.0f ms\n", rawRead.median(),
        rawWrite.median(), rawCopy.median());
    if (rtfFile) {
        // The part of the open that is the RTF reader's.
        QElapsedTimer p;
        p.start();
        QTextDocument doc;
        QFile in(path);
        if (in.open(QIODevice::ReadOnly))
            rtf::readRtf(in.readAll(), &doc);
        std::printf("  parts of the open: reading the RTF into a document %.0f ms\n", ms(p));
    }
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
    if (args.size() == 3 && args[1] == "--generate") {
        generate(args[2]);
        return 0;
    }
    if ((args.size() == 4 || args.size() == 5) && args[1] == "--run")
        return run(args[2], args[3], args.value(4));
    if (args.size() == 3 && args[1] == "--build-only") {
        // Only the building of the 100 MB text's document, to profile it on its own.
        QFile in(args[2] + "/big.txt");
        if (!in.open(QIODevice::ReadOnly))
            return 1;
        const QByteArray bytes = in.readAll();
        QElapsedTimer p;
        p.start();
        plaintext::Reader reader(bytes);
        RichTextControl hidden;
        hidden.setTextInGroups([&reader] { return reader.next(); }, 32);
        std::printf("decoding + building the document %.0f ms\n", ms(p));
        return 0;
    }
    std::fprintf(stderr, "usage: bench_files --generate DIR | --run text|rtf DIR [FILE]\n");
    return 2;
}
