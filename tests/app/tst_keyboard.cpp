// The frame driven from the keyboard alone: keys go to the widget that has the focus, as a
// person types them.

#include "FrameFixture.h"
#include "ScriptedAnswerer.h"

#include "components/RichTextControl.h"
#include "components/HtmlViewer.h"
#include "i18n/MenuSet.h"
#include "i18n/MenuTable.h"
#include "platform/IndexedToolBar.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QTest>
#include <QToolBar>

namespace {

// Types a key sequence into whatever has the focus.
void type(const QKeySequence &keys)
{
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    QTest::keySequence(focus, keys);
}

void switchTo(frmNotePad *window, qint16 language)
{
    if (language != i18n::English)
        window->switchLanguage(language);
}

// The active window's text with the focus, holding "one two" with "two" selected.
RichTextControl *selectedText(FrameFixture &f)
{
    RichTextControl *text = f.active()->Text1;
    text->setFocus();
    if (!QTest::qWaitFor([text] { return text->hasFocus(); }))
        return nullptr;
    QTest::keyClicks(text, "one two");
    text->setSelStart(4);
    text->setSelLength(3);
    return text;
}

} // namespace

class tst_keyboard : public QObject {
    Q_OBJECT
private slots:
    void init() { QApplication::clipboard()->clear(); }

