// Benchmark of the RTF reader and writer against LibreOffice's and pandoc's conversions.
//
//   rtf_bench generate OUT [MB]   write a generated document of about MB megabytes (20)
//   rtf_bench shape NAME OUT [MB] write a file of one stress shape (long list, runs of par,
//                                 many fonts, many cells, LibreOffice-like); 10 MB default
//   rtf_bench shapes [MB]         read each shape in a child: time, peak bytes per file byte
//   rtf_bench marks [MB]          the numbered-list shape: time to read it and to number its
//                                 items (each one asked, as a paint does, and all in one pass)
//   rtf_bench read FILE           read FILE into a QTextDocument; time, MB/s, peak memory
//   rtf_bench write FILE          read FILE, then time writing it back (to a temporary file)
//   rtf_bench measure CMD ARGS... run a command; wall time and peak memory of its processes
//   rtf_bench all FILE            all of the above in child processes, with the ratios
#include "components/rtf/Rtf.h"
#include "RtfShapes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Peak resident memory of this process in bytes (VmHWM).
qint64 peakRss()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // The line holds a label, padding, a number and a unit. Cutting the six characters of "VmHWM:"
    // and trimming leaves the number first, so "VmHWM:   2048 kB" gives 2048 * 1024 = 2097152
    // bytes.
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// Resident memory at this moment in bytes, read from the VmRSS line the way peakRss reads VmHWM;
// -1 if it cannot be had. The commands take it as the baseline that is later subtracted from the
// peak.
qint64 currentRss()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// Starts a new peak at the present resident size.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    // Writing 5 to clear_refs makes Linux set VmHWM back to the current resident size. If the open
    // fails nothing is reset, and peakRss still reports the highest size since the process
    // started.
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

QTextCharFormat fmt(const QString &family, double size, bool b, bool i, bool u, const QColor &c)
{
    QTextCharFormat f;
    f.setFontFamilies(QStringList{family});
    f.setFontPointSize(size);
    if (b)
        f.setFontWeight(QFont::Bold);
    f.setFontItalic(i);
    f.setFontUnderline(u);
    // An invalid colour leaves the foreground property unset, so such text carries no colour of
    // its own rather than an explicit black.
    if (c.isValid())
        f.setForeground(c);
    return f;
}

// Paragraphs of about 600 characters in half a dozen runs, now and then centred, right
// aligned or bulleted, with accented, Greek and CJK words among the English.
void generate(QTextDocument *doc, int paragraphs)
{
    static const QStringList words = {QStringLiteral("the"), QStringLiteral("document"), QStringLiteral("window"),
        QStringLiteral("of"), QStringLiteral("rich"), QStringLiteral("text"), QStringLiteral("and"),
        QStringLiteral("paragraph"), QStringLiteral("format"), QStringLiteral("reader"), QStringLiteral("writer"),
        QStringLiteral("page"), QStringLiteral("déjà"), QStringLiteral("Größe"), QStringLiteral("garçon"),
        QStringLiteral("naïve"), QString::fromUtf16(u"λόγος"), QString::fromUtf16(u"日本語"), QStringLiteral("a"),
        QStringLiteral("to"), QStringLiteral("{braces}"), QStringLiteral("with"), QStringLiteral("bold"),
        QStringLiteral("colour")};
    QRandomGenerator rng(42);
    QTextCursor c(doc);
    c.beginEditBlock();
    const QTextCharFormat formats[] = {
        fmt(QStringLiteral("Times New Roman"), 12, false, false, false, QColor()),
        fmt(QStringLiteral("Times New Roman"), 12, true, false, false, QColor()),
        fmt(QStringLiteral("Times New Roman"), 12, false, true, false, QColor()),
        fmt(QStringLiteral("Arial"), 10.5, false, false, true, QColor(200, 0, 0)),
        fmt(QStringLiteral("Arial"), 16, true, false, false, QColor(0, 0, 160)),
    };
    QTextList *list = nullptr;
    for (int p = 0; p < paragraphs; ++p) {
        QTextBlockFormat bf;
        const int kind = int(rng.bounded(20));
        bf.setAlignment(kind == 0 ? Qt::AlignHCenter : kind == 1 ? Qt::AlignRight : Qt::AlignLeft);
        if (p > 0)
            c.insertBlock(bf);
        else
            c.setBlockFormat(bf);
        for (int r = 0; r < 6; ++r) {
            QString run;
            const int n = 12 + int(rng.bounded(10));
            for (int w = 0; w < n; ++w) {
                run += words.at(int(rng.bounded(words.size())));
                run += QLatin1Char(' ');
            }
            c.insertText(run, formats[r == 0 ? 0 : rng.bounded(5)]);
        }
        if (kind >= 17) {
            if (list) {
                list->add(c.block());
            } else {
                QTextListFormat lf;
                lf.setStyle(QTextListFormat::ListDisc);
                list = c.createList(lf);
            }
        } else {
            list = nullptr;
        }
    }
    c.endEditBlock();
}

