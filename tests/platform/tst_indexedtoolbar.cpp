#include "platform/IndexedToolBar.h"

#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using platform::IndexedToolBar;

Q_DECLARE_METATYPE(IndexedToolBar::Style)

// Buttons of the fixture, by index from 1: two groups bounded by a separator and by a
// normal button, a check button ending a group, and a group of one after a check button.
static const QList<IndexedToolBar::Style> layout = {
    IndexedToolBar::Separator,   // 1
    IndexedToolBar::Normal,      // 2
    IndexedToolBar::Check,       // 3
    IndexedToolBar::Check,       // 4
    IndexedToolBar::Separator,   // 5
    IndexedToolBar::ButtonGroup, // 6
    IndexedToolBar::ButtonGroup, // 7
    IndexedToolBar::ButtonGroup, // 8
    IndexedToolBar::Normal,      // 9
    IndexedToolBar::ButtonGroup, // 10
    IndexedToolBar::ButtonGroup, // 11
    IndexedToolBar::Check,       // 12
    IndexedToolBar::ButtonGroup, // 13
};

// Values of all buttons as one string, one digit per button and '-' for a separator.
static QString values(const IndexedToolBar &bar)
{
    // Character i - 1 belongs to button i. With button 3 pressed and the rest up, the result is
    // "-010-00000000".
    QString s;
    for (int i = 1; i <= bar.count(); ++i)
        s += bar.style(i) == IndexedToolBar::Separator ? QChar('-') : QChar('0' + bar.value(i));
    return s;
}

static void setValues(IndexedToolBar &bar, const QString &digits)
{
    // Set in an order that lets every group hold the values given, whatever they are.
    for (int i = 1; i <= bar.count(); ++i) {
        // Non-zero values go first because pressing a group member releases the others in its
        // group. Both passes skip '-', and digits must have at least one character for each
        // button.
        if (digits[i - 1] != QChar('-') && digits[i - 1] != QChar('0'))
            bar.setValue(i, digits[i - 1].digitValue());
    }
    // The zeros go last and clear what was set before. Going from 222 to 200 in one group, the
    // first pass leaves 222 and this one puts the second and third member up.
    for (int i = 1; i <= bar.count(); ++i) {
        if (digits[i - 1] == QChar('0'))
            bar.setValue(i, 0);
    }
}

class tst_IndexedToolBar : public QObject {
    Q_OBJECT