    // Each key applies its format to the selection and moves its button as a click would;
    // in each set, only keys no item of that set binds.
    void formattingKeys_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("expect");
        const int en = i18n::English, fr = i18n::French, es = i18n::Spanish, de = i18n::German, it = i18n::Italian;
        QTest::newRow("en bold") << en << "Ctrl+B" << 15 << "bold";
        QTest::newRow("en italic") << en << "Ctrl+I" << 16 << "italic";
        QTest::newRow("en underline") << en << "Ctrl+U" << 17 << "underline";
        QTest::newRow("en bullet") << en << "Ctrl+Shift+L" << 19 << "bullet";
        QTest::newRow("en right then left") << en << "Ctrl+R, Ctrl+L" << 21 << "left";
        QTest::newRow("en right") << en << "Ctrl+R" << 23 << "right";
        QTest::newRow("fr bold") << fr << "Ctrl+B" << 15 << "bold";
        QTest::newRow("fr centre") << fr << "Ctrl+E" << 22 << "centre";
        QTest::newRow("fr bullet") << fr << "Ctrl+Shift+L" << 19 << "bullet";
        QTest::newRow("es italic") << es << "Ctrl+I" << 16 << "italic";
        QTest::newRow("es centre") << es << "Ctrl+E" << 22 << "centre";
        QTest::newRow("de underline") << de << "Ctrl+U" << 17 << "underline";
        QTest::newRow("de left after centre") << de << "Ctrl+E, Ctrl+L" << 21 << "left";
        QTest::newRow("it right") << it << "Ctrl+R" << 23 << "right";
        // The same key twice takes the format off again and releases the button.
        QTest::newRow("it bold twice") << it << "Ctrl+B, Ctrl+B" << 15 << "plain";
    }
    void formattingKeys()
    {
        QFETCH(int, language);
        QFETCH(QString, keys);
        QFETCH(int, button);
        QFETCH(QString, expect);
        FrameFixture f;
        switchTo(f.active(), qint16(language));
        RichTextControl *text = selectedText(f);
        QVERIFY(text);
        type(QKeySequence(keys));

        QCOMPARE(text->SelText(), QString("two"));
        QCOMPARE(text->hasFocus(), true);
        platform::IndexedToolBar *bar = f.frame->Toolbar1;
        if (expect == "bold" || expect == "plain")
            QCOMPARE(text->SelBold(), std::optional<bool>(expect == "bold"));
        if (expect == "italic")
            QCOMPARE(text->SelItalic(), std::optional<bool>(true));
        if (expect == "underline")
            QCOMPARE(text->SelUnderline(), std::optional<bool>(true));
        if (expect == "bullet")
            QCOMPARE(text->SelBullet(), std::optional<bool>(true));
        const int alignments[] = {21, 23, 22}; // by SelAlignment 0 left, 1 right, 2 centre
        if (expect == "left" || expect == "right" || expect == "centre") {
            const int want = expect == "left" ? 0 : expect == "right" ? 1 : 2;
            QCOMPARE(text->SelAlignment(), std::optional<int>(want));
            for (int a = 0; a < 3; ++a)
                QCOMPARE(bar->value(alignments[a]), a == want ? 1 : 0);
        }
        QCOMPARE(bar->value(button), expect == "plain" ? 0 : 1);
        // The text itself is untouched: no key was typed into it.
        QCOMPARE(text->Text(), QString("one two"));
    }

    // Where an item of the set binds the key, the item keeps it.
    void clashingKeysStayWithTheirItems_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("clipboard");
        QTest::newRow("fr Ctrl+U cuts") << int(i18n::French) << "Ctrl+U"
                                        << "two";
        QTest::newRow("fr Ctrl+I copies") << int(i18n::French) << "Ctrl+I"
                                          << "two";
    }
    void clashingKeysStayWithTheirItems()
    {
        QFETCH(int, language);
        QFETCH(QString, keys);
        QFETCH(QString, clipboard);
        FrameFixture f;
        switchTo(f.active(), qint16(language));
        RichTextControl *text = selectedText(f);
        QVERIFY(text);
        type(QKeySequence(keys));
        QCOMPARE(QApplication::clipboard()->text(), clipboard);
        QCOMPARE(text->SelUnderline(), std::optional<bool>(false));
        QCOMPARE(text->SelItalic(), std::optional<bool>(false));
    }

    // The keys each set gives, and those it leaves to its own items.
    void keysPerSet_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("leftOut");
        const QStringList all{"Ctrl+B", "Ctrl+I", "Ctrl+U", "Ctrl+Shift+L", "Ctrl+L", "Ctrl+E", "Ctrl+R"};
        QTest::newRow("English") << int(i18n::English)
                                 << QStringList{"Ctrl+B", "Ctrl+I", "Ctrl+U", "Ctrl+Shift+L", "Ctrl+L", "Ctrl+R"}
                                 << QStringList{"Ctrl+E"};
        QTest::newRow("French") << int(i18n::French)
                                << QStringList{"Ctrl+B", "Ctrl+Shift+L", "Ctrl+E", "Ctrl+R", "Ctrl+Shift+N"}
                                << QStringList{"Ctrl+I", "Ctrl+U", "Ctrl+L"};
        for (int language : {int(i18n::Spanish), int(i18n::German), int(i18n::Italian)})
            QTest::addRow("set %d", language) << language << (all + QStringList{"Ctrl+Shift+N"}) << QStringList{};
    }
    void keysPerSet()
    {
        QFETCH(int, language);
        QFETCH(QStringList, given);
        QFETCH(QStringList, leftOut);
        QList<i18n::ToolbarKeyDef> dropped;
        QStringList keys;
        for (const i18n::ToolbarKeyDef &k : i18n::toolbarKeys(qint16(language), &dropped))
            keys << k.shortcut;
        QStringList droppedKeys;
        for (const i18n::ToolbarKeyDef &k : dropped)
            droppedKeys << k.shortcut;
        QCOMPARE(keys, given);
        QCOMPARE(droppedKeys, leftOut);
    }

    // The browser button's key of the sets without a New browser item opens a browser.
    void newBrowserKeyInAnotherSet()
    {
        FrameFixture f;
        switchTo(f.active(), i18n::Spanish);
        QVERIFY(selectedText(f));
        type(QKeySequence("Ctrl+Shift+N"));
        QVERIFY(f.active() && f.active()->isBrowser());
        QCOMPARE(f.frame->documentWindows().size(), 2);
        // A browser window has no formatting keys: Ctrl+B there changes no button.
        f.active()->setFocus();
        QTest::keySequence(f.active(), QKeySequence("Ctrl+B"));
        QCOMPARE(f.frame->Toolbar1->value(15), 0);
    }

    // Ctrl+F4 closes the active window like its Close item, with the save prompt.
    void ctrlF4ClosesTheActiveWindow_data()
    {
        QTest::addColumn<int>("language");
        for (int language = 0; language < i18n::LanguageCount; ++language)
            QTest::addRow("set %d", language) << language;
    }
    void ctrlF4ClosesTheActiveWindow()
    {
        QFETCH(int, language);
        FrameFixture f;
        ScriptedAnswerer answers;
        f.trigger("mnuFNew");
        QCOMPARE(f.frame->documentWindows().size(), 2);
        frmNotePad *second = f.active();
        switchTo(second, qint16(language));
        QVERIFY(selectedText(f));
        // Cancel keeps the modified window; No closes it.
        answers.queueButton(platform::MsgAnswer::Cancel);
        type(QKeySequence("Ctrl+F4"));
        QCOMPARE(answers.questions().size(), 1);
        QCOMPARE(f.frame->documentWindows().size(), 2);
        answers.queueButton(platform::MsgAnswer::No);
        type(QKeySequence("Ctrl+F4"));
        FrameFixture::settle();
        QCOMPARE(answers.questions().size(), 2);
        QCOMPARE(f.frame->documentWindows().size(), 1);
        QVERIFY(!f.frame->documentWindows().contains(second));
    }

    // The font boxes have keys; Escape in a box puts the box back and the focus in the text.
    void fontBoxesByKey_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("box");
        QTest::newRow("font name") << "Ctrl+Shift+F"
                                   << "Combo1";
        QTest::newRow("font size") << "Ctrl+Shift+P"
                                   << "Combo2";
    }
    void fontBoxesByKey()
    {
        QFETCH(QString, keys);
        QFETCH(QString, box);
        FrameFixture f;
        RichTextControl *text = selectedText(f);
        QVERIFY(text);
        auto *combo = f.frame->findChild<QComboBox *>(box);
        const QString before = combo->currentText();
        type(QKeySequence(keys));
        QTRY_VERIFY(combo->hasFocus());
        QCOMPARE(combo->lineEdit()->selectedText(), before);
        QTest::keyClicks(QApplication::focusWidget(), "Zz");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(text->hasFocus());
        QCOMPARE(combo->currentText(), before);
        QCOMPARE(text->SelText(), QString("two"));
    }

    void addressBoxByKey_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::newRow("Alt+D") << "Alt+D";
        QTest::newRow("F6") << "F6";
    }
    void addressBoxByKey()
    {
        QFETCH(QString, keys);
        FrameFixture f;
        f.trigger("mnuBrowser");
        frmNotePad *browser = f.active();
        QVERIFY(browser && browser->isBrowser());
        browser->setFocus();
        QTRY_VERIFY(QApplication::focusWidget());
        QComboBox *address = f.frame->URLCombo;
        const QString before = address->currentText();
        type(QKeySequence(keys));
        QTRY_VERIFY(address->hasFocus());
        QTest::keyClicks(QApplication::focusWidget(), "typed words");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!address->hasFocus());
        QVERIFY(browser->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == browser);
        QCOMPARE(address->currentText(), before);
    }

    // In an editor window the address keys do nothing (Alt+D opens the German File menu).
    void addressKeysOnlyWithTheAddressBar()
    {
        FrameFixture f;
        RichTextControl *text = selectedText(f);
        QVERIFY(text);
        type(QKeySequence("F6"));
        QVERIFY(text->hasFocus());
        QVERIFY(!f.frame->URLCombo->hasFocus());
    }

    // A new window's bars show its own formats at once; with no window open no button is
    // pressed.
    void barsFollowTheActiveWindow()
    {
        FrameFixture f;
        RichTextControl *text = selectedText(f);
        QVERIFY(text);
        text->setSelFontSize(24);
        type(QKeySequence("Ctrl+R"));
        text->setSelLength(0);
        text->setSelStart(5);
        QCOMPARE(f.frame->Combo2->currentText(), QString("24"));
        QCOMPARE(f.frame->Toolbar1->value(23), 1);

        f.trigger("mnuFNew");
        QCOMPARE(f.frame->documentWindows().size(), 2);
        QCOMPARE(f.frame->Combo2->currentText(), QString("10"));
        QCOMPARE(f.frame->Toolbar1->value(21), 1);
        QCOMPARE(f.frame->Toolbar1->value(23), 0);

        ScriptedAnswerer answers;
        answers.queueButton(platform::MsgAnswer::No); // the first window's text is not kept
        for (frmNotePad *w : f.frame->documentWindows())
            w->close();
        FrameFixture::settle();
        QVERIFY(f.frame->documentWindows().isEmpty());
        for (int index = 1; index <= f.frame->Toolbar1->count(); ++index)
            QVERIFY2(f.frame->Toolbar1->value(index) == 0, qPrintable(QString::number(index)));
    }

    // A font name longer than its box shows from its start.
    void longFontNameShowsItsStart()
    {
        FrameFixture f;
        RichTextControl *text = selectedText(f);
        QVERIFY(text);
        const QString name = QStringLiteral("A Font Name Far Longer Than The Box Is Wide");
        text->setSelFontName(name);
        text->setSelLength(0);
        text->setSelStart(5);
        QCOMPARE(f.frame->Combo1->currentText(), name);
        QCOMPARE(f.frame->Combo1->lineEdit()->cursorPosition(), 0);
    }
};

QTEST_MAIN(tst_keyboard)
#include "tst_keyboard.moc"
