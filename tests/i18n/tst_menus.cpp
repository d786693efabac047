// The menus of a real document window and of the frame, item by item, against a table
// written out here by hand. The table is deliberately not shared with the program's own,
// so that a slip in either shows up as a difference.

#include "FrameFixture.h"

#include "i18n/MenuSet.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTest>

#include <memory>

// The expected menus are laid out by hand, a row an item.
// clang-format off

namespace {

// Flags combine as bits, and zero describes an ordinary item: visible, enabled and not checkable.
// Checked stands for two properties at once, checkable and currently checked, so a checkable item
// that is off cannot be written in the table.
enum Flag : unsigned { Sep = 1, Hidden = 2, Disabled = 4, Checked = 8 };

// One expected menu entry. The helpers below fill it by position, so a new field belongs at the
// end or they must all change.
struct Item {
    QString name;
    QString caption;
    QString shortcut;      // portable text, empty when none
    // Describes the item's own state only. Items under a hidden top-level menu are still listed as
    // visible unless they are hidden themselves.
    unsigned flags = 0;
    QList<Item> submenu;   // non-empty: the item opens these
};

// One expected top-level menu. The name is the key for finding the real menu and also labels the
// test row, so it must be unique in its table; captions need not be, as "&File" occurs three times
// among the window menus.
struct Top {
    QString name;
    QString caption;
    // The state at start-up. menuBarOrder also uses it to put each menu back after its changes.
    bool visible;
    QList<Item> items;
};

// Captions are read as UTF-8 because the table holds accented literals. The text is copied into
// QStrings, so callers may pass a qPrintable pointer, which lives only until the end of the
// calling expression.
Item it(const char *name, const char *caption, const char *shortcut = "", unsigned flags = 0)
{
    return Item{QString::fromUtf8(name), QString::fromUtf8(caption), QString::fromLatin1(shortcut), flags, {}};
}

// Separators carry no text: a line alone.
Item sep(const char *name, unsigned flags = 0) { return Item{QString::fromUtf8(name), QString(), {}, Sep | flags, {}}; }

// A language submenu: the items are an array indexed by language, the own one disabled.
Item languages(const char *name, const char *caption, const char *itemName, QList<const char *> captions, int own)
{
    // The own parameter is an index into the captions, not a name. The captions keep one order in
    // every set: English, French, Spanish, German, Italian, so 1 marks French whatever the menu's
    // language.
    Item menu{QString::fromUtf8(name), QString::fromUtf8(caption), {}, 0, {}};
    // The item name is the prefix plus the index, counted from 0. For the French menu, index 1
    // gives mnuLanguesItem1, and since own is 1 that one is disabled.
    for (int i = 0; i < captions.size(); ++i)
        menu.submenu << it(qPrintable(QString::fromUtf8(itemName) + QString::number(i)), captions[i], "",
                           i == own ? Disabled : 0u);
    return menu;
}

// A hidden recent-file array: a separator, then four placeholders.
QList<Item> recent(const char *name, QList<const char *> captions)
{
    const QString base = QString::fromUtf8(name);
    // Element 0 of the array is the separator, so the captions start at element 1: with the name
    // mnuRecentFile, the first caption goes to mnuRecentFile1 and the fourth to mnuRecentFile4.
    QList<Item> out{sep(qPrintable(base + "0"), Hidden)};
    for (int i = 0; i < captions.size(); ++i)
        out << it(qPrintable(base + QString::number(i + 1)), captions[i], "", Hidden);
    return out;
}

// The document window's top-level menus, in menu-bar order.
QList<Top> windowTable()
{
    // Row order matters: menuBarOrder takes it as the order of the bar. Only English menus are
    // marked visible, and the four other sets follow complete but hidden. The list is built anew
    // on each call, always with the same rows, so a row index from one call fits the next.
    QList<Top> t;
    // English
    t << Top{"mnuFile", "&File", true, QList<Item>{
        it("mnuFNew", "&New", "Ctrl+N"),
        it("mnuBrowser", "New browser"),
        it("mnuFOpen", "&Open...", "Ctrl+O"),
        it("mnuFClose", "&Close"),
        it("mnuFSave", "&Save", "Ctrl+S"),
        it("mnuFSaveAs", "Save &As..."),
        sep("mnuFSep0"),
        it("mnuFPrintsetup", "Printer setup..."),
        it("mnuFPrint", "&Print...", "Ctrl+P"),
        sep("mnuSep3"),
        it("mnuFSend", "S&end Mail..."),
        sep("mnuFSep"),
        it("mnuFExit", "E&xit", "Ctrl+E"),
    } + recent("mnuRecentFile", {"RecentFile1", "RecentFile2", "RecentFile3", "RecentFile4"})};
    // A second English File menu, hidden at start-up, so the bar check at start-up must not find
    // it.
    t << Top{"BmnuFileBrowser", "&File", false, {
        it("BmnuNewBrowser", "&New browser"),
        it("BmnuNewDocument", "New &document"),
        it("BmnuOpen", "&Open"),
        it("BmnuClose", "&Close"),
        sep("BmnuSep"),
        it("BmnuExit", "&Exit"),
    }};
    t << Top{"mnuEdit", "&Edit", true, {
        it("mnuECut", "Cu&t", "Ctrl+X"),
        it("mnuECopy", "&Copy", "Ctrl+C"),
        it("mnuEPaste", "&Paste", "Ctrl+V"),
        it("mnuEDelete", "De&lete", "Del"),
        sep("mnuESep1"),
        it("mnuESelectAll", "Select &All", "Ctrl+A"),
        it("mnuETime", "Time/&Date"),
    }};
    // The empty string holds the shortcut's place, since the flags are the fourth argument.
    t << Top{"mnuEView", "&View", true, {
        it("mnuVToolbar", "&Toolbar", "", Checked),
        it("mnuVStatus", "&Status Bar", "", Checked),
        it("mnuVFormat", "&Format Bar", "", Checked),
        sep("mnuVSep"),
        it("mnuVStop", "Sto&p", "", Disabled),
        it("mnuVRefresh", "&Refresh", "F5", Disabled),
        sep("mnuVSep9"),
        it("mnuVStartPage", "Start &Page", "", Disabled),
        it("mnuVSearchPage", "Sear&ch Page", "", Disabled),
        sep("mnuVSep2"),
        it("mnuVSource", "S&ource", "", Disabled),
        sep("mnuVSep3"),
        it("mnuVPreferences", "&Preferences..."),
    }};
    t << Top{"mnuSearch", "&Search", true, {
        it("mnuSFind", "&Find"),
        it("mnuSFindNext", "Find &Next", "F3"),
    }};
    t << Top{"mnuOptions", "&Options", true, {
        languages("mnuLanguages", "&Languages", "mnuLanguagesItem",
                  {"&English", "&French", "&Spanish", "&German", "&Italian"}, 0),
        it("mnuFont", "&Font..."),
        it("mnuColors", "&Colors..."),
    }};
    // The other English menu that starts hidden. Its entries carry their own states: the add
    // command reads as visible although the menu is not in the bar, while the last separator is
    // hidden itself.
    t << Top{"mnuBookmark", "&Bookmark", false, {
        it("mnuBAdd", "&Add to bookmark..."),
        sep("mnuSepbook"),
        it("mnuBookmarkName0", "BookmarkName"),
        sep("mnuFileArray0", Hidden),
    }};
    t << Top{"mnuWindow", "&Window", true, {
        it("mnuWCascade", "&Cascade"),
        it("mnuWTile", "&Tile"),
        it("mnuWArrange", "&Arrange Icons"),
    }};
    t << Top{"mnuHelp", "&Help", true, {it("mnuAbout", "&About Quillane")}};

    // French
    t << Top{"mnuFichier", "&Fichier", false, QList<Item>{
        it("mnuNouveau", "&Nouveau"),
        it("mnuOuvrir", "&Ouvrir.."),
        it("mnuFermer", "Fe&rmer"),
        it("mnuSauver", "&Sauver"),
        it("mnuSauverSous", "Sa&uver Sous.."),
        sep("mnuSep0"),
        it("mnuImprimer", "&Imprimer..."),
        sep("mnuSep2"),
        it("mnuEnvoyer", "&Envoyer courrier..."),
        sep("mnuSep"),
        it("mnuQuitter", "&Quitter"),
    } + recent("mnuRecent", {"RecentFile1", "RecentFile2", "RecentFille3", "RecentFile4"})};
    // The only menu outside the English set that has shortcuts, and they differ from the English
    // ones: Cut is Ctrl+U here and Ctrl+X there.
    t << Top{"mnuEditer", "&Editer", false, {
        it("mnuCouper", "&Couper", "Ctrl+U"),
        it("mnuCopier", "Co&pier", "Ctrl+I"),
        it("mnuColler", "Co&ller", "Ctrl+L"),
        it("mnEffacer", "&Effacer", "Alt+Backspace"),
        sep("mnuSep1"),
        it("mnuTout", "&Tout Sélectionner", "Shift+F1"),
        it("mnuHeure", "Heure/Date"),
    }};
    t << Top{"mnuChercher", "&Chercher", false, {
        it("mnuTrouver", "&Trouver"),
        it("mnuPlus", "Trouver &Plus"),
    }};
    t << Top{"mnuOptionnel", "&Options", false, {
        languages("mnuLangues", "&Langues", "mnuLanguesItem",
                  {"&Anglais", "Français", "&Espagnol", "Allemand", "&Italien"}, 1),
        it("mnuBarre", "&Barre d'outils"),
        it("mnuPolice", "&Polices..."),
        it("mnuCouleurs", "&Couleurs..."),
    }};
    t << Top{"mnuFenetre", "Fenê&tre", false, {
        it("mnuCascade", "&Cascade"),
        it("mnuMosaique", "&Mosaïque"),
        it("mnuArranger", "&Arranger icônes"),
    }};
    t << Top{"mnuInfo", "&?", false, {it("mnuApropos", "&A propos de Quillane")}};

    // Spanish
    t << Top{"mnuSPArchivo", "&Archivo", false, {
        it("mnuSPANuevo", "&Nuevo"),
        it("mnuSPAAbrir", "&Abrir.."),
        it("mnuSPACerrar", "&Cerrar"),
        it("mnuSPAGuardar", "&Guardar"),
        it("mnuSPAGuacomo", "G&uardar como.."),
        sep("mnuSPsep0"),
        it("mnuSPAPrintar", "&Imprimir..."),
        sep("mnuSSep2"),
        it("mnuSAEnviar", "&Enviar correo..."),
        sep("mnuSPsep"),
        it("mnuSPASalir", "&Salir"),
    }};
    t << Top{"mnuSPEdition", "&Edición", false, {
        it("mnuSPECortar", "&Cortar"),
        it("mnuSPECopiar", "Co&piar"),
        it("mnuSPEPegar", "&Pegar"),
        it("mnuSPEEliminar", "&Eliminar"),
        sep("mnuSPEsep1"),
        it("mnuSPESelec", "&Seleccionar todo"),
        it("mnuSPEHora", "Hora/Fecha"),
    }};
    t << Top{"mnuSPBuscar", "&Buscar", false, {
        it("mnuSPBBuscar2", "&Buscar"),
        it("mnuSPBSiguiente", "Buscar &siguiente"),
    }};
    t << Top{"mnuSPOpciones", "&Opciones", false, {
        languages("mnuSPIdioma", "&Idioma", "mnuSPIdiomaItem",
                  {"&Ingles", "&Frances", "&Español", "&Alemán", "I&taliano"}, 2),
        it("mnuSPOBarra", "&Barra de herramientas"),
        it("mnuSPOFuentes", "&Fuentes..."),
        it("mnuSOColores", "&Colores..."),
    }};
    // Item order is part of the comparison, and it differs between languages: tile comes before
    // cascade here, while the English menu starts with cascade.
    t << Top{"mnuSPVentana", "&Ventana", false, {
        it("mnuSPVMosaico", "&Mosaico"),
        it("mnuSPVCascada", "&Cascada"),
        it("mnuSPVOrgan", "&Organizar iconos"),
    }};
    t << Top{"mnuSAyuda", "&Ay&uda", false, {it("mnuSInfo", "&Acerca de Quillane")}};

    // German
    t << Top{"mnuGDatei", "&Datei", false, {
        it("mnuGDNeu", "&Neu"),
        it("mnuGDOffnen", "Ö&ffnen"),
        it("mnuGDSchle", "Schließen"),
        it("mnuGDSpeichern", "S&peichern"),
        it("mnuGDSpeichernUnter", "Speichern &unter"),
        sep("mnuGsep0"),
        it("mnuGDPrintein", "&Drucken..."),
        sep("mnuGSep3"),
        it("mnuGDEmail", "&E-Mail senden..."),
        sep("mnuGsep1"),
        it("mnuGDBeenden", "&Beenden"),
    }};
    t << Top{"mnuGBearbeiten", "&Bearbeiten", false, {
        it("mnuGBAussch", "&Ausschneiden"),
        it("mnuGBKopieren", "&Kopieren"),
        it("mnuGBEinfugen", "&Einfügen"),
        it("mnuGBLoschen", "&Löschen"),
        sep("mnuGSep2"),
        it("mnuGBMarkieren", "Alles &markieren"),
        it("mnuGBDatum", "&Datum/Uhrzeit"),
    }};
    t << Top{"mnuGSuchen", "&Suchen", false, {
        it("mnuGSSuchen2", "&Suchen"),
        it("mnuGSWeitersuchen", "&Weitersuchen"),
    }};
    t << Top{"mnuGOptionen", "&Optionen", false, {
        languages("mnuGOSprache", "&Sprache", "mnuGOSpracheItem",
                  {"&Englisch", "&Französisch", "&Spanisch", "&Deutsch", "&Italianisch"}, 3),
        it("mnuGOSymbolleiste", "S&ymbolleiste"),
        it("mnuGOSchriftart", "S&chriftart..."),
        it("mnuGFarben", "&Farben..."),
    }};
    t << Top{"mnuGFenster", "&Fenster", false, {
        it("mnuGFNeben", "&Nebeneinander"),
        it("mnuGFUberlappend", "&Überlappend"),
        it("mnuGFSymbole", "&Symbole anordnen"),
    }};
    t << Top{"mnuGInfo", "&Info..", false, {it("mnuGVL38", "&Info über Quillane")}};

    // Italian
    t << Top{"mnuIFile", "&File", false, {
        it("mnuIFNuovo", "&Nuovo"),
        it("mnuIFApri", "&Apri..."),
        it("mnuIFChiudi", "&Chiudi"),
        it("mnuIFSalva", "&Salva"),
        it("mnuIFSalvaCon", "Salva con &nome..."),
        sep("mnuISep"),
        it("mnuIFStanpa", "Stam&pa..."),
        sep("mnuIsep2"),
        it("mnuIFEnvia", "&Invia messaggio..."),
        sep("mnuIFsep2"),
        it("mnuIFEsci", "&Esci"),
    }};
    t << Top{"mnuIModifica", "&Modifica", false, {
        it("mnuIMTaglia", "&Taglia"),
        it("mnuIMCopia", "&Copia"),
        it("mnuIMIncolla", "&Incolla"),
        it("mnuIMElimina", "&Elimina"),
        sep("mnuIsep1"),
        it("mnuIMSelezionare", "&Seleziona tutto"),
        it("mnuIMTempo", "Tem&po"),
    }};
    t << Top{"mnuICerca", "&Cerca", false, {
        it("mnuICTrova", "&Trova..."),
        it("mnuICTrova2", "Trova &successivo"),
    }};
    t << Top{"mnuIOpzioni", "&Opzioni", false, {
        languages("mnuIOLangua", "&Lingua", "mnuIOLanguaItem",
                  {"&Inglese", "&Francese", "&Spagnolo", "&Tedesco", "Italiano"}, 4),
        it("mnuIOBarra", "&Barra degli strumenti"),
        it("mnuIOTipo", "&Tipo..."),
        it("mnuIColori", "&Colori..."),
    }};
    t << Top{"mnuIFinestra", "Fi&nestra", false, {
        it("mnuIFISovra", "&Sovrapponi"),
        it("mnuIFIAffianca", "&Affianca"),
        it("mnuIFIDisporre", "&Disporre icone"),
    }};
    t << Top{"mnuIGuida", "&?", false, {it("mnuIInformazioni", "&Informazioni su Quillane")}};
    return t;
}

// The frame's own menus, shown while no child window is open.
QList<Top> frameTable()
{
    // All four names also occur in the window table, with other contents. mnuAbout, for example,
    // has a different caption here, so a comparison must know which owner it is looking at.
    QList<Top> t;
    // Exit has Ctrl+X here, the key that means Cut in a document window, where Exit has Ctrl+E.
    // Two hidden separators follow each other at the end: mnuSep1 and then element 0 of the
    // recent-file array.
    t << Top{"mnuFile", "&File", true, QList<Item>{
        it("mnuNew", "&New document", "Ctrl+N"),
        it("mnuNewBrowser", "New &Browser"),
        it("mnuOpen", "&Open...", "Ctrl+O"),
        sep("mnuSep7"),
        it("mnuExit", "E&xit", "Ctrl+X"),
        sep("mnuSep1", Hidden),
    } + recent("mnuRecentFile", {"RecentFile1", "RecentFile2", "RecentFile3", "RecentFile4"})};
    t << Top{"mnuEView", "&View", true, {
        it("mnuEToolbar", "&Toolbar", "", Checked),
        it("mnuEFormatBar", "&Format Bar", "", Checked),
        it("mnuEStatusBar", "&Status Bar", "", Checked),
    }};
    t << Top{"mnuOptions", "&Options", true, {
        languages("mnuELanguage", "&Language", "mnuELanguageItem",
                  {"&English", "&French", "&Spanish", "&German", "&Italian"}, 0),
    }};
    t << Top{"mnuHelp", "&Help", true, {it("mnuAbout", "About Quillane...")}};
    return t;
}

// Parses the text and writes it out again, so that the table's spelling goes through the same Qt
// formatting as the shortcut read from a real action.
QString portable(const QString &shortcut)
{
    return QKeySequence(shortcut, QKeySequence::PortableText).toString(QKeySequence::PortableText);
}

// One line per item, nested items indented, so that a difference reads at a glance.
QString describe(const QString &indent, const QString &name, const QString &caption, const QString &shortcut,
                 bool separator, bool visible, bool enabled, bool checkable, bool checked, bool opensMenu)
{
    // Both sides are formatted here, so any difference in the lines comes from the data. The New
    // item reads: mnuFNew "&New" [Ctrl+N].
    QString s = indent + name + " \"" + caption + "\"";
    if (!shortcut.isEmpty())
        s += " [" + shortcut + "]";
    if (separator)
        s += " sep";
    if (opensMenu)
        s += " submenu";
    // A hidden action always reads as disabled, so the enabled state counts only when shown.
    if (!visible)
        s += " hidden";
    else if (!enabled)
        s += " disabled";
    // An action that is not checkable gets no mark at all, so losing the checkable property shows
    // up as well as losing the check.
    if (checkable)
        s += checked ? " checked" : " unchecked";
    return s;
}

// Turns the table into lines, parents before their children. Each level adds two spaces of indent,
// and an empty submenu adds nothing, which ends the recursion.
void describeExpected(const QList<Item> &items, const QString &indent, QStringList &out)
{
    for (const Item &i : items) {
        // Checked is passed twice on purpose, once for checkable and once for the state. A flag
        // test gives a number such as 8, which becomes true as a bool.
        out << describe(indent, i.name, i.caption, i.shortcut.isEmpty() ? QString() : portable(i.shortcut),
                        i.flags & Sep, !(i.flags & Hidden), !(i.flags & Disabled), i.flags & Checked,
                        i.flags & Checked, !i.submenu.isEmpty());
        describeExpected(i.submenu, indent + "  ", out);
    }
}

// The counterpart of describeExpected for a real menu. It must walk in the same order and indent
// by the same step, or equal menus would give different lists.
void describeActual(const QMenu *menu, const QString &indent, QStringList &out)
{
    for (const QAction *a : menu->actions()) {
        QString shortcut = a->shortcut().toString(QKeySequence::PortableText);
        // The table knows one shortcut per item. With two on the action, the text gets " (+1
        // more)", which no table entry produces, so the extra one fails the comparison.
        if (a->shortcuts().size() > 1)
            shortcut += " (+" + QString::number(a->shortcuts().size() - 1) + " more)";
        // The submenu mark depends on a menu being attached, even an empty one. The table sets it
        // only for a non-empty submenu, so an empty real submenu is reported as a difference.
        out << describe(indent, a->objectName(), a->text(), shortcut, a->isSeparator(), a->isVisible(),
                        a->isEnabled(), a->isCheckable(), a->isChecked(), a->menu() != nullptr);
        if (a->menu())
            describeActual(a->menu(), indent + "  ", out);
    }
}

QStringList names(const QList<Top> &table, bool visibleOnly)
{
    QStringList out;
    for (const Top &t : table)
        if (!visibleOnly || t.visible)
            out << t.name;
    return out;
}

// Reads the bar's actions in their order. Without the filter, an action that is still in the bar
// but invisible is listed too, which is how the tests tell a removed menu from a merely hidden
// one.
QStringList barNames(QMenuBar *bar, bool visibleOnly)
{
    QStringList out;
    for (QAction *a : bar->actions())
        if (!visibleOnly || a->isVisible())
            out << a->objectName();
    return out;
}

// The top-level menu of that name that belongs to the owner (a document window or the frame).
void compareTop(QWidget *owner, const Top &expected)
{
    // Only direct children count, because frame and window use the same names, such as mnuFile,
    // and a deeper search could return a menu of another owner.
    QMenu *menu = owner->findChild<QMenu *>(expected.name, Qt::FindDirectChildrenOnly);
    // A failed check returns from this function only, not from the test that called it. A caller
    // that goes on afterwards has to ask QTest::currentTestFailed itself.
    QVERIFY2(menu, qPrintable(owner->objectName() + " has no menu " + expected.name));
    QAction *top = menu->menuAction();
    // The menu and its action carry the same object name. barNames relies on this, as it reads the
    // names from the actions.
    QCOMPARE(top->objectName(), expected.name);
    QCOMPARE(top->text(), expected.caption);
    QCOMPARE(top->menu()->title(), expected.caption);
    QCOMPARE(top->isVisible(), expected.visible);
    if (expected.visible)
        QVERIFY(top->isEnabled());
    QStringList want, got;
    describeExpected(expected.items, QString(), want);
    describeActual(top->menu(), QString(), got);
    // Comparing whole lists catches missing, extra and reordered items in one check, and Qt
    // reports the first index that differs.
    QCOMPARE(got, want);
}

} // namespace

