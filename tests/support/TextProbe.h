// Finding a word in a document to check its format, and a device that runs out of room.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>

#include <source_location>

namespace probe {

// The format of the first character of `word`. A missing word fails the calling test
// (at the caller's line) and gives a default format, so a check that a format is absent
// cannot pass because the text it looks at has gone.
QTextCharFormat formatOf(
    QTextDocument &doc, const QString &word, std::source_location where = std::source_location::current());

// The block that holds `word`; a missing word fails the calling test the same way.
QTextBlock blockOf(
    QTextDocument &doc, const QString &word, std::source_location where = std::source_location::current());

// A write-only device that takes `room` bytes and then refuses every write with
// "No space left on device", as a full disk does. `written` holds what it took.
class FullDevice : public QIODevice {
public:
    explicit FullDevice(qint64 room);
    QByteArray written;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override;

private:
    qint64 m_room;
};

} // namespace probe
