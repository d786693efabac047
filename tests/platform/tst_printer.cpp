/*
 * Checks the paper width that the shared Printer reports, in twips, first for the default paper
 * and then for sizes set by hand. Which default is expected depends on whether the machine has a
 * default printer.
 */
#include "platform/Printer.h"

#include <QLocale>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTest>

// The printer object always has a page to lay out on.
class tst_printer : public QObject {
    Q_OBJECT
private slots:
    // The printer is one shared object, so a size set by one row would otherwise carry over into
    // the next test.
    void cleanup() { platform::Printer::instance().reset(); }

    void defaultPaper()
    {
        platform::Printer &p = platform::Printer::instance();
        QVERIFY(p.device());
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull()) {
            // No printer on this machine: our PDF printer, on the locale's paper.
            QVERIFY(!p.isSystemPrinter());
            QCOMPARE(p.device()->outputFormat(), QPrinter::PdfFormat);
            const bool us = QLocale::system().measurementSystem() == QLocale::ImperialUSSystem;
            // A twip is 1/1440 inch: Letter is 8.5 inches, giving 12240, and A4 is 210 mm, giving
            // 11906.
            QCOMPARE(p.pageWidthTwips(), us ? 12240 : 11906);
        } else {
            // The printer's own default paper, not QPrinter's A4.
            QVERIFY(p.isSystemPrinter());
            const QSizeF points = info.defaultPageSize().size(QPageSize::Point);
            // A point is 20 twips, so a width of 612 points gives 12240.
            QCOMPARE(p.pageWidthTwips(), qRound(points.width() * 20));
        }
        QVERIFY(p.physicalOffsetXTwips() >= 0);
    }

    void chosenPaper_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("width");
        QTest::newRow("letter") << int(QPageSize::Letter) << 12240;
        QTest::newRow("a4") << int(QPageSize::A4) << 11906;
        // Legal differs from Letter in height alone, hence the same width.
        QTest::newRow("legal") << int(QPageSize::Legal) << 12240;
    }

    void chosenPaper()
    {
        QFETCH(int, size);
        QFETCH(int, width);
        platform::Printer::instance().setPageSize(QPageSize(QPageSize::PageSizeId(size)));
        QCOMPARE(platform::Printer::instance().pageWidthTwips(), width);
    }
};

QTEST_MAIN(tst_printer)
#include "tst_printer.moc"