int cmdGenerate(const QString &out, double mb)
{
    QTextDocument probe;
    generate(&probe, 1000);
    const double perParagraph = rtf::writeRtf(&probe).size() / 1000.0;
    QTextDocument doc;
    doc.setUndoRedoEnabled(false);
    generate(&doc, int(mb * 1024 * 1024 / perParagraph));
    QFile f(out);
    if (!f.open(QIODevice::WriteOnly) || !rtf::writeRtf(&doc, &f))
        return 1;
    std::printf("generated %s: %.1f MB, %d paragraphs\n", qPrintable(out), f.size() / 1048576.0, doc.blockCount());
    return 0;
}

// A file that cannot be opened gives an empty array, the same as an empty file, so callers cannot
// tell the two apart here and go by isRtf from the reader.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int cmdRead(const QString &path)
{
    const QByteArray bytes = readAll(path);
    const qint64 before = currentRss();
    QElapsedTimer t;
    t.start();
    QTextDocument doc;
    const rtf::ReadResult r = rtf::readRtf(bytes, &doc);
    const double s = t.nsecsElapsed() / 1e9;
    if (!r.isRtf)
        return 1;
    std::printf("read seconds=%.3f mbps=%.1f peak=%lld before=%lld chars=%d blocks=%d damaged=%d\n", s,
        bytes.size() / 1048576.0 / s, peakRss(), before, doc.characterCount(), doc.blockCount(), int(r.damaged));
    return 0;
}

int cmdWrite(const QString &path)
{
    QTextDocument doc;
    {
        const QByteArray bytes = readAll(path);
        if (!rtf::readRtf(bytes, &doc).isRtf)
            return 1;
    }
    QTemporaryDir dir;
    QFile out(dir.filePath(QStringLiteral("out.rtf")));
    if (!out.open(QIODevice::WriteOnly))
        return 1;
    const qint64 before = currentRss();
    resetPeak();
    QElapsedTimer t;
    t.start();
    const bool ok = rtf::writeRtf(&doc, &out);
    out.flush();
    const double s = t.nsecsElapsed() / 1e9;
    std::printf("write seconds=%.3f mbps=%.1f peak=%lld before=%lld bytes=%lld ok=%d\n", s, out.size() / 1048576.0 / s,
        peakRss(), before, out.size(), int(ok));
    return ok ? 0 : 1;
}

// Runs a command in a child and reports its wall time and the peak memory of the largest
// of its processes (children it waited for included).
int cmdMeasure(char **argv)
{
    QElapsedTimer t;
    t.start();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double s = t.nsecsElapsed() / 1e9;
    rusage ru{};
    getrusage(RUSAGE_CHILDREN, &ru);
    std::printf("measure seconds=%.3f peak=%lld status=%d\n", s, qint64(ru.ru_maxrss) * 1024,
        WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return 0;
}

// Turns "read seconds=0.500 peak=4096" into seconds 0.5 and peak 4096. Words without "=" are
// skipped, so the leading command name drops out, as does most other output a measured command
// prints ahead of the result line.
QHash<QString, double> parse(const QByteArray &line)
{
    QHash<QString, double> out;
    for (const QByteArray &field : line.trimmed().split(' ')) {
        const int eq = field.indexOf('=');
        if (eq > 0)
            out.insert(QString::fromLatin1(field.left(eq)), field.mid(eq + 1).toDouble());
    }
    return out;
}

// Runs this same program with other arguments and returns the figures it prints. A process of its
// own for each measurement keeps one step's memory peak out of the next. The wait has no time
// limit, since conversions of large files can be slow.
QHash<QString, double> child(const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), args);
    p.waitForFinished(-1);
    const QByteArray out = p.readAllStandardOutput();
    std::printf("  %s", out.constData());
    return parse(out);
}

