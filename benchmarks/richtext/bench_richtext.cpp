// Times the selection members of the rich-text control on a 10 MB document of many
// paragraphs with some U+2028 line breaks: set SelStart/SelLength at random places, read
// SelText, read SelStart back. Run with QT_QPA_PLATFORM=offscreen (the default here).
#include "components/RichTextControl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdio>

namespace {

QString makeDocument(qsizetype targetSize)
{
    static const char *const words[] = {"lorem", "ipsum", "dolor", "sit", "amet", "quill", "pane",
                                        "text", "window", "frame", "paragraph", "line"};
    QRandomGenerator rng(7);
    QString text;
    text.reserve(targetSize + 200);
    int paragraph = 0;
    while (text.size() < targetSize) {
        const int count = 6 + rng.bounded(14);
        for (int w = 0; w < count; ++w) {
            if (w)
                text += (paragraph % 40 == 0 && w == count / 2) ? QChar(0x2028) : QChar(u' ');
            text += QLatin1String(words[rng.bounded(12)]);
        }
        text += QLatin1String("\r\n");
        ++paragraph;
    }
    return text;
}

double usPer(const QElapsedTimer &t, int n) { return t.nsecsElapsed() / 1000.0 / n; }

void run(const char *label, RichTextControl &c, int rounds)
{
    QRandomGenerator rng(11);
    const qsizetype length = c.TextLength();
    int mismatches = 0;
    qint64 selectedChars = 0;

    QElapsedTimer all;
    all.start();
    for (int i = 0; i < rounds; ++i) {
        const qsizetype start = rng.bounded(int(length));
        c.setSelStart(start);
        c.setSelLength(rng.bounded(200));
        selectedChars += c.SelText().size();
        const qsizetype back = c.SelStart();
        if (back != start && back != start - 1)
            ++mismatches;
    }
    const double roundTrip = usPer(all, rounds);

    QElapsedTimer reads;
    reads.start();
    qint64 sum = 0;
    for (int i = 0; i < rounds; ++i)
        sum += c.SelStart() + c.SelLength();
    const double read = usPer(reads, 2 * rounds);

    // A user edit in the middle, then the position read that follows it (the toolbar sync).
    QElapsedTimer edits;
    edits.start();
    for (int i = 0; i < rounds / 10; ++i) {
        c.setSelStart(rng.bounded(int(c.TextLength())));
        c.textCursor().insertText(QStringLiteral("x"));
        sum += c.SelStart();
    }
    const double edit = usPer(edits, rounds / 10);

    std::printf("%-8s round trip (setSelStart, setSelLength, SelText, SelStart): %8.1f us/op over %d ops\n",
                label, roundTrip, rounds);
    std::printf("%-8s SelStart or SelLength read:                               %8.2f us/op\n", label, read);
    std::printf("%-8s edit in the middle + SelStart read:                       %8.1f us/op\n", label, edit);
    // The same moves and edits on the bare QTextEdit, for comparison: what Qt itself costs.
    QElapsedTimer bare;
    bare.start();
    const int chars = c.document()->characterCount();
    for (int i = 0; i < rounds; ++i) {
        QTextCursor cur = c.textCursor();
        const int at = rng.bounded(chars - 201);
        cur.setPosition(at);
        cur.setPosition(at + rng.bounded(200), QTextCursor::KeepAnchor);
        c.setTextCursor(cur);
        selectedChars += cur.selectedText().size();
    }
    const double bareMove = usPer(bare, rounds);
    bare.restart();
    for (int i = 0; i < rounds / 10; ++i) {
        QTextCursor cur = c.textCursor();
        cur.setPosition(rng.bounded(c.document()->characterCount() - 1));
        c.setTextCursor(cur);
        cur.insertText(QStringLiteral("x"));
    }
    const double bareEdit = usPer(bare, rounds / 10);
    std::printf("%-8s bare QTextEdit: select at random place %8.1f us/op, edit %8.1f us/op\n", label,
                bareMove, bareEdit);
    std::printf("%-8s mismatches: %d, chars selected: %lld, checksum %lld\n", label, mismatches,
                static_cast<long long>(selectedChars), static_cast<long long>(sum));
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const QString text = makeDocument(10 * 1024 * 1024);
    const bool quick = argc > 1 && qstrcmp(argv[1], "--shown-only") == 0;
    RichTextControl c;
    QElapsedTimer t;
    t.start();
    c.setText(text);
    const double loadMs = t.nsecsElapsed() / 1e6;
    t.restart();
    const qsizetype length = c.TextLength();
    const double lengthUs = t.nsecsElapsed() / 1e3;
    t.restart();
    const QString back = c.Text();
    QString expected = text;
    expected.replace(QChar(0x2028), QLatin1String("\r\n"));
    const double textMs = t.nsecsElapsed() / 1e6;

    std::printf("document: %lld characters in Text, %d paragraphs, Text() equal to input: %s\n",
                static_cast<long long>(length), c.document()->blockCount(), back == expected ? "yes" : "no");
    if (back != expected) {
        qsizetype i = 0;
        while (i < back.size() && i < expected.size() && back.at(i) == expected.at(i))
            ++i;
        std::printf("  first difference at %lld (sizes %lld / %lld)\n", static_cast<long long>(i),
                    static_cast<long long>(back.size()), static_cast<long long>(expected.size()));
    }
    std::printf("setText: %.0f ms, first TextLength (builds the line separator index): %.0f us, Text(): %.0f ms\n",
                loadMs, lengthUs, textMs);

    if (!quick)
        run("hidden", c, 20000);

    c.resize(800, 600);
    c.show();
    QCoreApplication::processEvents();
    run("shown", c, 2000);
    return 0;
}
