// The one code page 1252 table that the RTF reader and writer, plain text files and the
// registry share.
#include "platform/CodePage1252.h"

#include <QStringDecoder>
#include <QTest>

class tst_CodePage1252 : public QObject {
    Q_OBJECT

private slots:
    void bytesRoundTrip_data()
    {
        QTest::addColumn<int>("undefined");
        QTest::newRow("replacement") << int(cp1252::Undefined::Replacement);
        QTest::newRow("control") << int(cp1252::Undefined::Control);
    }

    // Every byte reads as the character the platform's converter gives and writes back as
    // itself; only the five undefined bytes differ between the two ways of reading them.
    void bytesRoundTrip()
    {
        QFETCH(int, undefined);
        const auto mode = cp1252::Undefined(undefined);
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        QStringDecoder platform("windows-1252");
        QVERIFY(platform.isValid());
        const QString expected = platform.decode(all);
        QCOMPARE(expected.size(), 256);

        const QString text = cp1252::decode(all, mode);
        QCOMPARE(text.size(), 256);
        const QByteArray undefinedBytes("\x81\x8D\x8F\x90\x9D");
        for (int b = 0; b < 256; ++b) {
            const char16_t c = text.at(b).unicode();
            const bool isUndefined = undefinedBytes.contains(char(b));
            if (isUndefined && mode == cp1252::Undefined::Replacement) {
                QCOMPARE(c, char16_t(0xFFFD));
                QCOMPARE(cp1252::fromUnicode(char16_t(b), mode), 0);
                continue;
            }
            QCOMPARE(c, expected.at(b).unicode());
            QCOMPARE(int(cp1252::fromUnicode(c, mode)), b);
        }
    }

    void charactersOutside()
    {
        for (const auto mode : {cp1252::Undefined::Replacement, cp1252::Undefined::Control}) {
            QCOMPARE(cp1252::fromUnicode(u'\u0100', mode), 0); // Ā
            QCOMPARE(cp1252::fromUnicode(u'\uFFFD', mode), 0);
            QCOMPARE(cp1252::fromUnicode(u'\u0080', mode), 0); // C1 control where € sits
            QCOMPARE(cp1252::fromUnicode(u'\u20AC', mode), 0x80);
        }
    }
};

QTEST_GUILESS_MAIN(tst_CodePage1252)

#include "tst_codepage1252.moc"