class tst_menus : public QObject {
    Q_OBJECT
private:
    // Created in initTestCase and empty from the first row of frameMenus on.
    std::unique_ptr<FrameFixture> f;
    // Needs the shared fixture to exist, so it must not be called once frameMenus has reset it.
    QMenuBar *bar() const { return f->frame->menuBar(); }

private slots:
    void initTestCase()
    {
        // One frame in its start-up state serves every design-state comparison.
        f = std::make_unique<FrameFixture>();
        // The tests below take an open document window for granted, so start-up must already have
        // produced one.
        QVERIFY(f->active());
    }

    // Harmless when frameMenus has already emptied the pointer.
    void cleanupTestCase() { f.reset(); }

    void windowMenus_data()
    {
        // The column name must match the one given to QFETCH in the test. The row carries an
        // index, and the test looks the entry up in a fresh copy of the table.
        QTest::addColumn<int>("row");
        const QList<Top> table = windowTable();
        for (int i = 0; i < table.size(); ++i)
            QTest::newRow(qPrintable(table[i].name)) << i;
    }

    // Every top-level menu of every set, with all its items, in the first window.
    void windowMenus()
    {
        QFETCH(int, row);
        compareTop(f->window(1), windowTable()[row]);
    }

    // The bar holds the shown menus only, side by side: a hidden menu takes no room.
    void menuBarAtStartUp()
    {
        // The unfiltered list is compared, so hidden menus must be absent from the bar and not
        // just invisible in it.
        QCOMPARE(barNames(bar(), false),
                 QStringList({"mnuFile", "mnuEdit", "mnuEView", "mnuSearch", "mnuOptions", "mnuWindow", "mnuHelp"}));
        // The names alone would not show whose menus these are, since the frame has a mnuFile too.
        // The parent settles it.
        for (QAction *a : bar()->actions())
            QVERIFY(a->menu()->parent() == f->window(1));
        // Fits the bar to its contents before any geometry is read, so that a narrow bar does not
        // distort the positions.
        bar()->adjustSize();
        QList<QRect> shown;
        for (QAction *a : bar()->actions()) {
            const QRect r = bar()->actionGeometry(a);
            if (a->isVisible()) {
                QVERIFY2(!r.isEmpty(), qPrintable(a->objectName()));
                shown << r;
            } else {
                QVERIFY2(r.isEmpty(), qPrintable(a->objectName() + " takes room while hidden"));
            }
        }
        // The shown menus sit side by side with one and the same gap between each two.
        for (int i = 1; i < shown.size(); ++i) {
            QCOMPARE(shown[i].top(), shown[0].top());
            // QRect::right() is left plus width minus 1, so menus that touch have a gap of 1: one
            // from 0 with width 40 ends at 39, and the next starts at 40.
            QCOMPARE(shown[i].left() - shown[i - 1].right(), shown[1].left() - shown[0].right());
        }
        // Equal gaps could still all be wide, so the first is also limited. Indexes 0 and 1 exist
        // because the check above found seven menus.
        QVERIFY(shown[1].left() - shown[0].right() <= 12);
    }

