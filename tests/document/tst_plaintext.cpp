// Plain-text reading in pieces and writing span by span into any device.
#include "document/PlainText.h"
#include "TextProbe.h"

#include <QBuffer>
#include <QTest>

using probe::FullDevice;

class TestPlainText : public QObject {
    Q_OBJECT

private slots:
    void utf8Check_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::newRow("ascii, long") << QByteArray(100, 'a') << true;
        QTest::newRow("two, three, four bytes") << QByteArray("a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z") << true;
        QTest::newRow("after sixteen ascii") << QByteArray(16, 'a') + "\xc3\xa9" + QByteArray(20, 'b') << true;
        QTest::newRow("overlong") << QByteArray("\xc0\x80") << false;
        QTest::newRow("overlong three") << QByteArray("\xe0\x80\xaf") << false;
        // By the UTF-8 pattern these three bytes would spell U+D800, half of a surrogate pair,
        // which UTF-8 does not allow on its own.
        QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << false;
        QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << false;
        QTest::newRow("cut short at the end") << QByteArray(20, 'a') + "\xe2\x82" << false;
        QTest::newRow("lone continuation") << QByteArray(17, 'a') + "\x80" << false;
        QTest::newRow("code page 1252") << QByteArray("caf\xe9") << false;
    }

    void utf8Check()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        QCOMPARE(plaintext::isUtf8(bytes), valid);
        QCOMPARE(plaintext::decode(bytes + "\r\n").encoding,
            valid ? plaintext::Encoding::Utf8 : plaintext::Encoding::Cp1252);
    }

    void utf8CheckInParts_data()
    {
        QTest::addColumn<QByteArray>("sequence");
        QTest::addColumn<bool>("valid");
        QTest::newRow("four bytes") << QByteArray("\xf0\x9f\x98\x80") << true;
        QTest::newRow("three bytes") << QByteArray("\xe2\x82\xac") << true;
        QTest::newRow("cut short") << QByteArray("\xe2\x82") << false;
        QTest::newRow("four continuation bytes") << QByteArray("\x80\x80\x80\x80") << false;
        QTest::newRow("one continuation byte") << QByteArray("\xbf") << false;
    }

    void utf8CheckInParts()
    {
        // A text big enough to be checked in parts by several threads, with a character (or
        // a fault) placed across each place where a part may begin.
        QFETCH(QByteArray, sequence);
        QFETCH(bool, valid);
        // 32 MiB of plain letters. The sequence placed in it is the one thing that can make the
        // check fail.
        QByteArray bytes(32 << 20, 'a');
        for (const int parts : {2, 3, 4}) {
            for (int i = 1; i < parts; ++i) {
                // With 4 parts the cuts fall at 8388608, 16777216 and 25165824. Replacing bytes by
                // as many others keeps the size, so the cuts stay put.
                const qsizetype cut = bytes.size() * i / parts;
                // A four-byte sequence at cut - 4 ends just before the cut, at -3 to -1 it
                // straddles the cut, at 0 it begins on it and at +1 it lies one byte behind.
                for (qsizetype at = cut - 4; at <= cut + 1; ++at) {
                    bytes.replace(at, sequence.size(), sequence);
                    QVERIFY2(plaintext::isUtf8(bytes) == valid, qPrintable(QString::number(at - cut)));
                    // Puts the letters back, so that the next position is tested with a single
                    // sequence in the text.
                    bytes.replace(at, sequence.size(), QByteArray(sequence.size(), 'a'));
                }
            }
        }
    }

    void codePage1252ReadsEveryByte()
    {
        // Not UTF-8: every byte reads as its code page 1252 character, in pieces as whole.
        QByteArray bytes;
        // From the first round on, 0x80 follows 0x7F, a continuation byte without a lead byte, so
        // the whole text cannot pass as UTF-8.
        for (int i = 0; i < 4; ++i)
            for (int b = 0; b < 256; ++b)
                bytes += char(b);
        const QString expected = plaintext::fromCp1252(bytes) + "x";
        bytes += 'x';
        plaintext::Reader reader(bytes);
        QCOMPARE(reader.encoding(), plaintext::Encoding::Cp1252);
        QString text;
        for (QString piece = reader.next(100); !piece.isEmpty(); piece = reader.next(100))
            text += piece;
        QCOMPARE(text, expected);
        // The expected text comes from the same library as the pieces, so both could be wrong
        // alike. This fixed value, the euro sign at 0x80, ties the table to code page 1252 itself.
        QCOMPARE(text.at(0x80), QChar(0x20AC));
    }

    void piecesNeverCutACharacter()
    {
        // Every piece size, so that each cut falls inside each kind of character.
        const QByteArray bytes =
            QByteArray(21, 'x') + "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80" + QByteArray(18, 'y') + "\xef\xbb\xbf" + "end";
        const QString expected = QString::fromUtf8(bytes);
        for (qsizetype size = 1; size <= 40; ++size) {
            plaintext::Reader reader(bytes);
            QString text;
            for (QString piece = reader.next(size); !piece.isEmpty(); piece = reader.next(size))
                text += piece;
            QCOMPARE(text, expected);
        }
    }

    // A file's line ends are those of its first break; encoding its text again with them
    // gives a file of uniform breaks back byte for byte, and a mixed one in the first kind.
    void lineEndsOfAFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("LF") << QByteArray("one\ntwo\n") << QByteArray("one\ntwo\n");
        QTest::newRow("CR LF") << QByteArray("one\r\ntwo\r\n") << QByteArray("one\r\ntwo\r\n");
        QTest::newRow("LF first, then CR LF") << QByteArray("one\ntwo\r\n") << QByteArray("one\ntwo\n");
        QTest::newRow("CR LF first, then LF") << QByteArray("one\r\ntwo\n") << QByteArray("one\r\ntwo\r\n");
        QTest::newRow("only the last break") << QByteArray("one\r\n") << QByteArray("one\r\n");
        QTest::newRow("lone CR, then LF") << QByteArray("a\rb\nc\n") << QByteArray("a\nb\nc\n");
        QTest::newRow("no break") << QByteArray("one") << QByteArray("one\n");
        QTest::newRow("empty") << QByteArray() << QByteArray("\n");
        QTest::newRow("code page 1252, CR LF") << QByteArray("caf\xe9\r\n") << QByteArray("caf\xe9\r\n");
    }
    void lineEndsOfAFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, written);
        const plaintext::Decoded decoded = plaintext::decode(bytes);
        QCOMPARE(decoded.lineEnd == plaintext::LineEnd::CrLf, written.contains("\r\n"));
        // The text in memory has CR LF breaks, as the control gives them.
        QString text = decoded.text;
        text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        QCOMPARE(plaintext::encode(text, decoded.encoding, decoded.bom, nullptr, decoded.lineEnd), written);
    }

    void encodesAsQtDoes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii runs") << QString(37, QLatin1Char('a')) + QStringLiteral("\r\nb");
        QTest::newRow("accents and symbols")
            << QStringLiteral("Gr\u00fc\u00dfe \u2014 \u20ac caf\u00e9 and more ascii");
        QTest::newRow("pairs") << QStringLiteral("smile \U0001F600 after eight chars \U0001F601");
        QTest::newRow("lone surrogates") << QString(QChar(0xD800)) + QStringLiteral("abcdefghij") + QChar(0xDC00);
    }

    void encodesAsQtDoes()
    {
        QFETCH(QString, text);
        // encode() ends the text with a line end of its own, which is why one is added to the
        // expected side.
        QCOMPARE(plaintext::encode(text, plaintext::Encoding::Utf8), (text + QStringLiteral("\r\n")).toUtf8());
    }

    void writeFallsBackAndReportsFailure()
    {
        // A text code page 1252 cannot hold goes out as UTF-8, though the spans before the
        // character it cannot hold would fit.
        const QStringList spans{QString(300000, QLatin1Char('a')), QStringLiteral("\r\n"), QStringLiteral("\u2603")};
        // Each call starts again at the first span, so a writer may go through the text more than
        // once. A visitor that returns false ends the walk.
        const plaintext::SpanSource source = [&spans](const plaintext::SpanVisitor &visit) {
            for (const QString &s : spans)
                if (!visit(s))
                    return;
        };
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // Starts at the encoding that must not be reported, so the check below passes only if
        // write() sets it.
        plaintext::Encoding used = plaintext::Encoding::Cp1252;
        QVERIFY(plaintext::write(&buffer, source, plaintext::Encoding::Cp1252, false, &used));
        QCOMPARE(used, plaintext::Encoding::Utf8);
        QCOMPARE(bytes, spans.join(QString()).toUtf8() + "\r\n");

        // A device that fills up half-way: the write says so.
        FullDevice full(100000);
        // The first span alone has 300000 letters, three times the room, so the device must refuse
        // something on the way.
        QVERIFY(!plaintext::write(&full, source, plaintext::Encoding::Utf8));
        QVERIFY(full.written.size() <= 100000);
    }

    void writeInParts_data()
    {
        QTest::addColumn<QString>("extra"); // added to the middle part
        QTest::addColumn<int>("preferred");
        QTest::addColumn<bool>("bom");
        QTest::addColumn<int>("expected"); // the encoding used
        QTest::newRow("UTF-8") << QString() << int(plaintext::Encoding::Utf8) << false
                               << int(plaintext::Encoding::Utf8);
        QTest::newRow("UTF-8 with its mark")
            << QString() << int(plaintext::Encoding::Utf8) << true << int(plaintext::Encoding::Utf8);
        QTest::newRow("code page 1252 holds it")
            << QString() << int(plaintext::Encoding::Cp1252) << false << int(plaintext::Encoding::Cp1252);
        QTest::newRow("code page 1252 does not")
            << QString::fromUtf8("\xf0\x9f\x98\x80") << int(plaintext::Encoding::Cp1252) << true
            << int(plaintext::Encoding::Utf8);
    }

    void writeInParts()
    {
        // Parts of uneven sizes, cut anywhere but inside a surrogate pair, encoded by several
        // threads at once, give the bytes the text gives in one piece.
        QFETCH(QString, extra);
        QFETCH(int, preferred);
        QFETCH(bool, bom);
        QFETCH(int, expected);
        QStringList parts;
        for (int i = 0; i < 40; ++i) {
            QString part;
            for (int line = 0; line < 500 * (i % 7 + 1); ++line)
                part += QStringLiteral("caf\u00e9 \u20ac%1 line\r\n").arg(line);
            parts << (i == 20 ? part + extra : part);
        }
        plaintext::TextParts text;
        text.count = int(parts.size());
        text.visit = [&parts](int i, const plaintext::SpanVisitor &visit) {
            const QStringView part(parts[i]);
            for (qsizetype at = 0; at < part.size(); at += 1000) // spans of up to 1000 units
                if (!visit(part.mid(at, 1000)))
                    return;
        };
        const auto encoding = plaintext::Encoding(preferred);
        plaintext::Encoding used;
        const QByteArray whole = plaintext::encode(parts.join(QString()), encoding, bom, &used);
        QCOMPARE(int(used), expected);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(plaintext::write(&buffer, text, encoding, bom, &used));
        QCOMPARE(int(used), expected);
        QVERIFY(bytes == whole);

        // A device that fills up: the write says so, and stops.
        FullDevice full(whole.size() / 3);
        QVERIFY(!plaintext::write(&full, text, encoding, bom));
        QVERIFY(full.written.size() <= whole.size() / 3);
        QVERIFY(whole.startsWith(full.written));
    }
};

// Runs without a GUI application, as no widget is used here.
QTEST_GUILESS_MAIN(TestPlainText)

#include "tst_plaintext.moc"
