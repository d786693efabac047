#include "platform/IndexedStatusBar.h"
#include "platform/KeyboardState.h"
#include "platform/Twips.h"

#include <QDate>
#include <QLineEdit>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTime>
#include <QVBoxLayout>

using platform::IndexedStatusBar;
using platform::KeyboardState;
using platform::StatusBarPanel;

// Lets the style travel through QVariant, which the test data columns and QFETCH use.
Q_DECLARE_METATYPE(StatusBarPanel::Style)

static QString nowText() { return QLocale().toString(QTime::currentTime(), IndexedStatusBar::timePanelFormat()); }

class tst_IndexedStatusBar : public QObject {
    Q_OBJECT

    QMainWindow *window = nullptr;
    // The window is the parent of the bar and of the text box, so both die with it and are not
    // deleted separately.
    IndexedStatusBar *bar = nullptr;
    QLineEdit *edit = nullptr; // where the keys are typed

    // Sends one key press and release to the text box, the way a person types it.
    void pressKey(Qt::Key key) { QTest::keyClick(edit, key); }

private slots:
    // The key tests depend on this: an event made by the test changes no real keyboard indicator,
    // so a state read from the indicators would not follow it.
    void initTestCase()
    {
        // Offscreen there is no X server: lock states follow the key presses seen.
        QVERIFY(!KeyboardState::instance()->readsIndicators());
    }

    void init()
    {
        window = new QMainWindow;
        auto *central = new QWidget;
        auto *box = new QVBoxLayout(central);
        edit = new QLineEdit;
        box->addWidget(edit);
        window->setCentralWidget(central);
        bar = new IndexedStatusBar(window);
        // The name is set before any panel exists; panels are later looked up as this name plus
        // "Panel" and the index, such as "StatusBar1Panel3".
        bar->setObjectName("StatusBar1");
        window->setStatusBar(bar);
        window->resize(800, 300);
        window->show();
        // Later checks read positions and grab pixels, which need a window that is really on
        // screen.
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    void cleanup()
    {
        // Qt Test calls cleanup() even when a test function stops at a failed check, so a German
        // default set by one test cannot leak into the next.
        QLocale::setDefault(QLocale::c());
        delete window;
        window = nullptr;
        bar = nullptr;
        edit = nullptr;
    }

    void addPanelDefaults()
    {
        QCOMPARE(bar->panelCount(), 0);
        QVERIFY(!bar->panel(1));
        for (int i = 1; i <= 11; ++i)
            QCOMPARE(bar->addPanel(), i);
        QCOMPARE(bar->panelCount(), 11);
        QVERIFY(!bar->panel(0));
        QVERIFY(!bar->panel(12));

        const int inch = platform::twipsToPixelsX(platform::TwipsPerInch);
        for (int i = 1; i <= 11; ++i) {
            StatusBarPanel *p = bar->panel(i);
            QCOMPARE(window->findChild<StatusBarPanel *>(QString("StatusBar1Panel%1").arg(i)), p);
            QCOMPARE(p->panelStyle(), StatusBarPanel::Text);
            QVERIFY(p->text().isEmpty());
            QVERIFY(p->picture().isNull());
            QVERIFY(p->isPanelVisible());
            QCOMPARE(p->autoSize(), StatusBarPanel::NoAutoSize);
            QCOMPARE(p->panelWidth(), inch);
            QCOMPARE(p->panelMinimumWidth(), inch);
        }
        // Panels sit left to right in index order.
        QTRY_VERIFY(bar->panel(1)->isVisible());
        for (int i = 2; i <= 11; ++i)
            QVERIFY(bar->panel(i - 1)->mapTo(window, QPoint()).x() < bar->panel(i)->mapTo(window, QPoint()).x());
    }

    void styles_data()
    {
        QTest::addColumn<StatusBarPanel::Style>("style");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("on");
        QTest::newRow("caps") << StatusBarPanel::Caps << "CAPS" << false;
        QTest::newRow("num") << StatusBarPanel::Num << "NUM" << false;
        QTest::newRow("scroll") << StatusBarPanel::Scroll << "SCRL" << false;
        QTest::newRow("insert") << StatusBarPanel::Insert << "INS" << true;
        QTest::newRow("date") << StatusBarPanel::Date << QLocale().toString(QDate::currentDate(), QLocale::ShortFormat)
                              << true;
    }

    void styles()
    {
        QFETCH(StatusBarPanel::Style, style);
        QFETCH(QString, text);
        QFETCH(bool, on);
        const int i = bar->addPanel();
        // The text is set before the style, so the test can show that a style with a text of its
        // own covers this one without losing it.
        bar->setPanelText(i, "own text");
        bar->setPanelStyle(i, style);
        QCOMPARE(bar->panel(i)->panelStyle(), style);
        QCOMPARE(bar->panelText(i), text);
        QCOMPARE(bar->panel(i)->isOn(), on);
        // Back to a text panel: its own text returns.
        bar->setPanelStyle(i, StatusBarPanel::Text);
        QCOMPARE(bar->panelText(i), QString("own text"));
        QVERIFY(bar->panel(i)->isOn());
    }

    void timePanelIsCurrent()
    {
        const int i = bar->addPanel();
        // The clock is read on both sides of the style change. If the minute turns from 10:59 to
        // 11:00 in between, the panel may show either, and both are accepted.
        const QString before = nowText();
        bar->setPanelStyle(i, StatusBarPanel::Time);
        const QString shown = bar->panelText(i);
        const QString after = nowText();
        QVERIFY2(shown == before || shown == after, qPrintable(shown));
        // Without this, an empty format would pass, since all three strings would be empty and
        // equal.
        QVERIFY(!shown.isEmpty());
    }

    void timeFormatIsToTheMinute_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("C") << "C";
        QTest::newRow("en_US") << "en_US";
        QTest::newRow("de_DE") << "de_DE";
        QTest::newRow("fr_FR") << "fr_FR";
        QTest::newRow("it_IT") << "it_IT";
    }