int cmdAll(const QString &path)
{
    const double mb = QFileInfo(path).size() / 1048576.0;
    std::printf("file %s: %.1f MB\n", qPrintable(path), mb);
    const auto read = child({QStringLiteral("read"), path});
    const auto write = child({QStringLiteral("write"), path});

    QTemporaryDir dir;
    const QString profile = QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile"))).toString();
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    const QString pandoc = QStandardPaths::findExecutable(QStringLiteral("pandoc"));
    QHash<QString, double> lo, pd;
    if (!soffice.isEmpty()) {
        // A first start creates the profile; it is not part of the conversion.
        QProcess::execute(soffice,
            {QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
                QStringLiteral("--terminate_after_init")});
        std::printf("soffice --convert-to txt:\n");
        lo = child({QStringLiteral("measure"), soffice, QStringLiteral("-env:UserInstallation=") + profile,
            QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("txt"),
            QStringLiteral("--outdir"), dir.path(), path});
    }
    if (!pandoc.isEmpty()) {
        std::printf("pandoc -f rtf -t plain:\n");
        pd =
            child({QStringLiteral("measure"), pandoc, QStringLiteral("-f"), QStringLiteral("rtf"), QStringLiteral("-t"),
                QStringLiteral("plain"), QStringLiteral("-o"), dir.filePath(QStringLiteral("pandoc.txt")), path});
    }

    const double fileBytes = QFileInfo(path).size();
    std::printf("\nreader: %.2f s, %.1f MB/s, peak %.0f MB = %.2f bytes per file byte (limit 4) "
                "(%.2f above the %.0f MB before reading)\n",
        read["seconds"], read["mbps"], read["peak"] / 1048576.0, read["peak"] / fileBytes,
        (read["peak"] - read["before"]) / fileBytes, read["before"] / 1048576.0);
    std::printf("writer: %.2f s, %.1f MB/s, peak above the loaded document %.0f MB\n", write["seconds"], write["mbps"],
        (write["peak"] - write["before"]) / 1048576.0);
    if (!lo.isEmpty())
        std::printf("LibreOffice: %.2f s, peak %.0f MB; reader is %.1f times faster (target 25)\n", lo["seconds"],
            lo["peak"] / 1048576.0, lo["seconds"] / read["seconds"]);
    if (!pd.isEmpty())
        std::printf("pandoc: %.2f s, peak %.0f MB; reader is %.1f times faster (target 20)\n", pd["seconds"],
            pd["peak"] / 1048576.0, pd["seconds"] / read["seconds"]);
    std::printf("writer / reader speed: %.2f (target at least 1)\n", write["mbps"] / read["mbps"]);
    return 0;
}

int cmdShape(const QString &name, const QString &out, double mb)
{
    QFile f(out);
    const QByteArray bytes = rtfshapes::make(name, qsizetype(mb * 1048576));
    // Comparing the count written with the size catches a short write as well as a failed one. The
    // file closes on return, so cmdShapes can hand the path straight to a child.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() ? 0 : 1;
}

int cmdShapes(double mb)
{
    QTemporaryDir dir;
    std::printf(
        "shape                 MB   seconds  MB/s   peak bytes per file byte (limit %d)\n", rtf::PeakBytesPerInputByte);
    for (const QString &name : rtfshapes::benchmarkNames()) {
        const QString path = dir.filePath(QStringLiteral("shape.rtf"));
        if (cmdShape(name, path, mb) != 0)
            return 1;
        const auto read = child({QStringLiteral("read"), path});
        const double size = QFileInfo(path).size();
        std::printf("%-18s %6.1f %8.3f %6.1f   %.2f\n", qPrintable(name), size / 1048576.0, read["seconds"],
            read["mbps"], (read["peak"] - read["before"]) / size);
    }
    return 0;
}

int cmdMarks(double mb)
{
    const QByteArray bytes = rtfshapes::make(QStringLiteral("numbers"), qsizetype(mb * 1048576));
    QTextDocument doc;
    QElapsedTimer t;
    t.start();
    rtf::readRtf(bytes, &doc);
    const double read = t.nsecsElapsed() / 1e9;
    // Every item asked for its mark from the last one back: the first ask of a piece walks
    // back to the pieces already counted.
    t.restart();
    qsizetype items = 0, chars = 0;
    for (QTextBlock b = doc.lastBlock(); b.isValid(); b = b.previous())
        if (b.textList()) {
            ++items;
            chars += rtf::listItemText(b).size();
        }
    const double asked = t.nsecsElapsed() / 1e9;
    t.restart();
    const auto marks = rtf::numberedListMarks(&doc);
    const double pass = t.nsecsElapsed() / 1e9;
    std::printf("%.1f MB, %lld items (%lld chars of marks): read %.3f s, each item asked %.3f s, one pass %.3f s "
                "(%zu marks)\n",
        bytes.size() / 1048576.0, qint64(items), qint64(chars), read, asked, pass, marks.size());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "measure") == 0)
        return cmdMeasure(argv + 2);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString cmd = args.value(1);
    if (cmd == QLatin1String("generate") && args.size() >= 3)
        return cmdGenerate(args[2], args.size() >= 4 ? args[3].toDouble() : 20.0);
    if (cmd == QLatin1String("read") && args.size() >= 3)
        return cmdRead(args[2]);
    if (cmd == QLatin1String("write") && args.size() >= 3)
        return cmdWrite(args[2]);
    if (cmd == QLatin1String("shape") && args.size() >= 4)
        return cmdShape(args[2], args[3], args.size() >= 5 ? args[4].toDouble() : 10.0);
    if (cmd == QLatin1String("shapes"))
        return cmdShapes(args.size() >= 3 ? args[2].toDouble() : 10.0);
    if (cmd == QLatin1String("marks"))
        return cmdMarks(args.size() >= 3 ? args[2].toDouble() : 10.0);
    if (cmd == QLatin1String("all") && args.size() >= 3)
        return cmdAll(args[2]);
    std::fprintf(stderr, "usage: rtf_bench generate OUT [MB] | read FILE | write FILE | all FILE\n");
    return 2;
}