    // Whatever is shown, the bar lists it in the one fixed order of the table.
    void menuBarOrder()
    {
        frmNotePad *w = f->window(1);
        // Starts from the shown menus and adds the rest one by one. Each must be put in at its
        // place between those already there, not appended.
        for (const Top &t : windowTable())
            w->menus().topAction(t.name)->setVisible(true);
        QCOMPARE(barNames(bar(), false), names(windowTable(), false));
        // Every other one hidden again: the rest keep their order.
        QStringList expected;
        const QList<Top> table = windowTable();
        for (int i = 0; i < table.size(); ++i) {
            // Even rows stay and odd rows go, so the list begins with mnuFile, mnuEdit and
            // mnuSearch, from rows 0, 2 and 4.
            w->menus().topAction(table[i].name)->setVisible(i % 2 == 0);
            if (i % 2 == 0)
                expected << table[i].name;
        }
        QCOMPARE(barNames(bar(), false), expected);
        // Puts the shared window back to its start-up state for the tests that follow, and the
        // next check confirms it.
        for (const Top &t : table)
            w->menus().topAction(t.name)->setVisible(t.visible);
        QCOMPARE(barNames(bar(), false), names(table, true));
    }

    // Each window builds its own five sets: a second window has menus of its own, alike.
    void everyWindowCarriesAllSets()
    {
        // Goes through the menu command itself, after which the new window must be the active one.
        f->trigger("mnuFNew");
        frmNotePad *second = f->active();
        QVERIFY(second && second != f->window(1));
        const QList<Top> table = windowTable();
        for (const Top &t : table) {
            QMenu *mine = second->findChild<QMenu *>(t.name, Qt::FindDirectChildrenOnly);
            QMenu *theirs = f->window(1)->findChild<QMenu *>(t.name, Qt::FindDirectChildrenOnly);
            // Different pointers prove that the windows do not share menu objects; the next loop
            // proves that the contents agree.
            QVERIFY2(mine && theirs && mine != theirs, qPrintable(t.name));
        }
        for (const Top &t : table) {
            compareTop(second, t);
            // Stops at the first menu that differs, since a failure inside compareTop does not end
            // this loop.
            if (QTest::currentTestFailed())
                return;
        }
        // Both windows have a mnuFile, so only comparing the action itself shows that the bar has
        // switched to the second window.
        QVERIFY(bar()->actions().value(0) == second->menus().topAction("mnuFile"));
        // Slot 2 belongs to the second window. The flag is cleared before the close, and
        // frameMenus keeps the same order for slot 1.
        DocumentStates[2].Modified = VbFalse;
        second->close();
        FrameFixture::settle();
    }

