// Typing in a big RTF document that holds tables, in process: from the key to the repainted
// viewport, at the start of the document, in a paragraph in the middle and in a cell of a
// table in the middle. The document is generated as LibreOffice writes such a file: short
// formatted paragraphs with tables of bordered cells between them.
//   bench_tables --generate FILE [MB]   writes the RTF (20 MB unless given)
//   bench_tables FILE [--qt-layout]     opens it and types; --qt-layout gives the document
//                                       Qt's own layout, which it had before tables were
//                                       laid out by the layout for big documents
#include "../Measure.h"

#include "components/LazyDocumentLayout.h"
#include "components/RichTextControl.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>
#include <QTextBlock>
#include <QTextTable>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QByteArray words(QRandomGenerator &rng, int count)
{
    static const char *const vocabulary[] = {"the", "table", "of", "quarterly", "figures", "shows", "a", "rise", "in",
        "letters", "sent", "by", "window", "printer", "caf\\'e9", "and", "region"};
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        if (i)
            out += ' ';
        out += vocabulary[rng.bounded(17)];
    }
    return out;
}

// The run of text as LibreOffice writes one: the complex-script and Asian fonts beside the
// Latin one.
QByteArray run(const QByteArray &text, const char *extra = "")
{
    return "{\\rtlch\\af5\\afs24\\alang1081\\ltrch\\dbch\\af6\\langfe2052\\loch\\f3\\hich\\af3\\fs24\\lang1033"
        + QByteArray(extra) + ' ' + text + "}";
}

QByteArray generate(qsizetype bytes)
{
    QRandomGenerator rng(28);
    QByteArray out;
    out.reserve(bytes + 65536);
    out +=
        "{\\rtf1\\ansi\\deff3\\adeflang1025\n"
        "{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 Times New Roman;}{\\f1\\froman\\fprq2\\fcharset2 Symbol;}"
        "{\\f2\\fswiss\\fprq2\\fcharset0 Arial;}{\\f3\\froman\\fprq2\\fcharset0 Liberation Serif{\\*\\falt Times "
        "New Roman};}{\\f4\\fswiss\\fprq2\\fcharset0 Liberation Sans{\\*\\falt Arial};}{\\f5\\fnil\\fprq2\\fcharset0 "
        "DejaVu Sans;}{\\f6\\fnil\\fprq2\\fcharset0 Noto Sans CJK SC;}}\n"
        "{\\colortbl;\\red0\\green0\\blue0;\\red128\\green128\\blue128;\\red221\\green232\\blue203;}\n"
        "{\\stylesheet{\\s0\\snext0\\dbch\\af6\\langfe2052\\dbch\\af5\\afs24\\alang1081\\loch\\f3\\fs24\\lang1033 "
        "Normal;}\n{\\s20\\sbasedon0\\snext20\\sl276\\slmult1\\sb0\\sa140 Text Body;}\n"
        "{\\s21\\sbasedon0\\snext21\\noline Table Contents;}\n}"
        "{\\*\\generator LibreOffice/7.4.7.2$Linux_X86_64 LibreOffice_project/40$Build-2}"
        "\\formshade\\paperh15840\\paperw12240\\margl1134\\margr1134\\margt1134\\margb1134\\sectd\\sbknone"
        "\\pgndec\\sftnnar\\saftnnrlc\\sectunlocked1\\pgwsxn12240\\pghsxn15840\\marglsxn1134\\margrsxn1134"
        "\\margtsxn1134\\margbsxn1134\\ftnbj\\ftnstart1\\ftnrstcont\\ftnnar\\aenddoc\\aftnrstcont\\aftnstart1"
        "\\aftnnrlc\n";
    int table = 0;
    while (out.size() < bytes) {
        for (int p = 0; p < 6; ++p) {
            out += "\\pard\\plain \\s20\\sl276\\slmult1\\sb0\\sa140\\ltrpar";
            out += run(words(rng, 6 + int(rng.bounded(8))));
            out += run(words(rng, 2 + int(rng.bounded(3))), "\\b\\ab");
            out += run(words(rng, 8 + int(rng.bounded(10))));
            out += run(words(rng, 3 + int(rng.bounded(4))), "\\i\\ai");
            out += "\\par\n";
        }
        // A table of four rows of three cells, the first row shaded, every side a thin line.
        ++table;
        for (int r = 0; r < 4; ++r) {
            out += "\\trowd\\trql\\trleft0\\ltrrow\\trpaddft3\\trpaddt55\\trpaddfl3\\trpaddl55\\trpaddfb3"
                   "\\trpaddb55\\trpaddfr3\\trpaddr55";
            for (int c = 1; c <= 3; ++c) {
                out += "\\clbrdrt\\brdrs\\brdrw10\\brdrcf1\\clbrdrl\\brdrs\\brdrw10\\brdrcf1"
                       "\\clbrdrb\\brdrs\\brdrw10\\brdrcf1";
                if (c == 3)
                    out += "\\clbrdrr\\brdrs\\brdrw10\\brdrcf1";
                if (r == 0)
                    out += "\\clcbpat3";
                out += "\\cellx" + QByteArray::number(c * 3323);
            }
            for (int c = 0; c < 3; ++c) {
                out += "\\pard\\plain \\s21\\intbl\\noline\\ltrpar";
                out += run(r == 0 ? "Heading " + QByteArray::number(c + 1) + " of table " + QByteArray::number(table)
                                  : words(rng, 2 + int(rng.bounded(9))),
                    r == 0 ? "\\b\\ab" : "");
                out += "\\cell";
            }
            out += "\\row\n";
        }
    }
    out += "\\pard\\plain \\s20\\sl276\\slmult1\\sb0\\sa140\\ltrpar" + run("The end.") + "\\par }";
    return out;
}

