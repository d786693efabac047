#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>

// What the benchmark programs measure the same way.
namespace measure {

// Milliseconds since the timer started.
inline double ms(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e6; }

// The process's peak resident memory so far, in KiB (0 where the system does not say).
inline long peakKiB()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

} // namespace measure