    // Accented captions hold the right characters, spelled here by code point so that a
    // wrong source encoding cannot make both sides agree.
    void accentedCaptions_data()
    {
        // The rows are samples from the French, Spanish and German sets, not every accented
        // caption. English and Italian have none, because their captions in the table use no
        // accented letters.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::newRow("mnuFenetre") << "mnuFenetre" << QString("Fen") + QChar(0xEA) + "&tre";
        QTest::newRow("mnuTout") << "mnuTout" << QString("&Tout S") + QChar(0xE9) + "lectionner";
        QTest::newRow("mnuMosaique") << "mnuMosaique" << QString("&Mosa") + QChar(0xEF) + "que";
        QTest::newRow("mnuLanguesItem1") << "mnuLanguesItem1" << QString("Fran") + QChar(0xE7) + "ais";
        QTest::newRow("mnuSPEdition") << "mnuSPEdition" << QString("&Edici") + QChar(0xF3) + "n";
        QTest::newRow("mnuSPIdiomaItem2") << "mnuSPIdiomaItem2" << QString("&Espa") + QChar(0xF1) + "ol";
        // The accented letter comes first here, so the QChar leads and the QString follows.
        QTest::newRow("mnuGDOffnen") << "mnuGDOffnen" << QChar(0xD6) + QString("&ffnen");
        QTest::newRow("mnuGDSchle") << "mnuGDSchle" << QString("Schlie") + QChar(0xDF) + "en";
        QTest::newRow("mnuGFUberlappend") << "mnuGFUberlappend" << QString("&") + QChar(0xDC) + "berlappend";
        QTest::newRow("mnuGVL38") << "mnuGVL38" << QString("&Info ") + QChar(0xFC) + "ber Quillane";
    }

