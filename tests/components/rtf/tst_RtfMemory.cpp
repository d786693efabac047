// The RTF reader's peak memory on generated 10 MB files of the shapes that stress it: one
// long list, runs of \par, many fonts, many cells, LibreOffice's kind of file. Each file is
// read in a child process (this program run again), which reports its resident memory before
// reading and at its peak; the difference per byte of file must stay within the figure the
// reader declares. Times go to the benchmark (benchmarks/rtf), not into this test.
#include "components/rtf/Rtf.h"
#include "RtfShapes.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <cstdio>
#include <cstring>

namespace {

constexpr qsizetype ShapeBytes = 10 * 1024 * 1024;

qint64 statusField(const char *name)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(int(std::strlen(name))).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// In the child: read the file, print "before peak" in bytes.
int readChild(const char *path)
{
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray bytes = f.readAll();
    QTextDocument doc;
    doc.setUndoRedoEnabled(false);
    // Start the peak anew from here: what came before is not the reader's.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();
    const qint64 before = statusField("VmRSS:");
    const rtf::ReadResult r = rtf::readRtf(bytes, &doc);
    const qint64 peak = statusField("VmHWM:");
    std::printf("%lld %lld %d %d\n", before, peak, int(r.isRtf), doc.characterCount());
    return 0;
}

} // namespace

class tst_RtfMemory : public QObject {
    Q_OBJECT

private slots:
    void peakPerByte_data();
    void peakPerByte();
};

void tst_RtfMemory::peakPerByte_data()
{
    QTest::addColumn<QString>("shape");
    for (const QString &name : rtfshapes::names())
        QTest::newRow(qPrintable(name)) << name;
}

void tst_RtfMemory::peakPerByte()
{
    QFETCH(QString, shape);
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer's own shadow memory and quarantine dwarf what the reader keeps:
    // peak memory says nothing about the reader in such a build. The reading itself still runs
    // in the other RTF tests.
    QSKIP("peak memory is not the reader's own under the address sanitizer");
#endif
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shape.rtf"));
    {
        const QByteArray bytes = rtfshapes::make(shape, ShapeBytes);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), bytes.size());
    }
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--read-child"), path});
    QVERIFY(child.waitForFinished(120000));
    QCOMPARE(child.exitCode(), 0);
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    QCOMPARE(fields.size(), 4);
    QCOMPARE(fields[2], QByteArray("1"));
    QVERIFY(fields[3].toInt() > 1000); // the text is there
    const double perByte = double(fields[1].toLongLong() - fields[0].toLongLong()) / QFileInfo(path).size();
    qInfo("%s: %.2f bytes of peak memory per byte of file", qPrintable(shape), perByte);
    QVERIFY2(perByte <= rtf::PeakBytesPerInputByte, qPrintable(QStringLiteral("%1 bytes per byte").arg(perByte)));
}

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--read-child") == 0) {
        QGuiApplication app(argc, argv);
        return readChild(argv[2]);
    }
    QGuiApplication app(argc, argv);
    tst_RtfMemory test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_RtfMemory.moc"