    QMainWindow *window = nullptr;
    // Owned by the window, so cleanup() deletes only the window and clears this pointer.
    IndexedToolBar *bar = nullptr;

private slots:
    void init()
    {
        window = new QMainWindow;
        bar = new IndexedToolBar(window);
        bar->setObjectName("Toolbar1");
        window->addToolBar(bar);
        for (int i = 0; i < layout.size(); ++i) {
            const QIcon picture = layout[i] == IndexedToolBar::Separator ? QIcon() : QIcon(QPixmap(16, 16));
            QCOMPARE(
                bar->addButton(layout[i], QString("key%1").arg(i + 1), QString("Tip %1").arg(i + 1), picture), i + 1);
        }
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    void cleanup()
    {
        delete window;
        window = nullptr;
        bar = nullptr;
    }

    void properties()
    {
        QCOMPARE(bar->count(), int(layout.size()));
        for (int i = 1; i <= bar->count(); ++i) {
            QCOMPARE(bar->style(i), layout[i - 1]);
            QCOMPARE(bar->key(i), QString("key%1").arg(i));
            // Key and index must lead back to each other for each button, separators included.
            QCOMPARE(bar->indexOfKey(QString("key%1").arg(i)), i);
            QCOMPARE(bar->value(i), 0);
            QVERIFY(bar->isButtonEnabled(i));
            QToolButton *w = bar->buttonWidget(i);
            if (layout[i - 1] == IndexedToolBar::Separator) {
                // A separator has an action but no button widget, and its tool tip reads as empty
                // although init() passed one.
                QVERIFY(!w);
                QVERIFY(bar->buttonAction(i)->isSeparator());
                QVERIFY(bar->toolTip(i).isEmpty());
                continue;
            }
            QVERIFY(w);
            QCOMPARE(bar->toolTip(i), QString("Tip %1").arg(i));
            QCOMPARE(w->toolTip(), QString("Tip %1").arg(i));
            QVERIFY(!bar->picture(i).isNull());
            QCOMPARE(window->findChild<QToolButton *>(QString("Toolbar1Button%1").arg(i)), w);
            // Clicking a toolbar button leaves the keyboard focus where it was.
            QCOMPARE(w->focusPolicy(), Qt::NoFocus);
        }
        // Zero can mean "not found" because no button has that index. The empty key finds nothing
        // either.
        QCOMPARE(bar->indexOfKey("nothing"), 0);
        QCOMPARE(bar->indexOfKey(QString()), 0);

        // Out-of-range indexes read as nothing and are ignored when written.
        for (int bad : {0, -1, bar->count() + 1}) {
            QCOMPARE(bar->value(bad), 0);
            QVERIFY(!bar->buttonWidget(bad));
            QVERIFY(!bar->isButtonEnabled(bad));
            bar->setValue(bad, 1);
            bar->setButtonEnabled(bad, true);
            bar->setToolTip(bad, "x");
        }

        bar->setToolTip(3, "Bold");
        QCOMPARE(bar->toolTip(3), QString("Bold"));
        // Renaming the toolbar must rename its buttons too: the third changes from
        // "Toolbar1Button3" to "Toolbar2Button3", and the old name finds nothing.
        bar->setObjectName("Toolbar2");
        QCOMPARE(window->findChild<QToolButton *>("Toolbar2Button3"), bar->buttonWidget(3));
        QVERIFY(!window->findChild<QToolButton *>("Toolbar1Button3"));
    }

    void clicks_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("disabled"); // index of a disabled button, 0 for none
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("emitted");

        //                                     1234567890123
        QTest::newRow("check up -> pressed") << "-000-0000000"
                                                "0"
                                             << 0 << 3
                                             << "-010-0000000"
                                                "0"
                                             << true;
        QTest::newRow("check pressed -> up") << "-010-0000000"
                                                "0"
                                             << 0 << 3
                                             << "-000-0000000"
                                                "0"
                                             << true;
        QTest::newRow("check mixed -> pressed") << "-020-0000000"
                                                   "0"
                                                << 0 << 3
                                                << "-010-0000000"
                                                   "0"
                                                << true;
        QTest::newRow("check leaves its neighbour") << "-011-0000000"
                                                       "0"
                                                    << 0 << 4
                                                    << "-010-0000000"
                                                       "0"
                                                    << true;
        QTest::newRow("group presses, releases others") << "-000-1000010"
                                                           "0"
                                                        << 0 << 7
                                                        << "-000-0100010"
                                                           "0"
                                                        << true;
        QTest::newRow("group pressed stays pressed") << "-000-0100000"
                                                        "0"
                                                     << 0 << 7
                                                     << "-000-0100000"
                                                        "0"
                                                     << true;
        QTest::newRow("group all mixed -> one pressed") << "-000-2220000"
                                                           "0"
                                                        << 0 << 8
                                                        << "-000-0010000"
                                                           "0"
                                                        << true;
        QTest::newRow("group ends at normal button") << "-000-1000100"
                                                        "0"
                                                     << 0 << 11
                                                     << "-000-1000010"
                                                        "0"
                                                     << true;
        QTest::newRow("group ends at check button") << "-000-0000011"
                                                       "1"
                                                    << 0 << 10
                                                    << "-000-0000101"
                                                       "1"
                                                    << true;
        QTest::newRow("group of one") << "-000-0000011"
                                         "0"
                                      << 0 << 13
                                      << "-000-0000011"
                                         "1"
                                      << true;
        QTest::newRow("normal keeps its value") << "-000-0000000"
                                                   "0"
                                                << 0 << 2
                                                << "-000-0000000"
                                                   "0"
                                                << true;
        QTest::newRow("separator raises nothing") << "-010-0000000"
                                                     "0"
                                                  << 0 << 1
                                                  << "-010-0000000"
                                                     "0"
                                                  << false;
        QTest::newRow("disabled check") << "-000-0000000"
                                           "0"
                                        << 3 << 3
                                        << "-000-0000000"
                                           "0"
                                        << false;
        QTest::newRow("disabled group member") << "-000-1000000"
                                                  "0"
                                               << 7 << 7
                                               << "-000-1000000"
                                                  "0"
                                               << false;
        QTest::newRow("index 0") << "-000-0000000"
                                    "0"
                                 << 0 << 0
                                 << "-000-0000000"
                                    "0"
                                 << false;
        QTest::newRow("index past the end") << "-000-0000000"
                                               "0"
                                            << 0 << 14
                                            << "-000-0000000"
                                               "0"
                                            << false;
    }