    void accentedCaptions()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        // This search goes through all levels, because names such as mnuLanguesItem1 lie below a
        // top-level menu. It asks for a plain QObject since a name may belong to a menu or an
        // action.
        QObject *item = f->window(1)->findChild<QObject *>(name);
        QVERIFY(item);
        // A menu and its action share one name, so either may be found. A menu keeps its caption
        // as the title, an action as the text.
        if (auto *menu = qobject_cast<QMenu *>(item))
            QCOMPARE(menu->title(), caption);
        else
            QCOMPARE(qobject_cast<QAction *>(item)->text(), caption);
    }

    void require_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("found");
        QTest::newRow("item") << "--require" << "mnuOpen" << true;
        QTest::newRow("top-level menu") << "--require" << "mnuEView" << true;
        QTest::newRow("submenu") << "--require" << "mnuELanguage" << true;
        QTest::newRow("array item") << "--require" << "mnuRecentFile2" << true;
        QTest::newRow("unknown") << "--require" << "mnuNoSuchItem" << false;
        QTest::newRow("case differs") << "--require" << "mnuopen" << false;
        QTest::newRow("grown array") << "--grow" << "mnuRecentFile" << true;
        QTest::newRow("grown item, no array") << "--grow" << "mnuOpen" << false;
    }

    // A name the frame's menus hold gives its action (or grows its array); any other ends
    // the program, with a message that names what was asked for, in every build.
    void require()
    {
        QFETCH(QString, call);
        QFETCH(QString, name);
        QFETCH(bool, found);
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {call, name});
        QVERIFY(child.waitForFinished(30000));
        const QString err = QString::fromLocal8Bit(child.readAllStandardError());
        if (found) {
            QCOMPARE(child.exitStatus(), QProcess::NormalExit);
            QCOMPARE(child.exitCode(), 0);
        } else {
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
            QVERIFY2(err.contains(QLatin1Char('"') + name + QLatin1Char('"')), qPrintable(err));
        }
    }

    void frameMenus_data()
    {
        QTest::addColumn<int>("row");
        const QList<Top> table = frameTable();
        for (int i = 0; i < table.size(); ++i)
            QTest::newRow(qPrintable(table[i].name)) << i;
    }

    // With no child open the frame's own menus are in the bar.
    void frameMenus()
    {
        QFETCH(int, row);
        // Runs for each row, but only the first has something to destroy; resetting an empty
        // pointer does nothing.
        f.reset(); // one frame at a time
        // A local fixture, so each row gets a fresh frame and it is destroyed even when a check
        // returns early.
        FrameFixture g;
        DocumentStates[1].Modified = VbFalse;
        g.window(1)->close();
        FrameFixture::settle();
        // Confirms that no document window is left, the condition under which the frame shows its
        // own menus.
        QVERIFY(!g.active());
        QMenuBar *frameBar = g.frame->menuBar();
        // Every menu in the frame table is visible, so the unfiltered lists must agree, and any
        // window menu left in the bar would show up as an extra name.
        QCOMPARE(barNames(frameBar, false), names(frameTable(), false));
        compareTop(g.frame.get(), frameTable()[row]);
        // The name mnuFile would also fit a window's menu. Comparing the action proves that this
        // one comes from the frame's own set.
        QVERIFY(frameBar->actions().value(0) == g.frame->menus().topAction("mnuFile"));
    }
};

int main(int argc, char **argv)
{
    // The child of require(): the frame's menu set asked for one name, or to grow one array.
    if (argc == 3 && (qstrcmp(argv[1], "--require") == 0 || qstrcmp(argv[1], "--grow") == 0)) {
        QApplication app(argc, argv);
        QWidget owner;
        i18n::MenuSet menus(i18n::frameMenus(), &owner, [](const i18n::CommandItem &) {});
        const QString name = QString::fromLocal8Bit(argv[2]);
        if (qstrcmp(argv[1], "--grow") == 0)
            return menus.addArrayItem(name, 9) ? 0 : 1;
        return menus.require(name) ? 0 : 1;
    }
    QApplication app(argc, argv);
    tst_menus test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
// clang-format on
#include "tst_menus.moc"
