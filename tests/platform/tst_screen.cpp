#include "platform/Screen.h"

#include <QCursor>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

using platform::Screen;

// Number of override cursors on the application's stack.
static int overrideDepth()
{
    // Qt shows only the top of the stack, so counting means taking all cursors off and putting
    // them back.
    QList<QCursor> popped;
    while (const QCursor *c = QGuiApplication::overrideCursor()) {
        // Cursors come off top first; prepending leaves the bottom one at the front, so the loop
        // below rebuilds the stack in its old order.
        popped.prepend(*c);
        QGuiApplication::restoreOverrideCursor();
    }
    for (const QCursor &c : std::as_const(popped))
        QGuiApplication::setOverrideCursor(c);
    return int(popped.size());
}

class tst_Screen : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        // Screen takes its own entry away first; the loop then removes what a test pushed
        // directly, such as the cross cursor.
        Screen::setMousePointer(0);
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }

    void pointerCodes_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("shape");
        QTest::newRow("hourglass") << 11 << int(Qt::WaitCursor);
        QTest::newRow("arrow with hourglass") << 13 << int(Qt::BusyCursor);
        QTest::newRow("arrow") << 1 << int(Qt::ArrowCursor);
        QTest::newRow("I-beam") << 3 << int(Qt::IBeamCursor);
        QTest::newRow("no drop") << 12 << int(Qt::ForbiddenCursor);
    }

    void pointerCodes()
    {
        QFETCH(int, code);
        QFETCH(int, shape);
        QVERIFY(Screen::setMousePointer(code));
        QCOMPARE(Screen::mousePointer(), code);
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(int(QGuiApplication::overrideCursor()->shape()), shape);
        QVERIFY(Screen::setMousePointer(0));
        QCOMPARE(Screen::mousePointer(), 0);
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void stackStaysBalanced()
    {
        // Hourglass around a file read, the arrow with hourglass of a page request, again and
        // again: one entry of ours at most, and 0 takes it away.
        for (int code : {11, 13, 11, 11, 13}) {
            Screen::setMousePointer(code);
            // A new code replaces the entry in place. Pushing instead would make the depth 2 at
            // the second code, 13.
            QCOMPARE(overrideDepth(), 1);
        }
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
        Screen::setMousePointer(0);
        QCOMPARE(overrideDepth(), 0);
        Screen::setMousePointer(0); // 0 with nothing set removes nothing more
        QCOMPARE(overrideDepth(), 0);

        // Someone else's override below ours survives our 0.
        QGuiApplication::setOverrideCursor(Qt::CrossCursor);
        Screen::setMousePointer(11);
        Screen::setMousePointer(13);
        // One entry is the cross cursor and one is ours; going from 11 to 13 added none.
        QCOMPARE(overrideDepth(), 2);
        Screen::setMousePointer(0);
        QCOMPARE(overrideDepth(), 1);
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
    }

    void unknownCodeChangesNothing()
    {
        Screen::setMousePointer(11);
        // A refused code returns false and leaves the remembered code, the shape and the depth as
        // 11 set them.
        QVERIFY(!Screen::setMousePointer(4));
        QVERIFY(!Screen::setMousePointer(99));
        QVERIFY(!Screen::setMousePointer(-1));
        QCOMPARE(Screen::mousePointer(), 11);
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        QCOMPARE(overrideDepth(), 1);
    }

    void fonts()
    {
        const QStringList fonts = Screen::fonts();
        QVERIFY(!fonts.isEmpty());
        QCOMPARE(Screen::fontCount(), int(fonts.size()));
        // The database's order, with nothing private, each family once by its own name.
        QStringList expected;
        for (QString f : QFontDatabase::families()) {
            if (QFontDatabase::isPrivateFamily(f))
                continue;
            // Qt adds the foundry in brackets when several supply a family. Cutting at the last
            // space and bracket turns "C059 [UKWN]" into "C059".
            if (f.endsWith(']'))
                f.truncate(f.lastIndexOf(" ["));
            // Two foundries of one family give the same name once the tags are gone, so the second
            // is dropped.
            if (!expected.contains(f))
                expected << f;
        }
        QCOMPARE(fonts, expected);
        // The test machine has families from two foundries (fonts-urw-base35).
        QVERIFY(QFontDatabase::families().contains("C059 [UKWN]"));
        QVERIFY(fonts.contains("C059"));
        for (const QString &f : fonts)
            QVERIFY2(!f.contains('['), qPrintable(f));
    }

    void familyNames_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("name");
        QTest::newRow("foundry tag") << "C059 [UKWN]"
                                     << "C059";
        QTest::newRow("tag with a space") << "Nimbus Sans [URW ]"
                                          << "Nimbus Sans";
        QTest::newRow("plain") << "DejaVu Sans"
                               << "DejaVu Sans";
        QTest::newRow("bracket inside") << "Odd [Name] Sans"
                                        << "Odd [Name] Sans";
        QTest::newRow("only a tag") << "[UKWN]"
                                    << "[UKWN]";
    }

    void familyNames()
    {
        QFETCH(QString, family);
        QFETCH(QString, name);
        QCOMPARE(Screen::familyName(family), name);
    }

    void sizeInTwips()
    {
        const QScreen *s = QGuiApplication::primaryScreen();
        QVERIFY(s);
        const QRect area = s->availableGeometry();
        // Each axis uses its own resolution: 1920 pixels at 96 dots per inch are 20 inches, or
        // 28800 twips.
        QCOMPARE(Screen::widthTwips(), qRound(area.width() * 1440.0 / s->logicalDotsPerInchX()));
        QCOMPARE(Screen::heightTwips(), qRound(area.height() * 1440.0 / s->logicalDotsPerInchY()));
        // Room for the frame's 11205 x 7380 twips on the test screen.
        QVERIFY(Screen::widthTwips() >= 11205);
        // At 96 dots per inch the two limits come to 747 by 492 pixels.
        QVERIFY(Screen::heightTwips() >= 7380);
    }
};

QTEST_MAIN(tst_Screen)
#include "tst_screen.moc"
