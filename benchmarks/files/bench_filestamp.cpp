// What noticing a change to a big file costs: reading a file with its contents hash (as an
// open does), taking the stamp of a file on disk (as every save does before and after it
// writes), next to merely reading the same bytes. Files of 1, 100 and 400 MB, each figure
// min/median/max of five runs, from the page cache.
//   bench_filestamp DIR
#include "platform/SafeFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

QString figures(const std::function<void()> &run)
{
    std::vector<double> ms;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        run();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return QStringLiteral("%1/%2/%3 ms").arg(ms.front(), 0, 'f', 1).arg(ms[2], 0, 'f', 1).arg(ms.back(), 0, 'f', 1);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_filestamp DIR\n");
        return 2;
    }
    for (const qint64 mb : {1, 100, 400}) {
        const QString path = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/f%1.txt").arg(mb);
        {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly))
                return 1;
            const QByteArray line("a line of a big text file, written for the benchmark 0123456789\n");
            QByteArray block;
            while (block.size() < (1 << 20))
                block += line;
            block.truncate(1 << 20);
            for (qint64 i = 0; i < mb; ++i)
                f.write(block);
        }
        const QByteArray name = QFile::encodeName(path);
        const QString plain = figures([&] {
            const int fd = ::open(name.constData(), O_RDONLY);
            std::vector<char> buffer(1 << 20);
            while (::read(fd, buffer.data(), buffer.size()) > 0) { }
            ::close(fd);
        });
        const QString read = figures([&] { platform::readRegularFile(path, qint64(1) << 40); });
        const QString stamp = figures([&] { platform::FileStamp::of(path); });
        std::printf("%4lld MB: read() alone %s; read with hash %s; stamp (hash of the file) %s\n", mb,
            qPrintable(plain), qPrintable(read), qPrintable(stamp));
        QFile::remove(path);
    }
    return 0;
}
