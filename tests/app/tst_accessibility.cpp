// What a screen reader finds in the frame: every control through the accessibility
// interfaces Qt gives the desktop's bridge.

#include "FrameFixture.h"

#include "components/HtmlViewer.h"
#include "components/RichTextControl.h"
#include "i18n/MenuTable.h"
#include "platform/IndexedStatusBar.h"
#include "platform/IndexedToolBar.h"

#include <QAccessible>
#include <QComboBox>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace {

struct Found {
    QAccessibleInterface *iface;
    QString path;
};

// Every shown interface under the root, depth first.
void walk(QAccessibleInterface *iface, const QString &path, QList<Found> &out, int depth = 0)
{
    if (!iface || !iface->isValid() || iface->state().invisible || depth > 40)
        return;
    const QString here = path + QLatin1Char('/') + (iface->object() ? iface->object()->objectName() : QString())
        + QLatin1Char(':') + QString::number(iface->role(), 16);
    out << Found{iface, here};
    for (int i = 0; i < iface->childCount(); ++i)
        walk(iface->child(i), here, out, depth + 1);
}

QAccessibleInterface *of(QObject *object) { return QAccessible::queryAccessibleInterface(object); }

// Containers that only group others and separators carry no name of their own.
bool needsName(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Separator:
    case QAccessible::Client:
    case QAccessible::Grouping:
    case QAccessible::Pane:
    case QAccessible::Border:
    case QAccessible::Splitter: return false;
    default: return true;
    }
}

} // namespace

