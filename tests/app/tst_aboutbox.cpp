#include "FrameFixture.h"
#include "ScriptedAnswerer.h"

#include "app/frmAbout.h"
#include "i18n/DialogTexts.h"
#include "i18n/Language.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <memory>

class tst_aboutbox : public QObject {
    Q_OBJECT
private slots:
    // Runs before every row. CurrentLanguage is global, so a row that switches the language would
    // otherwise hand it on to the next.
    void init() { CurrentLanguage = 0; }
    void sixCommands_data();
    void sixCommands();
    void enterAndEscCloseTheRealBox_data();
    void enterAndEscCloseTheRealBox();
};

void tst_aboutbox::sixCommands_data()
{
    QTest::addColumn<int>("language"); // -1: the frame's own Help menu
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("lines"); // the version and platform lines
    QTest::newRow("English window") << 0 << "mnuAbout"
                                    << "About"
                                    << "Version 1.00\nfor Windows 95/NT";
    QTest::newRow("frame") << -1 << "mnuAbout"
                           << "About"
                           << "Version 1.00\nfor Windows 95/NT";
    QTest::newRow("French") << 1 << "mnuApropos"
                            << "A propos de.."
                            << "Version 1.3\npour Windows 95/NT";
    QTest::newRow("Spanish") << 2 << "mnuSInfo"
                             << "Acerca de.." << QStringLiteral("Versión 1.3\npara Windows 95/NT");
    QTest::newRow("German") << 3 << "mnuGVL38"
                            << "Info.."
                            << "Version 1.3\nfor Windows 95/NT";
    QTest::newRow("Italian") << 4 << "mnuIInformazioni"
                             << "Informazioni.."
                             << "Versione 1.3\nper Windows 95/NT";
}

void tst_aboutbox::sixCommands()
{
    QFETCH(int, language);
    QFETCH(QString, item);
    QFETCH(QString, title);
    QFETCH(QString, lines);
    FrameFixture f;
    frmNotePad *w = f.active();
    // The frame's own menu counts once no document window is left, so the only one is closed and w
    // cleared before trigger() gets it. Language 0 needs no switch, as init() has set it.
    if (language < 0) {
        w->close();
        FrameFixture::settle();
        w = nullptr;
    } else if (language > 0) {
        w->switchLanguage(qint16(language));
    }
    ScriptedAnswerer answers;
    answers.queueDialogClosed();
    f.trigger(item, w);
    QCOMPARE(answers.questions().size(), qsizetype(1));
    const platform::ModalQuestion q = answers.lastQuestion();
    QCOMPARE(q.kind, platform::ModalQuestion::OwnDialog);
    QCOMPARE(q.title, title);
    // The two lines, then the credit lines, one line feed between each and none at the end.
    const QString credits = i18n::aboutCreditLines().join(QLatin1Char('\n'));
    QVERIFY(!credits.isEmpty());
    QCOMPARE(q.text, lines + QLatin1Char('\n') + credits);
    // The expected text takes its credits from aboutCreditLines() too, so a carriage return or an
    // empty line in them would pass the comparison above. These checks catch it.
    QVERIFY(!q.text.contains(QLatin1Char('\r')));
    QVERIFY(!q.text.endsWith(QLatin1Char('\n')));
    QVERIFY(!q.text.contains(QLatin1String("\n\n")));
    // The box the real dialog would show carries the same title and text.
    QVERIFY(q.dialog.make);
    // Made without a parent, the dialog has no other owner, so the unique_ptr deletes it.
    std::unique_ptr<QDialog> made(q.dialog.make(nullptr));
    auto *box = qobject_cast<frmAbout *>(made.get());
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), title);
    QCOMPARE(box->lblAbout->text(), q.text);
}

void tst_aboutbox::enterAndEscCloseTheRealBox_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("result");
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(QDialog::Accepted);
    QTest::newRow("Esc") << int(Qt::Key_Escape) << int(QDialog::Rejected);
}

void tst_aboutbox::enterAndEscCloseTheRealBox()
{
    QFETCH(int, key);
    QFETCH(int, result);
    frmAbout box;
    QCOMPARE(box.windowTitle(), QStringLiteral("About"));
    QVERIFY(!(box.windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(box.palette().color(QPalette::Window), QColor(0xC0, 0xC0, 0xC0));
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // Centred on the screen.
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    QVERIFY((box.geometry().center() - centre).manhattanLength() <= 4);
    // Nothing of the logo or the button is cut off.
    for (QWidget *w : {static_cast<QWidget *>(box.Label1), static_cast<QWidget *>(box.Label2),
             static_cast<QWidget *>(box.cmdAbout)}) {
        QVERIFY(w->sizeHint().width() <= w->width());
        QVERIFY(box.rect().contains(w->mapTo(&box, w->rect().bottomRight())));
    }
    QTest::keyClick(&box, Qt::Key(key));
    QVERIFY(!box.isVisible());
    QCOMPARE(box.result(), result);
}

QTEST_MAIN(tst_aboutbox)
#include "tst_aboutbox.moc"
