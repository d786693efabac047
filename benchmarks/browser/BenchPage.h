#pragma once

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <vector>

namespace bench {

// A local page of some size (text, a table and a little script), written once per run.
inline QString writePage(const QString &folder)
{
    QByteArray html = "<html><head><title>Bench page</title></head><body><h1>Bench page</h1>";
    for (int i = 0; i < 200; ++i)
        html += "<p>Paragraph " + QByteArray::number(i) + " with some words to lay out across the line.</p>";
    html += "<table>";
    for (int r = 0; r < 100; ++r)
        html += "<tr><td>" + QByteArray::number(r) + "</td><td>cell</td><td>cell</td></tr>";
    html += "</table><script>document.title = 'Bench page ' + document.querySelectorAll('p').length;</script>"
            "</body></html>";
    const QString name = QDir(folder).filePath(QStringLiteral("bench page.htm"));
    QFile f(name);
    if (f.open(QIODevice::WriteOnly))
        f.write(html);
    return name;
}

// Runs the event loop until done() or the time is up; true when done.
inline bool runUntil(const std::function<bool()> &done, int ms = 30000)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    return done();
}

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace bench
