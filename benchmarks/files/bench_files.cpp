// Opening and saving big documents in a real window: a 100 MB plain-text file and a 20 MB
// RTF file. Each time is shown next to the time to merely read or write the same bytes.
//   bench_files --generate DIR        writes DIR/big.txt and DIR/big.rtf
//   bench_files --run text|rtf DIR    opens, edits, scrolls, searches and saves one of them
#include "app/frmMDI.h"
#include "components/RichTextControl.h"
#include "components/rtf/Rtf.h"
#include "document/FileCommands.h"
#include "document/PlainText.h"
#include "document/frmNotePad.h"
#include "platform/Icons.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdio>
#include <unistd.h>

namespace {

double seconds(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e9; }

long peakKiB()
{
    QFile f("/proc/self/status");
    f.open(QIODevice::ReadOnly);
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

QByteArray words(QRandomGenerator &rng, int count)
{
    static const char *const vocabulary[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog",
                                             "letter", "document", "window", "printer", "caf\xc3\xa9", "na\xc3\xafve"};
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
    t.open(QIODevice::WriteOnly);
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
    r.open(QIODevice::WriteOnly);
    r.write(rtf);
    std::printf("generated big.txt (%.1f MB) and big.rtf (%.1f MB)\n", text.size() / 1048576.0, rtf.size() / 1048576.0);
}

int run(const QString &scenario, const QString &dir)
{
    const QString path = dir + (scenario == "rtf" ? "/big.rtf" : "/big.txt");
    const QString copy = dir + (scenario == "rtf" ? "/copy.rtf" : "/copy.txt");
    QStandardPaths::setTestModeEnabled(true);
    platform::installIconTheme();

    // The limit: reading and writing the same bytes and nothing else.
    QElapsedTimer t;
    t.start();
    QFile in(path);
    in.open(QIODevice::ReadOnly);
    QByteArray bytes = in.readAll();
    in.close();
    const double rawRead = seconds(t);
    t.restart();
    {
        QSaveFile out(copy);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        out.commit();
    }
    const double rawWrite = seconds(t);
    const double mb = bytes.size() / 1048576.0;
    // The parts of an open and a save that are not the control's own work.
    t.restart();
    const plaintext::Decoded decoded = scenario == "rtf" ? plaintext::Decoded{} : plaintext::decode(bytes);
    const double decodeTime = seconds(t);
    bytes = QByteArray();

    frmMDI frame;
    frame.load();
    (void)QTest::qWaitForWindowExposed(&frame);
    const long before = peakKiB();

    t.restart();
    OpenDocumentFile(frame, path);
    frmNotePad *w = frame.activeDocument();
    QCoreApplication::processEvents();
    const double open = seconds(t);
    const long afterOpen = peakKiB();

    // Typing in the middle, scrolling, and a search near the end.
    RichTextControl *text = w->Text1;
    text->setFocus();
    t.restart();
    text->setSelStart(text->TextLength() / 2);
    text->ensureCursorVisible();
    QCoreApplication::processEvents();
    const double jump = seconds(t);
    t.restart();
    const int keys = 20;
    for (int i = 0; i < keys; ++i) {
        QTest::keyClick(text, Qt::Key_A);
        QCoreApplication::processEvents();
    }
    const double perKey = seconds(t) / keys;
    QScrollBar *bar = text->verticalScrollBar();
    t.restart();
    const int scrolls = 20;
    for (int i = 0; i < scrolls; ++i) {
        bar->setValue(bar->minimum() + (bar->maximum() - bar->minimum()) * i / scrolls);
        text->viewport()->repaint();
    }
    const double perScroll = seconds(t) / scrolls;
    t.restart();
    const QTextCursor found = text->document()->find(QStringLiteral("needle"), text->document()->begin().position());
    const double find = seconds(t);

    t.restart();
    const QString whole = text->Text();
    const double textTime = seconds(t);
    t.restart();
    const QByteArray encoded = scenario == "rtf" ? rtf::writeRtf(text->document()) : plaintext::encode(whole, plaintext::Encoding::Utf8);
    const double encodeTime = seconds(t);
    t.restart();
    const bool saved = scenario == "rtf" ? text->SaveFile(copy, 0).ok() : SaveTextFile(w, copy);
    const double save = seconds(t);
    const long peak = peakKiB();

    std::printf("%s file, %.1f MB:\n", qPrintable(scenario), mb);
    std::printf("  open  %6.2f s  (raw read  %.3f s, ratio %.0fx)  peak memory %ld MB (%.1f bytes per byte of file)\n",
                open, rawRead, open / rawRead, afterOpen / 1024, (afterOpen - before) * 1024.0 / (mb * 1048576.0));
    std::printf("  save  %6.2f s  (raw write %.3f s, ratio %.0fx)  %s\n", save, rawWrite, save / rawWrite,
                saved ? "ok" : "FAILED");
    std::printf("  jump to the middle %.2f s, keystroke %.1f ms, scroll %.1f ms, find near the end %.2f s (%s)\n",
                jump, perKey * 1e3, perScroll * 1e3, find, found.isNull() ? "not found" : "found");
    std::printf("  peak memory after saving %ld MB\n", peak / 1024);
    std::printf("  parts: decoding the bytes %.2f s, building Text() %.2f s, encoding %s %.2f s; the rest of the open\n"
                "  is the document being built and laid out by the text widget\n",
                decodeTime, textTime, scenario == "rtf" ? "as RTF" : "as text", encodeTime);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == "--generate") {
        generate(args[2]);
        return 0;
    }
    if (args.size() == 4 && args[1] == "--run")
        return run(args[2], args[3]);
    std::fprintf(stderr, "usage: bench_files --generate DIR | --run text|rtf DIR\n");
    return 2;
}
