#include "TextProbe.h"

#include <QTest>
#include <QTextCursor>

namespace probe {

namespace {

int find(QTextDocument &doc, const QString &word, const std::source_location &where)
{
    const int pos = int(doc.toRawText().indexOf(word));
    if (pos < 0)
        QTest::qFail(qPrintable(QStringLiteral("\"%1\" is not in the document").arg(word)), where.file_name(),
            int(where.line()));
    return pos;
}

} // namespace

QTextCharFormat formatOf(QTextDocument &doc, const QString &word, std::source_location where)
{
    const int pos = find(doc, word, where);
    if (pos < 0)
        return QTextCharFormat();
    QTextCursor c(&doc);
    c.setPosition(pos);
    c.setPosition(pos + 1, QTextCursor::KeepAnchor);
    return c.charFormat();
}

QTextBlock blockOf(QTextDocument &doc, const QString &word, std::source_location where)
{
    const int pos = find(doc, word, where);
    return pos < 0 ? QTextBlock() : doc.findBlock(pos);
}

FullDevice::FullDevice(qint64 room) : m_room(room) { open(QIODevice::WriteOnly); }

qint64 FullDevice::writeData(const char *data, qint64 size)
{
    if (qint64(written.size()) + size > m_room) {
        setErrorString(QStringLiteral("No space left on device"));
        return -1;
    }
    written.append(data, size);
    return size;
}

} // namespace probe