    void timeFormatIsToTheMinute()
    {
        QFETCH(QString, locale);
        const QString format = IndexedStatusBar::timePanelFormat(QLocale(locale));
        QVERIFY2(!format.contains('s'), qPrintable(format));
        QVERIFY2(format.contains("mm"), qPrintable(format));
        // Format strings use h or H for the hour, depending on the locale, so case is ignored.
        QVERIFY2(format.contains('h', Qt::CaseInsensitive), qPrintable(format));
        // Minute 7 and second 42 cannot be mistaken for each other: "07" must appear and "42" must
        // not. The hour is left unchecked because en_US writes 13 as 1 PM.
        const QString text = QLocale(locale).toString(QTime(13, 7, 42), format);
        QVERIFY2(text.contains("07") && !text.contains("42"), qPrintable(text));
    }

    void panelsFollowTheLocaleByThemselves()
    {
        // The bar's own timer rewrites the time and date panels: after the locale changes
        // they take its formats without anyone asking.
        const int date = bar->addPanel();
        bar->setPanelStyle(date, StatusBarPanel::Date);
        // The panel already shows the date in the old format here, and nothing below touches the
        // bar, so only its own timer can bring the new text.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const QString german = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
        // If both locales wrote today's date alike, the wait below would succeed without proving
        // anything.
        QVERIFY(german != QLocale::c().toString(QDate::currentDate(), QLocale::ShortFormat));
        // The macro keeps the event loop running while it waits, which the timer needs in order to
        // fire.
        QTRY_COMPARE(bar->panelText(date), german);
    }

