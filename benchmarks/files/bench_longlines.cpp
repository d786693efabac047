// One-line plain-text files with no place to break (base64, minified code) at three or more
// sizes, opened in a real window: the time to open and paint, to type a letter at the start,
// in the middle and at the end of the line (with the repaint), and the peak memory. The
// times should grow in proportion to the size, not with its square.
//   bench_longlines [--rtf] [KB ...]   sizes in KiB (default 256 1024 2048); --rtf: the line
//                                      as the one paragraph of an RTF file
//   bench_longlines [--rtf] --giant    150, 300 and 400 MiB
#include "../Measure.h"

#include "app/frmMDI.h"
#include "components/RichTextControl.h"
#include "document/FileCommands.h"
#include "document/frmNotePad.h"
#include "platform/Modal.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

#include <cstdio>

namespace {

using measure::ms;

using measure::peakKiB;

// Answers every message with its first button and remembers the last text.
class AnswerFirst : public platform::ModalHandler {
public:
    QString last;
    platform::ModalAnswer ask(const platform::ModalQuestion &q, QWidget *) override
    {
        last = q.text;
        return platform::ModalAnswer::message(platform::MsgAnswer::Ok);
    }
};

void writeLine(const QString &path, qint64 bytes, bool rtf)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    QByteArray chunk(1 << 20, 'A');
    for (int i = 0; i < chunk.size(); ++i)
        chunk[i] = alphabet[(i * 7 + i / 64) % 64];
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        std::exit(2);
    if (rtf)
        f.write("{\\rtf1\\ansi ");
    for (qint64 left = bytes; left > 0; left -= chunk.size())
        f.write(chunk.constData(), std::min<qint64>(left, chunk.size()));
    if (rtf)
        f.write("}");
}

double typeAt(RichTextControl *c, int position)
{
    QTextCursor cur = c->textCursor();
    cur.setPosition(position);
    c->setTextCursor(cur);
    c->ensureCursorVisible();
    c->viewport()->repaint();
    QElapsedTimer t;
    t.start();
    QTest::keyClick(c, Qt::Key_X);
    c->viewport()->repaint();
    return ms(t);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    AnswerFirst answers;
    platform::setModalHandler(&answers);
    QList<qint64> sizes;
    bool rtf = false;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--rtf")
            rtf = true;
        else if (QByteArray(argv[i]) == "--giant")
            sizes << (qint64(150) << 20) << (qint64(300) << 20) << (qint64(400) << 20);
        else
            sizes << (QByteArray(argv[i]).toLongLong() << 10);
    }
    if (sizes.isEmpty())
        sizes << (256 << 10) << (1 << 20) << (2 << 20);
    SetLargestOpenableFile(qint64(1) << 31);
    QTemporaryDir dir;
    std::printf("%10s %10s %10s %10s %10s %10s %10s  %s\n", "size KiB", "open ms", "paint ms", "key@start", "key@mid",
        "key@end", "peak MiB", "note");
    for (qint64 size : sizes) {
        const QString path = dir.filePath(QStringLiteral("line%1.%2").arg(size).arg(rtf ? "rtf" : "txt"));
        writeLine(path, size, rtf);
        frmMDI frame;
        frame.load();
        frame.show();
        frame.resize(1000, 700);
        QApplication::processEvents();
        answers.last.clear();
        QElapsedTimer t;
        t.start();
        OpenDocumentFile(frame, path);
        const double open = ms(t);
        frmNotePad *w = frame.activeDocument();
        RichTextControl *c = w->Text1;
        t.restart();
        c->viewport()->repaint();
        const double paint = ms(t);
        const int end = c->document()->characterCount() - 1;
        const double start = typeAt(c, 0);
        const double mid = typeAt(c, end / 2);
        const double last = typeAt(c, c->document()->characterCount() - 1);
        std::printf("%10lld %10.1f %10.1f %10.1f %10.1f %10.1f %10ld  %s\n", size >> 10, open, paint, start, mid, last,
            peakKiB() >> 10, qPrintable(answers.last.left(60)));
        std::fflush(stdout);
        w->close();
        QFile::remove(path);
    }
    platform::setModalHandler(nullptr);
    return 0;
}
