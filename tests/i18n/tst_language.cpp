// Switching a window's language: which menus show, the indicator panels, CurrentLanguage,
// the commands and shortcuts of the five sets, and access keys.

#include "FrameFixture.h"
#include "ScriptedAnswerer.h"

#include "components/RichTextControl.h"
#include "i18n/Language.h"
#include "i18n/MenuSet.h"
#include "platform/IndexedStatusBar.h"
#include "platform/IndexedToolBar.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>

namespace {

// The six menus of each set, in role order (File, Edit, Search, Options, Window, Help).
const QStringList SetMenus[5] = {
    {"mnuFile", "mnuEdit", "mnuSearch", "mnuOptions", "mnuWindow", "mnuHelp"},
    {"mnuFichier", "mnuEditer", "mnuChercher", "mnuOptionnel", "mnuFenetre", "mnuInfo"},
    {"mnuSPArchivo", "mnuSPEdition", "mnuSPBuscar", "mnuSPOpciones", "mnuSPVentana", "mnuSAyuda"},
    {"mnuGDatei", "mnuGBearbeiten", "mnuGSuchen", "mnuGOptionen", "mnuGFenster", "mnuGInfo"},
    {"mnuIFile", "mnuIModifica", "mnuICerca", "mnuIOpzioni", "mnuIFinestra", "mnuIGuida"},
};
// The English set as a window first shows it: the six menus of SetMenus[0] plus mnuEView between
// Edit and Search. The two lists differ on purpose, because a window that leaves English and comes
// back shows SetMenus[0], without View.
const QStringList EnglishDesign{"mnuFile", "mnuEdit", "mnuEView", "mnuSearch", "mnuOptions", "mnuWindow", "mnuHelp"};

// The items of each set's language submenu: base name, index appended.
const char *const LanguageItem[5] = {
    "mnuLanguagesItem", "mnuLanguesItem", "mnuSPIdiomaItem", "mnuGOSpracheItem", "mnuIOLanguaItem"};

// Both numbers run 0 to 4 in the order of SetMenus. languageItem(1, 3) is "mnuLanguesItem3": the
// item in the French submenu that switches to German.
QString languageItem(int set, int target) { return QString::fromLatin1(LanguageItem[set]) + QString::number(target); }

// Reads the window's own menus and not the frame's bar, so it also answers for a window that is
// not active. The names come in the order of tops(), and the comparisons depend on that order.
QStringList visibleMenus(frmNotePad *w)
{
    QStringList out;
    for (const i18n::MenuSet::Top &t : w->menus().tops())
        if (t.menu->menuAction()->isVisible())
            out << t.menu->objectName();
    return out;
}

// Reads what the frame's bar holds at the moment, whichever window or frame the menus belong to.
// It can be compared with the same lists as visibleMenus only because a menu's action carries the
// menu's object name.
QStringList visibleBar(QMenuBar *bar)
{
    QStringList out;
    for (QAction *a : bar->actions())
        if (a->isVisible())
            out << a->objectName();
    return out;
}

// Panels 1 to 5 as a row of flags, "10000" for English alone.
QString panels(frmMDI *frame)
{
    QString s;
    // Panels count from 1 and languages from 0, so language n lights panel n + 1, which is the
    // character at index n: Spanish, 2, is panel 3 and reads "00100".
    for (int i = 1; i <= 5; ++i)
        s += frame->StatusBar1->isPanelVisible(i) ? '1' : '0';
    return s;
}

// Chooses a language from the submenu of the set the window shows.
void choose(frmNotePad *w, int from, int to)
{
    // The item is looked up in the set named by from, so from has to be the language the window
    // shows now. Passing the same number twice fails at the isEnabled check, since a set's own
    // language item is disabled.
    QAction *a = w->menus().action(languageItem(from, to));
    QVERIFY2(a, qPrintable(languageItem(from, to)));
    QVERIFY(a->isEnabled());
    a->trigger();
}

// A shown, enabled item of the frame's menu bar (any depth), as a person could reach it.
QAction *reachable(QMenuBar *bar, const QString &name)
{
    // A std::function, because the lambda calls itself by name to go down into submenus. The
    // search is depth first and returns the first match.
    std::function<QAction *(const QList<QAction *> &)> find = [&](const QList<QAction *> &actions) -> QAction * {
        for (QAction *a : actions) {
            // Skipping a hidden or disabled menu also skips everything below it, so an item that
            // is itself enabled does not count when a person could not open the menu it sits in.
            if (!a->isVisible() || !a->isEnabled())
                continue;
            // An entry that opens a submenu is not accepted as a match, even under the right name;
            // it is only searched further.
            if (a->objectName() == name && !a->menu())
                return a;
            if (a->menu())
                if (QAction *found = find(a->menu()->actions()))
                    return found;
        }
        return nullptr;
    };
    return find(bar->actions());
}

// Makes the frame the active window with the window's text control focused, so that key
// presses travel the way a person's do.
bool focusText(FrameFixture &f, frmNotePad *w)
{
    // The child is activated first so that its menus, and with them its shortcuts, are the ones in
    // the frame's bar. Only then is the frame activated and the text control given the focus.
    f.frame->mdiArea->setActiveSubWindow(w);
    f.frame->activateWindow();
    QApplication::setActiveWindow(f.frame.get());
    w->Text1->setFocus();
    // False when the frame does not become active within the wait, or when the focus ended up on
    // another widget. Callers check the result, because a key press sent after that would prove
    // nothing about shortcuts.
    return QTest::qWaitForWindowActive(f.frame.get()) && QApplication::focusWidget() == w->Text1;
}

} // namespace