    void clicks()
    {
        QFETCH(QString, before);
        QFETCH(int, disabled);
        QFETCH(int, index);
        QFETCH(QString, after);
        QFETCH(bool, emitted);

        setValues(*bar, before);
        // Confirms that the starting state was really reached, so a later mismatch is due to the
        // click.
        QCOMPARE(values(*bar), before);
        if (disabled)
            bar->setButtonEnabled(disabled, false);

        // The spy is attached after the setup, so it counts only what click() emits.
        QSignalSpy spy(bar, &IndexedToolBar::ButtonClick);
        bar->click(index);
        QCOMPARE(values(*bar), after);
        QCOMPARE(spy.size(), emitted ? 1 : 0);
        if (emitted)
            QCOMPARE(spy.at(0).at(0).toInt(), index);
        // The value is already the new one when the click is reported.
        if (emitted) {
            // -1 is no button value, so it shows whether the lambda ran. For a check button that
            // the first click pressed, the second takes it from 1 to 0: a signal sent too early
            // would record 1 and fail. The lambda holds seen by reference and stays connected
            // until the bar is deleted, so no click may follow this block.
            int seen = -1;
            connect(bar, &IndexedToolBar::ButtonClick, this, [&](int i) { seen = bar->value(i); });
            bar->click(index);
            QCOMPARE(seen, bar->value(index));
        }
    }

    void mouseClick()
    {
        QSignalSpy spy(bar, &IndexedToolBar::ButtonClick);
        QTest::mouseClick(bar->buttonWidget(3), Qt::LeftButton);
        QCOMPARE(bar->value(3), 1);
        QTest::mouseClick(bar->buttonWidget(7), Qt::LeftButton);
        QCOMPARE(values(*bar),
            QString("-010-0100000"
                    "0"));
        QCOMPARE(spy.size(), 2);
        QCOMPARE(spy.at(1).at(0).toInt(), 7);

        bar->setButtonEnabled(4, false);
        QTest::mouseClick(bar->buttonWidget(4), Qt::LeftButton);
        QCOMPARE(spy.size(), 2);
        QCOMPARE(bar->value(4), 0);
    }

    void setValueFromCode_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("after");