struct Figure {
    std::vector<double> times;
    void print(const char *name) const
    {
        std::vector<double> s = times;
        std::sort(s.begin(), s.end());
        std::printf("  %-34s median %6.2f ms  min %6.2f  max %6.2f  (%zu keys)\n", name, s[s.size() / 2], s.front(),
            s.back(), s.size());
    }
};

// Types `keys` letters at the caret, each timed from the key to the repainted viewport.
Figure type(RichTextControl &c, int at, int keys)
{
    QTextCursor cur(c.document());
    cur.setPosition(at);
    c.setTextCursor(cur);
    c.ensureCursorVisible();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    Figure f;
    for (int i = 0; i < keys; ++i) {
        QElapsedTimer t;
        t.start();
        QTest::keyClick(&c, Qt::Key(Qt::Key_A + i % 26));
        c.viewport()->repaint();
        f.times.push_back(measure::ms(t));
        QCoreApplication::processEvents();
    }
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == "--generate") {
        const qsizetype mb = args.size() > 3 ? args[3].toLongLong() : 20;
        const QByteArray rtf = generate(mb << 20);
        QFile f(args[2]);
        if (!f.open(QIODevice::WriteOnly) || f.write(rtf) != rtf.size())
            return 1;
        std::printf("generated %s (%.1f MB)\n", qPrintable(args[2]), rtf.size() / 1048576.0);
        return 0;
    }
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_tables --generate FILE [MB] | FILE [--qt-layout]\n");
        return 2;
    }
    QFile f(args[1]);
    if (!f.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray rtf = f.readAll();
    const bool qtLayout = args.contains("--qt-layout");

    RichTextControl c;
    c.resize(1000, 800);
    QElapsedTimer open;
    open.start();
    if (!c.loadRtf(rtf))
        return 1;
    QTextDocument *doc = c.document();
    if (qtLayout)
        doc->setDocumentLayout(nullptr); // the document makes Qt's own layout when next asked
    c.show();
    if (!QTest::qWaitForWindowExposed(&c))
        return 1;
    c.viewport()->repaint();
    const double shown = measure::ms(open);
    // Qt's layout goes on laying out the rest while the event loop is idle: let it finish.
    for (QSizeF size; size != doc->documentLayout()->documentSize();) {
        size = doc->documentLayout()->documentSize();
        QTest::qWait(200);
    }

    const QList<QTextFrame *> tables = doc->rootFrame()->childFrames();
    const auto *middleTable = qobject_cast<QTextTable *>(tables.value(tables.size() / 2));
    std::printf("%s: %.1f MB, %d paragraphs, %lld tables, %s layout\n", qPrintable(args[1]), rtf.size() / 1048576.0,
        doc->blockCount(), qlonglong(tables.size()),
        qobject_cast<LazyDocumentLayout *>(doc->documentLayout()) ? "big-document" : "Qt's");
    std::printf("  open to first screen: %.0f ms, peak %ld MiB\n", shown, measure::peakKiB() / 1024);
    const int keys = 40;
    type(c, 5, keys).print("typing at the start");
    const QTextBlock middle = doc->findBlock(doc->characterCount() / 2);
    QTextBlock paragraph = middle;
    while (paragraph.isValid() && doc->frameAt(paragraph.position()) != doc->rootFrame())
        paragraph = paragraph.next();
    type(c, paragraph.position() + 3, keys).print("typing in the middle");
    if (middleTable)
        type(c, middleTable->cellAt(2, 1).firstPosition() + 1, keys).print("typing in a cell in the middle");
    return 0;
}