class tst_language : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function and each data row. The clipboard outlives a fixture, so text
    // cut or copied in one row would otherwise still be there in the next.
    void init() { QGuiApplication::clipboard()->clear(); }

    void startUpState()
    {
        FrameFixture f;
        QCOMPARE(CurrentLanguage, qint16(0));
        QCOMPARE(panels(f.frame.get()), QString("10000"));
        QCOMPARE(visibleMenus(f.active()), EnglishDesign);
        QCOMPARE(f.active()->language(), qint16(0));
    }

    // Every source and target: the target's six menus alone show, the indicator moves,
    // CurrentLanguage follows, and the submenu now shown has its own item disabled.
    void switchAnyToAny_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        const char *const names[] = {"en", "fr", "es", "de", "it"};
        // Five sources times five targets without the five equal pairs gives 20 rows. The row "en
        // to fr" carries 0 and 1.
        for (int s = 0; s < 5; ++s)
            for (int t = 0; t < 5; ++t)
                if (s != t)
                    QTest::newRow(qPrintable(QString("%1 to %2").arg(names[s], names[t]))) << s << t;
    }

    void switchAnyToAny()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        FrameFixture f;
        frmNotePad *w = f.active();
        // A window starts in English, so any other source takes a switch of its own first. The row
        // "de to it" runs choose(w, 0, 3) and then choose(w, 3, 4).
        if (from != 0)
            choose(w, 0, from);
        QCOMPARE(visibleMenus(w), from == 0 ? EnglishDesign : SetMenus[from]);
        choose(w, from, to);
        QCOMPARE(visibleMenus(w), SetMenus[to]);
        // The window's menus and the frame's bar are checked separately: the first shows that the
        // right set was made visible, the second that the bar took it over.
        QCOMPARE(visibleBar(f.frame->menuBar()), SetMenus[to]);
        QCOMPARE(CurrentLanguage, qint16(to));
        QCOMPARE(w->language(), qint16(to));
        // Exactly one flag is expected, also after two switches, because each switch turns off the
        // panel of the language it leaves. For to = 3 the string becomes "00010".
        QString expected("00000");
        expected[to] = '1';
        QCOMPARE(panels(f.frame.get()), expected);
        for (const QString &name : SetMenus[to])
            QVERIFY2(w->menus().topAction(name)->isEnabled(), qPrintable(name));
        for (int i = 0; i < 5; ++i)
            QCOMPARE(w->menus().action(languageItem(to, i))->isEnabled(), i != to);
        // The browser menus stay as they were.
        QVERIFY(!w->menus().topAction("BmnuFileBrowser")->isVisible());
        QVERIFY(!w->menus().topAction("mnuBookmark")->isVisible());
    }

    void backToEnglishLeavesViewHidden()
    {
        FrameFixture f;
        frmNotePad *a = f.active();
        choose(a, 0, 1);
        choose(a, 1, 0);
        // The switch back shows the six role menus and does not bring View back, so the expected
        // list is SetMenus[0] and not EnglishDesign.
        QCOMPARE(visibleBar(f.frame->menuBar()), SetMenus[0]);
        QStringList captions;
        for (QAction *m : f.frame->menuBar()->actions())
            if (m->isVisible())
                captions << m->text();
        QCOMPARE(captions, QStringList({"&File", "&Edit", "&Search", "&Options", "&Window", "&Help"}));
        // A window that never left English keeps its View menu.
        f.trigger("mnuFNew", a);
        // Which menus show is kept per window: the new window has all seven, while the one that
        // went to French and back stays at six.
        QCOMPARE(visibleMenus(f.active()), EnglishDesign);
        QCOMPARE(visibleMenus(a), SetMenus[0]);
    }

    // The own language's item is disabled: choosing it is impossible and changes nothing.
    void ownLanguageCannotBeChosen_data()
    {
        QTest::addColumn<int>("language");
        for (int l = 0; l < 5; ++l)
            QTest::newRow(LanguageItem[l]) << l;
    }

    void ownLanguageCannotBeChosen()
    {
        QFETCH(int, language);
        FrameFixture f;
        frmNotePad *w = f.active();
        if (language != 0)
            choose(w, 0, language);
        const QStringList before = visibleMenus(w);
        const QString panelsBefore = panels(f.frame.get());
        QAction *own = w->menus().action(languageItem(language, language));
        QVERIFY(!own->isEnabled());
        // Triggering a disabled QAction emits nothing, so no switch runs. The comparisons with the
        // state saved above would show it if one did.
        own->trigger();
        QCOMPARE(visibleMenus(w), before);
        QCOMPARE(panels(f.frame.get()), panelsBefore);
        QCOMPARE(CurrentLanguage, qint16(language));
    }

    void panelsAcrossSwitchesAndNew()
    {
        FrameFixture f;
        frmNotePad *a = f.active();
        choose(a, 0, 1);
        QCOMPARE(panels(f.frame.get()), QString("01000"));
        QCOMPARE(CurrentLanguage, qint16(1));
        // New: an English window, the English indicator back, CurrentLanguage kept.
        f.trigger("mnuNouveau", a);
        frmNotePad *b = f.active();
        QVERIFY(b != a);
        QCOMPARE(visibleMenus(b), EnglishDesign);
        // The new window puts the indicator back to English by turning panel 2 off and panel 1 on.
        // CurrentLanguage stays 1, so from here on the panels and CurrentLanguage disagree, and
        // the test pins that down.
        QCOMPARE(panels(f.frame.get()), QString("10000"));
        QCOMPARE(CurrentLanguage, qint16(1));
        // Activation changes neither panels nor CurrentLanguage.
        f.frame->mdiArea->setActiveSubWindow(a);
        QCOMPARE(f.active(), a);
        QCOMPARE(panels(f.frame.get()), QString("10000"));
        QCOMPARE(CurrentLanguage, qint16(1));
        // A, still French, to Spanish: panel 2 (already hidden) off, 3 on; 1 stays.
        choose(a, 1, 2);
        // A switch touches only the panels of the language it leaves and the one it enters. From
        // "10000", going from 1 to 2 turns off panel 2, which is off already, and turns on panel
        // 3; panel 1 stays lit, which gives "10100".
        QCOMPARE(panels(f.frame.get()), QString("10100"));
        QCOMPARE(CurrentLanguage, qint16(2));
        QCOMPARE(visibleMenus(b), EnglishDesign);
        // Closing a window touches no panel either.
        b->close();
        // Lets the events that follow the close run before the panels are read, so that a late
        // change would be seen too.
        FrameFixture::settle();
        QCOMPARE(panels(f.frame.get()), QString("10100"));
        QCOMPARE(CurrentLanguage, qint16(2));
    }

    void twoWindowsInTwoLanguages()
    {
        FrameFixture f;
        frmNotePad *a = f.active();
        choose(a, 0, 1);
        f.trigger("mnuNouveau");
        frmNotePad *b = f.active();
        choose(b, 0, 3);
        QCOMPARE(visibleMenus(a), SetMenus[1]);
        QCOMPARE(visibleMenus(b), SetMenus[3]);
        // Switching B again leaves A's menus alone.
        choose(b, 3, 4);
        QCOMPARE(visibleMenus(a), SetMenus[1]);
        QCOMPARE(visibleMenus(b), SetMenus[4]);
        QCOMPARE(visibleBar(f.frame->menuBar()), SetMenus[4]);
        const QString panelsNow = panels(f.frame.get());
        // Activation puts the active window's own menus into the bar, and nothing else changes.
        f.frame->mdiArea->setActiveSubWindow(a);
        QCOMPARE(visibleBar(f.frame->menuBar()), SetMenus[1]);
        QVERIFY(f.frame->menuBar()->actions().contains(a->menus().topAction("mnuFichier")));
        QVERIFY(!f.frame->menuBar()->actions().contains(b->menus().topAction("mnuIFile")));
        f.frame->mdiArea->setActiveSubWindow(b);
        QCOMPARE(visibleBar(f.frame->menuBar()), SetMenus[4]);
        QCOMPARE(panels(f.frame.get()), panelsNow);
        QCOMPARE(CurrentLanguage, qint16(4));
        QCOMPARE(visibleMenus(a), SetMenus[1]);
    }

    // With no child open the frame's own Language submenu does nothing; with a child active
    // it switches that child.
    void frameLanguageSubmenu()
    {
        FrameFixture f;
        // An unmodified document closes without the question about saving, and no answer is queued
        // here. Index 1 is the first window's entry.
        DocumentStates[1].Modified = VbFalse;
        f.active()->close();
        FrameFixture::settle();
        QVERIFY(!f.frame->menus().action("mnuELanguageItem0")->isEnabled());
        f.trigger("mnuELanguageItem2");
        QCOMPARE(CurrentLanguage, qint16(0));
        QCOMPARE(panels(f.frame.get()), QString("10000"));
        // Without a child the bar shows the frame's own four menus. Edit, Search and Window are
        // missing, and View is there.
        QCOMPARE(visibleBar(f.frame->menuBar()), QStringList({"mnuFile", "mnuEView", "mnuOptions", "mnuHelp"}));
    }

    // The commands that exist run from the items of every set.
    void commandsFromEveryLanguage_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("item");
        const char *const table[][6] = {
            {"new", "mnuFNew", "mnuNouveau", "mnuSPANuevo", "mnuGDNeu", "mnuIFNuovo"},
            {"close", "mnuFClose", "mnuFermer", "mnuSPACerrar", "mnuGDSchle", "mnuIFChiudi"},
            {"exit", "mnuFExit", "mnuQuitter", "mnuSPASalir", "mnuGDBeenden", "mnuIFEsci"},
            {"cascade", "mnuWCascade", "mnuCascade", "mnuSPVCascada", "mnuGFUberlappend", "mnuIFISovra"},
            {"tile", "mnuWTile", "mnuMosaique", "mnuSPVMosaico", "mnuGFNeben", "mnuIFIAffianca"},
            {"arrange", "mnuWArrange", "mnuArranger", "mnuSPVOrgan", "mnuGFSymbole", "mnuIFIDisporre"},
            {"toolbar", "mnuVToolbar", "mnuBarre", "mnuSPOBarra", "mnuGOSymbolleiste", "mnuIOBarra"},
        };
        for (const auto &row : table)
            for (int l = 0; l < 5; ++l)
                QTest::newRow(row[l + 1]) << l << QString(row[0]) << QString(row[l + 1]);
        QTest::newRow("mnuVStatus") << 0 << "status"
                                    << "mnuVStatus";
        QTest::newRow("mnuVFormat") << 0 << "format"
                                    << "mnuVFormat";
    }

    void commandsFromEveryLanguage()
    {
        QFETCH(int, language);
        QFETCH(QString, command);
        QFETCH(QString, item);
        FrameFixture f;
        frmNotePad *w = f.active();
        frmNotePad *other = nullptr;
        if (command == "cascade" || command == "tile" || command == "arrange") {
            f.trigger("mnuFNew");
            other = f.active();
            f.frame->mdiArea->setActiveSubWindow(w);
        }
        if (language != 0)
            choose(w, 0, language);
        QSignalSpy ended(f.frame.get(), &frmMDI::programEnded);
        QMdiArea *area = f.frame->mdiArea;
        FrameFixture::settle(); // the frame's layout follows the new menu bar
        const QRect viewport = area->viewport()->rect();
        if (command == "cascade") {
            w->setGeometry(0, 0, 200, 150);
            other->setGeometry(0, 0, 200, 150);
        } else if (command == "arrange") {
            other->showMinimized();
            w->showMinimized();
            w->move(40, 10);
            other->move(90, 30);
            area->setActiveSubWindow(w);
        }
        QAction *a = reachable(f.frame->menuBar(), item);
        QVERIFY2(a, qPrintable(item + " is not in the shown menus"));
        a->trigger();
        FrameFixture::settle();

        if (command == "new") {
            QVERIFY(f.active() && f.active() != w);
            QCOMPARE(f.active()->caption(), QString("Untitled:2"));
            QCOMPARE(visibleMenus(f.active()), EnglishDesign);
        } else if (command == "close") {
            QVERIFY(!f.window(1));
            QVERIFY(!AnyDocumentOpen());
            QCOMPARE(visibleBar(f.frame->menuBar()), QStringList({"mnuFile", "mnuEView", "mnuOptions", "mnuHelp"}));
        } else if (command == "exit") {
            QCOMPARE(ended.count(), 1);
            QVERIFY(!AnyDocumentOpen());
        } else if (command == "cascade") {
            // Overlapping, each caption visible: the second stands below and right of the first.
            const QList<QMdiSubWindow *> list = area->subWindowList();
            QCOMPARE(list.size(), 2);
            QVERIFY(list[1]->pos().x() > list[0]->pos().x());
            QVERIFY(list[1]->pos().y() > list[0]->pos().y());
            QVERIFY(list[1]->geometry().intersects(list[0]->geometry()));
        } else if (command == "tile") {
            for (QMdiSubWindow *s : area->subWindowList())
                QCOMPARE(s->width(), viewport.width());
            QCOMPARE(w->y() == 0 ? other->y() : w->y(), viewport.height() / 2);
        } else if (command == "arrange") {
            for (QMdiSubWindow *s : {static_cast<QMdiSubWindow *>(w), static_cast<QMdiSubWindow *>(other)})
                QCOMPARE(s->geometry().bottom(), viewport.bottom());
            QCOMPARE(qMin(w->x(), other->x()), 0);
        } else {
            QWidget *bar = command == "toolbar" ? static_cast<QWidget *>(f.frame->Toolbar1)
                : command == "status"           ? static_cast<QWidget *>(f.frame->StatusBar1)
                                                : static_cast<QWidget *>(f.frame->picToolbar);
            QVERIFY(bar->isHidden());
            a->trigger();
            QVERIFY(!bar->isHidden());
            if (language == 0)
                QVERIFY(a->isChecked());
        }
    }

    // The French editing keys run their commands in a French window, and not in an English
    // one; the English keys do the same there. Text "hello world", "hello" selected, the
    // clipboard holding "CLIP".
    void editingShortcuts_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QKeySequence>("key");
        QTest::addColumn<bool>("runs");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("clipboard");
        struct Row {
            const char *name;
            const char *fr;
            const char *en;
            const char *text;
            const char *sel;
            const char *clip;
        };
        const Row rows[] = {
            {"cut", "Ctrl+U", "Ctrl+X", " world", "", "hello"},
            {"copy", "Ctrl+I", "Ctrl+C", "hello world", "hello", "hello"},
            {"paste", "Ctrl+L", "Ctrl+V", "CLIP world", "", "CLIP"},
            {"delete", "Alt+Backspace", "Del", " world", "", "CLIP"},
            {"select all", "Shift+F1", "Ctrl+A", "hello world", "hello world", "CLIP"},
        };
        for (const Row &r : rows) {
            QTest::newRow(qPrintable(QString("fr %1 %2").arg(r.name, r.fr)))
                << 1 << QKeySequence(r.fr) << true << r.text << r.sel << r.clip;
            QTest::newRow(qPrintable(QString("en %1 %2").arg(r.name, r.en)))
                << 0 << QKeySequence(r.en) << true << r.text << r.sel << r.clip;
            QTest::newRow(qPrintable(QString("en does not %1 on %2").arg(r.name, r.fr)))
                << 0 << QKeySequence(r.fr) << false << r.text << r.sel << r.clip;
        }
    }

    void editingShortcuts()
    {
        QFETCH(int, language);
        QFETCH(QKeySequence, key);
        QFETCH(bool, runs);
        QFETCH(QString, text);
        QFETCH(QString, selected);
        QFETCH(QString, clipboard);
        FrameFixture f;
        frmNotePad *w = f.active();
        if (language != 0)
            choose(w, 0, language);
        QVERIFY(focusText(f, w));
        w->Text1->setText("hello world");
        w->Text1->setSelStart(0);
        w->Text1->setSelLength(5);
        QGuiApplication::clipboard()->setText("CLIP");
        QSignalSpy ended(f.frame.get(), &frmMDI::programEnded);

        QTest::keyClick(w->Text1, key[0].key(), key[0].keyboardModifiers());

        const bool done = w->Text1->Text() == text && w->Text1->SelText() == selected
            && QGuiApplication::clipboard()->text() == clipboard;
        if (runs) {
            QCOMPARE(w->Text1->Text(), text);
            QCOMPARE(w->Text1->SelText(), selected);
            QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
        } else {
            QVERIFY2(!done, "the French key ran its command in an English window");
        }
        QCOMPARE(ended.count(), 0);
        QCOMPARE(f.window(1), w);
    }

    // Which menu item a key runs in a window of each language (empty: none). The frame's own
    // Ctrl+X (Exit) never fires while a window is open.
    void shortcutsOfTheShownSetOnly_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QKeySequence>("key");
        QTest::addColumn<QString>("item");
        QTest::newRow("en F3") << 0 << QKeySequence("F3") << "mnuSFindNext";
        QTest::newRow("en Ctrl+N") << 0 << QKeySequence("Ctrl+N") << "mnuFNew";
        QTest::newRow("en Ctrl+X") << 0 << QKeySequence("Ctrl+X") << "mnuECut";
        // An empty item means that no action at all may fire, neither the window's nor the
        // frame's. Here the key belongs to an item that is disabled.
        QTest::newRow("en F5 (disabled item)") << 0 << QKeySequence("F5") << "";
        QTest::newRow("en Ctrl+U") << 0 << QKeySequence("Ctrl+U") << "";
        QTest::newRow("fr F3") << 1 << QKeySequence("F3") << "";
        QTest::newRow("fr Ctrl+N") << 1 << QKeySequence("Ctrl+N") << "";
        QTest::newRow("fr Ctrl+X") << 1 << QKeySequence("Ctrl+X") << "";
        QTest::newRow("fr Ctrl+U") << 1 << QKeySequence("Ctrl+U") << "mnuCouper";
        QTest::newRow("es Ctrl+U") << 2 << QKeySequence("Ctrl+U") << "";
        QTest::newRow("es F3") << 2 << QKeySequence("F3") << "";
        QTest::newRow("de Ctrl+C") << 3 << QKeySequence("Ctrl+C") << "";
        QTest::newRow("it Ctrl+A") << 4 << QKeySequence("Ctrl+A") << "";
        QTest::newRow("it Shift+F1") << 4 << QKeySequence("Shift+F1") << "";
    }

    void shortcutsOfTheShownSetOnly()
    {
        QFETCH(int, language);
        QFETCH(QKeySequence, key);
        QFETCH(QString, item);
        FrameFixture f;
        frmNotePad *w = f.active();
        if (language != 0)
            choose(w, 0, language);
        QVERIFY(focusText(f, w));
        QStringList fired;
        // The frame's own items are watched along with the window's, so a key that slips through
        // to the frame shows up in fired as well.
        QList<QAction *> actions = w->menus().items() + f.frame->menus().items();
        for (QAction *a : actions)
            connect(a, &QAction::triggered, this, [&fired, a] { fired << a->objectName(); });
        QSignalSpy ended(f.frame.get(), &frmMDI::programEnded);
        QTest::keyClick(w->Text1, key[0].key(), key[0].keyboardModifiers());
        // The whole list is compared, so a second action, or the same one firing twice, fails as
        // surely as none.
        QCOMPARE(fired, item.isEmpty() ? QStringList() : QStringList{item});
        QCOMPARE(ended.count(), 0);
        // The lambdas hold a reference to the local list fired, while the actions live on until
        // the fixture is destroyed, after that list. The connections therefore go before the
        // function ends.
        for (QAction *a : actions)
            disconnect(a, nullptr, this, nullptr);
    }

    // With no child open, Ctrl+X is the frame's Exit.
    void frameCtrlXExits()
    {
        FrameFixture f;
        DocumentStates[1].Modified = VbFalse;
        f.active()->close();
        FrameFixture::settle();
        f.frame->activateWindow();
        QApplication::setActiveWindow(f.frame.get());
        QVERIFY(QTest::qWaitForWindowActive(f.frame.get()));
        QSignalSpy ended(f.frame.get(), &frmMDI::programEnded);
        // With no child open there may be no focused widget, and the key then goes to the frame
        // itself.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : f.frame.get();
        QTest::keyClick(target, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(ended.count(), 1);
    }

    // Access keys: Alt with the underlined letter opens the shown set's menu.
    void accessKeysOpenMenus_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("menu");
        QTest::newRow("en Alt+F File") << 0 << int(Qt::Key_F) << "mnuFile";
        // The same key as in the English row, with another menu expected: the letter has to be
        // resolved among the menus now in the bar.
        QTest::newRow("fr Alt+F Fichier") << 1 << int(Qt::Key_F) << "mnuFichier";
        QTest::newRow("fr Alt+T Fenêtre") << 1 << int(Qt::Key_T) << "mnuFenetre";
        QTest::newRow("it Alt+N Finestra") << 4 << int(Qt::Key_N) << "mnuIFinestra";
    }

    void accessKeysOpenMenus()
    {
        QFETCH(int, language);
        QFETCH(int, key);
        QFETCH(QString, menu);
        FrameFixture f;
        frmNotePad *w = f.active();
        if (language != 0)
            choose(w, 0, language);
        QVERIFY(focusText(f, w));
        QTest::keyClick(w->Text1, Qt::Key(key), Qt::AltModifier);
        QMenu *opened = w->menus().menu(menu);
        // The popup opens through the event loop, so the check is repeated until it succeeds or
        // times out.
        QTRY_VERIFY(opened->isVisible());
        QCOMPARE(f.frame->menuBar()->activeAction(), opened->menuAction());
        // An open popup takes the keyboard, so it is closed before the fixture goes away and the
        // next row starts typing.
        opened->close();
    }

    // A person's way through: Alt+O, L opens the language submenu, a letter chooses. The
    // bar is rebuilt while the chosen item's popup closes.
    void switchByKeyboardThroughTheMenus()
    {
        FrameFixture f;
        frmNotePad *w = f.active();
        QVERIFY(focusText(f, w));
        auto press = [](QWidget *target, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
            // activePopupWidget() is null when the popup before did not open, and keyClick needs a
            // real widget.
            QVERIFY(target);
            QTest::keyClick(target, key, mods);
        };
        press(w->Text1, Qt::Key_O, Qt::AltModifier);
        // Each step waits for its menu to show, because the next key goes to whatever popup is
        // active at that moment.
        QTRY_VERIFY(w->menus().menu("mnuOptions")->isVisible());
        press(QApplication::activePopupWidget(), Qt::Key_L);
        QTRY_VERIFY(w->menus().submenu("mnuLanguages")->isVisible());
        press(QApplication::activePopupWidget(), Qt::Key_F);
        // The choice is finished only when no popup is left; the bar and CurrentLanguage are read
        // after that.
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QCOMPARE(visibleBar(f.frame->menuBar()), SetMenus[1]);
        QCOMPARE(CurrentLanguage, qint16(1));
        // And back from the French menus: Options, Langues, Anglais.
        QVERIFY(focusText(f, w));
        press(w->Text1, Qt::Key_O, Qt::AltModifier);
        QTRY_VERIFY(w->menus().menu("mnuOptionnel")->isVisible());
        press(QApplication::activePopupWidget(), Qt::Key_L);
        QTRY_VERIFY(w->menus().submenu("mnuLangues")->isVisible());
        press(QApplication::activePopupWidget(), Qt::Key_A);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        // Back in English by keyboard gives the same result as through choose: six menus, View
        // still hidden.
        QCOMPARE(visibleBar(f.frame->menuBar()), SetMenus[0]);
        QCOMPARE(CurrentLanguage, qint16(0));
        QCOMPARE(panels(f.frame.get()), QString("10000"));
    }
};

QTEST_MAIN(tst_language)
#include "tst_language.moc"