        QTest::newRow("group member pressed releases others") << "-000-1000010"
                                                                 "0"
                                                              << 8 << 1
                                                              << "-000-0010010"
                                                                 "0";
        QTest::newRow("mixed on each group member") << "-000-1000000"
                                                       "0"
                                                    << 7 << 2
                                                    << "-000-1200000"
                                                       "0";
        QTest::newRow("group member up leaves others") << "-000-1000000"
                                                          "0"
                                                       << 7 << 0
                                                       << "-000-1000000"
                                                          "0";
        QTest::newRow("check mixed") << "-000-0000000"
                                        "0"
                                     << 4 << 2
                                     << "-002-0000000"
                                        "0";
        QTest::newRow("normal pressed") << "-000-0000000"
                                           "0"
                                        << 2 << 1
                                        << "-100-0000000"
                                           "0";
        QTest::newRow("separator ignored") << "-000-0000000"
                                              "0"
                                           << 1 << 1
                                           << "-000-0000000"
                                              "0";
        QTest::newRow("value 3 ignored") << "-010-0000000"
                                            "0"
                                         << 3 << 3
                                         << "-010-0000000"
                                            "0";
        QTest::newRow("value -1 ignored") << "-010-0000000"
                                             "0"
                                          << 3 << -1
                                          << "-010-0000000"
                                             "0";
        QTest::newRow("disabled button takes a value") << "-000-0000000"
                                                          "0"
                                                       << 3 << 1
                                                       << "-010-0000000"
                                                          "0";
    }

    void setValueFromCode()
    {
        QFETCH(QString, before);
        QFETCH(int, index);
        QFETCH(int, value);
        QFETCH(QString, after);

        setValues(*bar, before);
        // Disabled for every row, after the setup. It matters for the rows that write to button 3:
        // the last one shows that disabling blocks clicks but not setValue().
        bar->setButtonEnabled(3, false);
        QSignalSpy spy(bar, &IndexedToolBar::ButtonClick);
        bar->setValue(index, value);
        QCOMPARE(values(*bar), after);
        // Code can bring the buttons into line with a selection without setting off whatever
        // handles ButtonClick.
        QCOMPARE(spy.size(), 0);
    }

    void selectionSyncSetsWholeGroupMixed()
    {
        bar->setValue(6, 1);
        for (int i : {6, 7, 8})
            bar->setValue(i, 2);
        QCOMPARE(values(*bar),
            QString("-000-2220000"
                    "0"));
        bar->setValue(7, 1);
        QCOMPARE(values(*bar),
            QString("-000-0100000"
                    "0"));
    }

    void enabledFlag()
    {
        bar->setButtonEnabled(3, false);
        QVERIFY(!bar->isButtonEnabled(3));
        QVERIFY(!bar->buttonWidget(3)->isEnabled());
        // Disabling the whole bar does not change the buttons' own flags.
        bar->setEnabled(false);
        // The button's own flag stays true while the bar is disabled, yet the click below is
        // refused, so click() depends on both.
        QVERIFY(bar->isButtonEnabled(4));
        QSignalSpy spy(bar, &IndexedToolBar::ButtonClick);
        bar->click(4);
        QCOMPARE(spy.size(), 0);
        bar->setEnabled(true);
        bar->setButtonEnabled(3, true);
        // With the bar and the button enabled again the same call is reported, which shows that
        // the refusals came from the disabled state.
        bar->click(3);
        QCOMPARE(spy.size(), 1);
    }

    void hiddenButtonTakesNoClick()
    {
        bar->setButtonVisible(3, false);
        QVERIFY(!bar->isButtonVisible(3));
        QTRY_VERIFY(!bar->buttonWidget(3)->isVisible());
        QSignalSpy spy(bar, &IndexedToolBar::ButtonClick);
        // click() must refuse a hidden button even though it is called from code and needs no
        // widget on screen.
        bar->click(3);
        QCOMPARE(spy.size(), 0);
        bar->setButtonVisible(3, true);
        QTRY_VERIFY(bar->buttonWidget(3)->isVisible());
    }

    void threeValuesLookDifferent_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("check") << 3;
        QTest::newRow("group member") << 7;
    }

    void threeValuesLookDifferent()
    {
        QFETCH(int, index);
        QToolButton *w = bar->buttonWidget(index);
        // Indexed by value, so looks[2] is the mixed look. The three comparisons after the loop
        // cover every pair.
        QImage looks[3];
        for (int v : {0, 1, 2}) {
            bar->setValue(index, v);
            looks[v] = w->grab().toImage();
        }
        QVERIFY(looks[0] != looks[1]);
        QVERIFY(looks[0] != looks[2]);
        QVERIFY(looks[1] != looks[2]);
        // A disabled mixed button still differs from a disabled pressed one.
        bar->setButtonEnabled(index, false);
        // The disabled button still takes values, so both of its looks can be grabbed without
        // enabling it again.
        bar->setValue(index, 1);
        const QImage disabledPressed = w->grab().toImage();
        bar->setValue(index, 2);
        QVERIFY(w->grab().toImage() != disabledPressed);
    }

    void iconSizeFollowsToolbar()
    {
        // Two different sizes are tried, so at least one of them is a real change whatever size
        // the style starts with.
        bar->setIconSize(QSize(16, 16));
        QCOMPARE(bar->buttonWidget(2)->iconSize(), QSize(16, 16));
        bar->setIconSize(QSize(32, 32));
        QCOMPARE(bar->buttonWidget(2)->iconSize(), QSize(32, 32));
    }
};

// The test class is declared in this source file, so the code moc generates for it has to be
// included below.
QTEST_MAIN(tst_IndexedToolBar)
#include "tst_indexedtoolbar.moc"