class tst_accessibility : public QObject {
    Q_OBJECT
private slots:
    // Every control shown, in each kind of window and with none, has a name.
    void everyControlHasAName_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("editor") << "editor";
        QTest::newRow("editor in French") << "french";
        QTest::newRow("browser") << "browser";
        QTest::newRow("no window") << "none";
    }
    void everyControlHasAName()
    {
        QFETCH(QString, window);
        FrameFixture f;
        if (window == "french")
            f.active()->switchLanguage(i18n::French);
        if (window == "browser")
            f.trigger("mnuBrowser");
        if (window == "none") {
            f.active()->close();
            FrameFixture::settle();
            QVERIFY(f.frame->documentWindows().isEmpty());
        }
        QList<Found> all;
        walk(of(f.frame.get()), QString(), all);
        QVERIFY(all.size() > 40);
        QStringList unnamed;
        for (const Found &found : all)
            if (needsName(found.iface->role()) && found.iface->text(QAccessible::Name).trimmed().isEmpty())
                unnamed << found.path;
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QLatin1Char('\n'))));
        // The walk reached into the window: its text or its page, and its menus.
        QStringList names;
        for (const Found &found : all)
            names << found.iface->text(QAccessible::Name);
        const QString inWindow = window == "browser" ? "Web page" : window == "none" ? "Menu bar" : "Document";
        QVERIFY2(names.contains(inWindow), qPrintable(names.join(", ")));
        QVERIFY(names.contains(window == "french" ? "Fichier" : "File"));
    }

    // The buttons: toggling ones say so and their state, plain ones are push buttons.
    void toolbarButtons_data()
    {
        QTest::addColumn<QString>("bar");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("toggles");
        QTest::newRow("save") << "Toolbar1" << 5 << "Save" << false;
        QTest::newRow("print") << "Toolbar1" << 9 << "Print" << false;
        QTest::newRow("bold") << "Toolbar1" << 15 << "Bold" << true;
        QTest::newRow("bullet") << "Toolbar1" << 19 << "Bullet" << true;
        QTest::newRow("left") << "Toolbar1" << 21 << "Left" << true;
        QTest::newRow("colors") << "Toolbar1" << 25 << "Colors" << false;
        QTest::newRow("back") << "Toolbar2" << 5 << "Back" << false;
        QTest::newRow("search") << "Toolbar2" << 13 << "Search" << false;
    }
    void toolbarButtons()
    {
        QFETCH(QString, bar);
        QFETCH(int, index);
        QFETCH(QString, name);
        QFETCH(bool, toggles);
        FrameFixture f;
        auto *toolbar = f.frame->findChild<platform::IndexedToolBar *>(bar);
        QAccessibleInterface *button = of(toolbar->buttonWidget(index));
        QVERIFY(button);
        QCOMPARE(button->role(), QAccessible::Button);
        QCOMPARE(button->text(QAccessible::Name), name);
        QCOMPARE(bool(button->state().checkable), toggles);
        QVERIFY(button->actionInterface());
        QCOMPARE(button->actionInterface()->actionNames().value(0),
            toggles ? QAccessibleActionInterface::toggleAction() : QAccessibleActionInterface::pressAction());
        if (!toggles)
            return;
        // The state follows the value: pressed, mixed, up.
        toolbar->setValue(index, 1);
        QVERIFY(button->state().checked);
        toolbar->setValue(index, 2);
        QVERIFY(!button->state().checked);
        QVERIFY(button->state().checkStateMixed);
        toolbar->setValue(index, 0);
        QVERIFY(!button->state().checked && !button->state().checkStateMixed);
        // A screen reader's toggle is a click: the selection takes the format.
        if (index == 15) {
            RichTextControl *text = f.active()->Text1;
            text->setText("word");
            text->setSelStart(0);
            text->setSelLength(4);
            button->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
            QCOMPARE(text->SelBold(), std::optional<bool>(true));
            QVERIFY(button->state().checked);
        }
    }

    // Bars, boxes, the document and the status panels carry names that say what they are.
    void namedControls_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::newRow("editing toolbar") << "Toolbar1" << int(QAccessible::ToolBar) << "Editing toolbar";
        QTest::newRow("format bar") << "picToolbar" << int(QAccessible::ToolBar) << "Format bar";
        QTest::newRow("browser toolbar") << "Toolbar2" << int(QAccessible::ToolBar) << "Browser toolbar";
        QTest::newRow("address bar") << "Pictoolbar2" << int(QAccessible::ToolBar) << "Address bar";
        QTest::newRow("font name") << "Combo1" << int(QAccessible::ComboBox) << "Font name";
        QTest::newRow("font size") << "Combo2" << int(QAccessible::ComboBox) << "Font size";
        QTest::newRow("address") << "URLCombo" << int(QAccessible::ComboBox) << "Address";
        QTest::newRow("status bar") << "StatusBar1" << int(QAccessible::StatusBar) << "Status bar";
        QTest::newRow("language") << "StatusBar1Panel1" << int(QAccessible::StaticText) << "Language";
        QTest::newRow("status text") << "StatusBar1Panel6" << int(QAccessible::StaticText) << "Status";
        QTest::newRow("num lock") << "StatusBar1Panel7" << int(QAccessible::StaticText) << "Num Lock";
        QTest::newRow("caps lock") << "StatusBar1Panel8" << int(QAccessible::StaticText) << "Caps Lock";
        QTest::newRow("insert") << "StatusBar1Panel9" << int(QAccessible::StaticText) << "Insert mode";
        QTest::newRow("time") << "StatusBar1Panel10" << int(QAccessible::StaticText) << "Time";
        QTest::newRow("date") << "StatusBar1Panel11" << int(QAccessible::StaticText) << "Date";
        QTest::newRow("browser button") << "Command2" << int(QAccessible::Button) << "Browser";
    }
    void namedControls()
    {
        QFETCH(QString, object);
        QFETCH(int, role);
        QFETCH(QString, name);
        FrameFixture f;
        QWidget *w = f.frame->findChild<QWidget *>(object);
        QVERIFY2(w, qPrintable(object));
        QAccessibleInterface *iface = of(w);
        QCOMPARE(int(iface->role()), role);
        QCOMPARE(iface->text(QAccessible::Name), name);
    }

    // The document is "Document", described by its caption, which it follows; the panels
    // say what they show in words.
    void descriptions()
    {
        FrameFixture f;
        frmNotePad *window = f.active();
        QAccessibleInterface *text = of(window->Text1);
        QCOMPARE(text->text(QAccessible::Name), QString("Document"));
        QCOMPARE(text->text(QAccessible::Description), window->caption());
        window->setCaption("C:\\LETTER.TXT");
        QCOMPARE(text->text(QAccessible::Description), QString("C:\\LETTER.TXT"));
        // The language shown is said by its name; switching shows another panel.
        QCOMPARE(of(f.frame->StatusBar1->panel(1))->text(QAccessible::Description), QString("English"));
        window->switchLanguage(i18n::German);
        QAccessibleInterface *german = of(f.frame->StatusBar1->panel(4));
        QVERIFY(!german->state().invisible);
        QCOMPARE(german->text(QAccessible::Description), QString("German"));
        const QString caps = of(f.frame->StatusBar1->panel(8))->text(QAccessible::Description);
        QVERIFY2(caps == "On" || caps == "Off", qPrintable(caps));
        QCOMPARE(of(f.frame->StatusBar1->panel(9))->text(QAccessible::Description), QString("Insert"));
        QCOMPARE(
            of(f.frame->StatusBar1->panel(10))->text(QAccessible::Description), f.frame->StatusBar1->panelText(10));
    }
};

QTEST_MAIN(tst_accessibility)
#include "tst_accessibility.moc"