    void visibility()
    {
        for (int i = 0; i < 6; ++i)
            bar->addPanel();
        bar->setPanelVisible(2, false);
        bar->setPanelVisible(6, false);
        // Two different questions: isPanelVisible() reads the panel's own flag, while isVisible()
        // tells whether the widget is on screen now.
        QVERIFY(!bar->isPanelVisible(2));
        QVERIFY(!bar->panel(2)->isVisible());
        QVERIFY(bar->isPanelVisible(1));
        QTRY_VERIFY(bar->panel(1)->isVisible());
        QVERIFY(!bar->isPanelVisible(6));

        // The panel's flag is its own: hiding the bar hides it from view only.
        bar->hide();
        QVERIFY(bar->isPanelVisible(1));
        QVERIFY(!bar->panel(1)->isVisible());
        bar->show();
        QTRY_VERIFY(bar->panel(1)->isVisible());

        bar->setPanelVisible(6, true);
        QTRY_VERIFY(bar->panel(6)->isVisible());
        // Only six panels exist, so an index past the end reads as not visible.
        QVERIFY(!bar->isPanelVisible(99));
    }

    void statusMessageHidesNoPanel()
    {
        bar->addPanel();
        bar->setPanelText(1, "Layout Complete...");
        QTRY_VERIFY(bar->panel(1)->isVisible());
        // A plain QStatusBar hides the widgets added with addWidget() while a temporary message
        // shows; the panels here must stay in view.
        bar->showMessage("a hint");
        QVERIFY(bar->panel(1)->isVisible());
        QCOMPARE(bar->panelText(1), QString("Layout Complete..."));
    }

    void picture()
    {
        const int i = bar->addPanel();
        // Fixing width and minimum at 40 keeps the panel the same size in both grabs, so a
        // difference between them comes from the picture.
        bar->panel(i)->setPanelWidth(40);
        bar->panel(i)->setPanelMinimumWidth(40);
        QTRY_VERIFY(bar->panel(i)->isVisible());
        const QImage empty = bar->panel(i)->grab().toImage();
        QPixmap red(16, 16);
        red.fill(Qt::red);
        bar->setPanelPicture(i, QIcon(red));
        QVERIFY(!bar->panel(i)->picture().isNull());
        const QImage shown = bar->panel(i)->grab().toImage();
        QVERIFY(shown != empty);
        bool hasRed = false;
        // Both loop conditions test hasRed, so the search ends at the first pixel of exactly the
        // icon's colour.
        for (int y = 0; y < shown.height() && !hasRed; ++y)
            for (int x = 0; x < shown.width() && !hasRed; ++x)
                hasRed = shown.pixelColor(x, y) == QColor(Qt::red);
        QVERIFY(hasRed);
    }

    void widths()
    {
        const int fixed = bar->addPanel();
        const int spring = bar->addPanel();
        const int contents = bar->addPanel();
        const int tooNarrow = bar->addPanel();
        bar->panel(fixed)->setPanelMinimumWidth(30);
        bar->panel(fixed)->setPanelWidth(50);
        bar->panel(spring)->setAutoSize(StatusBarPanel::Spring);
        bar->panel(spring)->setPanelMinimumWidth(30);
        bar->panel(contents)->setAutoSize(StatusBarPanel::Contents);
        bar->panel(contents)->setPanelMinimumWidth(10);
        bar->setPanelText(contents, "A rather long status text for its panel");
        bar->panel(tooNarrow)->setPanelMinimumWidth(40);
        bar->panel(tooNarrow)->setPanelWidth(10);

        QTRY_COMPARE(bar->panel(fixed)->width(), 50);
        QCOMPARE(bar->panel(tooNarrow)->width(), 40); // never below the minimum
        const int textWidth =
            bar->panel(contents)->fontMetrics().horizontalAdvance("A rather long status text for its panel");
        QTRY_VERIFY(bar->panel(contents)->width() > textWidth);
        // The spring takes what is left of the bar.
        const int others = 50 + 40 + bar->panel(contents)->width();
        QTRY_VERIFY2(bar->panel(spring)->width() > bar->width() - others - 60,
            qPrintable(QString::number(bar->panel(spring)->width())));

        // A contents panel grows with its text.
        const int before = bar->panel(contents)->width();
        bar->setPanelText(contents, "A rather long status text for its panel, and longer now");
        QTRY_VERIFY(bar->panel(contents)->width() > before);
    }

