// Find Next on a 100 MB document in a real window: the first press (which reads the text
// from the document where it searches and keeps it), the presses after it, and presses that
// scan the whole text without finding anything, with and without Match Case. Shown next to
// memmem over the same text as 8-bit bytes and as the 16-bit characters the search runs on.
// BENCH_MB sets another size. With a FILE (the peers benchmark's paragraphs20.rtf, say), the
// presses are timed in that file instead, for the word "zanzibar" near its end.
//
// In paragraphs20.rtf (12 M characters in 270 000 short paragraphs of four formatted runs)
// on the development machine: the first press after an edit searches near the caret at
// once (2-6 ms) and on from the event loop in turns of about 8 ms, selecting the match near
// the end after 100-110 ms (before: 71-79 ms in one piece, the window held all of it);
// later presses 2-4 ms; with the find dialog open for a moment first, the text has been
// read ahead and the first press takes 3-4 ms too (71-72 ms before).
#include "app/frmMDI.h"
#include "components/RichTextControl.h"
#include "document/FileCommands.h"
#include "document/frmNotePad.h"
#include "platform/Modal.h"
#include "search/Search.h"
#include "search/frmFind.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTextDocument>

#include <cstdio>
#include <cstring>

namespace {

// Answers the not-found message at once.
class AnswerOk : public platform::ModalHandler {
public:
    int asked = 0;
    platform::ModalAnswer ask(const platform::ModalQuestion &, QWidget *) override
    {
        ++asked;
        return platform::ModalAnswer::message(platform::MsgAnswer::Ok);
    }
};

QString makeText(qsizetype target, const QString &needle, int needles)
{
    static const char *const words[] = {"lorem", "ipsum", "Dolor", "sit", "amet", "quill", "pane", "Text", "window",
        "frame", "paragraph", "line", "straße", "été"};
    QRandomGenerator rng(3);
    QString text;
    text.reserve(target + 1000);
    const qsizetype every = target / needles;
    qsizetype nextNeedle = every / 2;
    while (text.size() < target) {
        const int count = 6 + int(rng.bounded(12));
        for (int w = 0; w < count; ++w) {
            if (w)
                text += QLatin1Char(' ');
            text += QString::fromUtf8(words[rng.bounded(14)]);
        }
        if (text.size() >= nextNeedle) {
            text += QLatin1Char(' ') + needle;
            nextNeedle += every;
        }
        text += QLatin1String("\r\n");
    }
    return text;
}

double ms(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e6; }

double timePress(frmMDI &frame)
{
    QElapsedTimer t;
    t.start();
    FindNextMatch(frame);
    return ms(t);
}

// Presses in a file the frame opens: the first after the open and after an edit, a later
// one, and the first after the find dialog has been open for a second.
int pressesInFile(const QString &path)
{
    frmMDI frame;
    frame.load();
    frame.show();
    frmNotePad *before = frame.activeDocument();
    QElapsedTimer load;
    load.start();
    OpenDocumentFile(frame, path);
    while (!frame.activeDocument() || frame.activeDocument() == before || frame.activeDocument()->Text1->isLoading())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    RichTextControl *c = frame.activeDocument()->Text1;
    std::printf("%s: %.1f M characters in %d paragraphs, opened in %.0f ms\n", qPrintable(path), c->TextLength() / 1e6,
        c->document()->blockCount(), ms(load));
    auto press = [&](const char *what, bool matchCase) {
        FindText = matchCase ? QStringLiteral("zanzibar") : QStringLiteral("ZANZIBAR");
        MatchCase = qint16(matchCase);
        SearchDirection = 1;
        c->setSelStart(0);
        FreshSearch = true;
        // A search that goes on from the event loop is timed to its end.
        QElapsedTimer t;
        t.start();
        FindNextMatch(frame);
        const double held = ms(t);
        while (c->SelLength() != 8 && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        std::printf("  %-52s %6.1f ms (the press itself %.1f ms)%s\n", what, ms(t), held,
            c->SelLength() == 8 ? "" : " (not found?)");
        QCoreApplication::processEvents();
    };
    auto edit = [&] {
        c->setSelStart(0);
        c->setSelText(QStringLiteral("x"));
    };
    for (bool matchCase : {false, true}) {
        std::printf("Match Case %s\n", matchCase ? "on" : "off");
        edit();
        press("first press (after an edit)", matchCase);
        press("later press", matchCase);
        edit();
        OpenFindDialog(frame, 0);
        QElapsedTimer open;
        open.start();
        while (open.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        frmFind::unload();
        press("first press after an edit, the dialog open for 1 s", matchCase);
    }
    c->document()->setModified(false);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    AnswerOk answers;
    platform::setModalHandler(&answers);
    if (argc > 1)
        return pressesInFile(QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath());

    const QString needle = QStringLiteral("Needlework");
    const QString text = makeText(
        qgetenv("BENCH_MB").isEmpty() ? 100 * 1000 * 1000 : qgetenv("BENCH_MB").toInt() * 1000 * 1000, needle, 10);
    frmMDI frame;
    frame.load();
    frmNotePad *window = frame.activeDocument();
    RichTextControl *c = window->Text1;
    QElapsedTimer load;
    load.start();
    c->setTextInGroups(text, 200);
    std::printf("document: %.1f M characters (Text() length), set in %.0f ms\n", c->TextLength() / 1e6, ms(load));

    // One round of presses from the top: down through the ten occurrences and one more,
    // then up, then a pattern that is nowhere, down and up over the whole text.
    auto round = [&](const char *title, int matchCase) {
        std::printf("\n%s\n", title);
        FindText = matchCase ? needle : needle.toLower();
        MatchCase = qint16(matchCase);
        SearchDirection = 1;
        c->setSelStart(0);
        c->setSelLength(0);
        FreshSearch = true;
        const double first = timePress(frame);
        std::printf("  first press:                          %8.1f ms\n", first);
        double worst = 0, sum = 0;
        for (int i = 0; i < 9; ++i) {
            const double t = timePress(frame);
            worst = qMax(worst, t);
            sum += t;
        }
        std::printf("  next 9 presses down, about 10 MB each: %8.1f ms average, %.1f ms worst\n", sum / 9, worst);
        std::printf("  press after the last one (not found):  %8.1f ms\n", timePress(frame));
        SearchDirection = 0;
        sum = 0;
        worst = 0;
        for (int i = 0; i < 9; ++i) {
            const double t = timePress(frame);
            worst = qMax(worst, t);
            sum += t;
        }
        std::printf("  9 presses up:                          %8.1f ms average, %.1f ms worst\n", sum / 9, worst);
        FindText = QStringLiteral("nowhere to be found");
        SearchDirection = 1;
        c->setSelStart(0);
        c->setSelLength(0);
        FreshSearch = true;
        std::printf("  nothing found, whole text down:        %8.1f ms\n", timePress(frame));
        SearchDirection = 0;
        c->setSelStart(c->TextLength());
        FreshSearch = true;
        std::printf("  nothing found, whole text up:          %8.1f ms\n", timePress(frame));
    };
    round("Match Case on, first round: the presses read the text where they search; each selection\n"
          "far down also waits for the control to lay the text out up to it, once",
        1);
    round("Match Case on, second round (text kept and laid out)", 1);
    round("Match Case off, first round (the kept text is compared upper-cased, character by character)", 0);
    round("Match Case off, second round", 0);

    // An edit makes the next press fetch the text again.
    c->setSelStart(c->TextLength() / 2);
    c->setSelText(QStringLiteral("x"));
    FindText = needle;
    MatchCase = 1;
    SearchDirection = 1;
    FreshSearch = true;
    std::printf("\nfirst press after an edit (reads the text again): %.1f ms\n", timePress(frame));

    // The same scan with memmem: the text as 8-bit bytes, and the 16-bit characters.
    const QByteArray bytes = c->Text().toUtf8();
    const QByteArray missing8 = QByteArrayLiteral("nowhere to be found");
    QElapsedTimer t;
    t.start();
    const void *hit = memmem(bytes.constData(), size_t(bytes.size()), missing8.constData(), size_t(missing8.size()));
    const double mem8 = ms(t);
    const QString wide = c->Text();
    const QString missing16 = QStringLiteral("nowhere to be found");
    t.restart();
    const void *hit16 =
        memmem(wide.constData(), size_t(wide.size()) * 2, missing16.constData(), size_t(missing16.size()) * 2);
    const double mem16 = ms(t);
    std::printf("\nmemmem, nothing found: %.1f MB of 8-bit text %.1f ms; %.1f MB of 16-bit text %.1f ms%s\n",
        bytes.size() / 1e6, mem8, wide.size() * 2 / 1e6, mem16, hit || hit16 ? " (found?)" : "");
    std::printf("not-found messages answered: %d\n", answers.asked);
    platform::setModalHandler(nullptr);
    return 0;
}