    void insertKeyToggles()
    {
        const int i = bar->addPanel();
        bar->setPanelStyle(i, StatusBarPanel::Insert);
        // The starting mode is read, not assumed, because KeyboardState is shared with the tests
        // that ran before.
        const bool overwrite = KeyboardState::instance()->overwrite();
        const QString first = overwrite ? "OVR" : "INS";
        const QString second = overwrite ? "INS" : "OVR";
        QCOMPARE(bar->panelText(i), first);
        pressKey(Qt::Key_Insert);
        QCOMPARE(bar->panelText(i), second);
        pressKey(Qt::Key_Insert);
        QCOMPARE(bar->panelText(i), first);
    }

    void oneToggleForEachPress_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<StatusBarPanel::Style>("style");
        QTest::newRow("caps lock") << int(Qt::Key_CapsLock) << StatusBarPanel::Caps;
        QTest::newRow("num lock") << int(Qt::Key_NumLock) << StatusBarPanel::Num;
        QTest::newRow("scroll lock") << int(Qt::Key_ScrollLock) << StatusBarPanel::Scroll;
        QTest::newRow("insert") << int(Qt::Key_Insert) << StatusBarPanel::Insert;
    }

    // A press that travels up the widget chain (the label ignores keys) and the presses that
    // auto-repeat sends while the key is held count as one.
    void oneToggleForEachPress()
    {
        QFETCH(int, key);
        QFETCH(StatusBarPanel::Style, style);
        const int i = bar->addPanel();
        bar->setPanelStyle(i, style);
        // A second bar shows the same application-wide state.
        IndexedStatusBar other;
        other.addPanel();
        other.setPanelStyle(1, style);

        auto state = [&] {
            return style == StatusBarPanel::Insert ? bar->panelText(i) == "OVR" : bar->panel(i)->isOn();
        };
        const bool start = state();
        // A plain widget ignores keys, so a press sent to it goes on to the window: the
        // application's filter sees it twice (an even number, which a filter counting each
        // sighting would cancel out).
        QWidget *label = new QWidget(window);
        label->show();

        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(label, &press);
        QCOMPARE(state(), !start);
        QKeyEvent repeat(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(label, &repeat);
        QCOMPARE(state(), !start);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(label, &release);
        QCOMPARE(state(), !start);
        if (style == StatusBarPanel::Insert)
            QCOMPARE(other.panelText(1), bar->panelText(i));
        else
            QCOMPARE(other.panel(1)->isOn(), bar->panel(i)->isOn());

        pressKey(Qt::Key(key));
        QCOMPARE(state(), start);
    }

    void lockPanelLooksGreyedWhenOff()
    {
        const int i = bar->addPanel();
        bar->setPanelStyle(i, StatusBarPanel::Caps);
        QTRY_VERIFY(bar->panel(i)->isVisible());
        const bool start = bar->panel(i)->isOn();
        // Grabbed before the key press, as the look to compare with. Which state it shows depends
        // on start, so the test asks for a difference and not for a particular look.
        const QImage first = bar->panel(i)->grab().toImage();
        pressKey(Qt::Key_CapsLock);
        QCOMPARE(bar->panel(i)->isOn(), !start);
        // The text is the same in both states, so the changed pixels must come from how the panel
        // is drawn.
        QCOMPARE(bar->panelText(i), QString("CAPS"));
        QVERIFY(bar->panel(i)->grab().toImage() != first);
        pressKey(Qt::Key_CapsLock);
        QCOMPARE(bar->panel(i)->isOn(), start);
    }
};

QTEST_MAIN(tst_IndexedStatusBar)
#include "tst_indexedstatusbar.moc"
