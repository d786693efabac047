#include "i18n/MenuTable.h"

#include <QKeySequence>

// The menu tables are laid out by hand, a row an item, as in the menus themselves.
// clang-format off

namespace i18n {

namespace {

using C = Command;
// Marks a row outside any array. It has to be negative because 0 is a real array index:
// itemObjectName() and MenuSet treat every index from 0 up as an array item.
constexpr int NoIndex = -1;

// Makes an ordinary row at depth 0, which also ends a submenu begun earlier in the same menu.
// Without a shortcut the pointer stays null and MenuSet sets no key.
MenuItemDef item(const char *name, const char *caption, C command, const char *shortcut = nullptr,
                 unsigned flags = 0)
{
    return MenuItemDef{0, name, caption, shortcut, command, NoIndex, flags};
}

// The "-" caption is never displayed, since MenuSet gives separators an empty text. Command None
// leaves the line unconnected, and extra flags such as Hidden are added to Separator rather than
// replacing it.
MenuItemDef sep(const char *name, unsigned flags = 0)
{
    return MenuItemDef{0, name, "-", nullptr, C::None, NoIndex, flags | Separator};
}

// Makes one element of a menu array. Elements share a name and differ by index, and MenuSet notes
// the command so that items added at run time can run it too.
MenuItemDef arrayItem(const char *name, int index, const char *caption, C command, unsigned flags = 0)
{
    // Only a caption of exactly "-" makes a separator; "-x" would stay a normal item. The command
    // is kept either way, so an array whose sole row is a line, like mnuFileArray, still knows
    // what its later items should run.
    if (caption[0] == '-' && caption[1] == '\0')
        flags |= Separator;
    return MenuItemDef{0, name, caption, nullptr, command, index, flags};
}

// Opens a submenu and runs nothing itself. The depth-1 rows that follow fill it, so no depth-0 row
// may come between them.
MenuItemDef submenu(const char *name, const char *caption)
{
    return MenuItemDef{0, name, caption, nullptr, C::None, NoIndex, Submenu};
}

// The five items of a language submenu, indexed by language; the set's own is disabled.
QList<MenuItemDef> languageItems(const char *name, qint16 own, const char *const (&captions)[LanguageCount])
{
    QList<MenuItemDef> out;
    // The index is the language an item switches to, so the French row of the English set is
    // mnuLanguagesItem1. Disabling the set's own row keeps that language from being picked again:
    // SwitchMenuLanguage with equal source and target would leave no set showing.
    for (int i = 0; i < LanguageCount; ++i)
        out << MenuItemDef{1, name, captions[i], nullptr, C::SwitchLanguage, i, i == own ? unsigned(Disabled) : 0u};
    return out;
}

// The hidden recent-file array: item 0 a separator, then four placeholders.
QList<MenuItemDef> recentItems(const char *name, C command, const char *const (&captions)[4])
{
    QList<MenuItemDef> out;
    // Index 0 is the dividing line, which leaves 1 to 4 for the files: "mnuRecentFile" gives
    // mnuRecentFile0 to mnuRecentFile4. All five start hidden, so the menu ends at Exit until they
    // are made visible.
    out << arrayItem(name, 0, "-", command, Hidden);
    for (int i = 0; i < 4; ++i)
        out << arrayItem(name, i + 1, captions[i], command, Hidden);
    return out;
}

// Placeholder captions shared by the English File menus of both lists.
const char *const RecentCaptions[4] = {"RecentFile1", "RecentFile2", "RecentFile3", "RecentFile4"};

// Builds all five language sets into one list. English starts visible apart from its two browser
// menus, and the other four sets start hidden. MenuSet keeps the order in which menus are appended
// here, and showIn() fills the bar in that order, so moving a block moves its menus in the bar.
QList<TopMenuDef> buildDocumentMenus()
{
    QList<TopMenuDef> menus;

    // English set, with the two menus of the browser arrangement in their fixed places.
    {
        QList<MenuItemDef> file{
            item("mnuFNew", "&New", C::NewDocument, "Ctrl+N"),
            item("mnuBrowser", "New browser", C::NewBrowser),
            item("mnuFOpen", "&Open...", C::Open, "Ctrl+O"),
            item("mnuFClose", "&Close", C::Close),
            item("mnuFSave", "&Save", C::Save, "Ctrl+S"),
            item("mnuFSaveAs", "Save &As...", C::SaveAs),
            sep("mnuFSep0"),
            item("mnuFPrintsetup", "Printer setup...", C::PrinterSetup),
            item("mnuFPrint", "&Print...", C::Print, "Ctrl+P"),
            sep("mnuSep3"),
            item("mnuFSend", "S&end Mail...", C::SendMail),
            sep("mnuFSep"),
            item("mnuFExit", "E&xit", C::Exit, "Ctrl+E"),
        };
        // Appended after Exit, so the array's own line separates the files from Exit once both are
        // shown.
        file << recentItems("mnuRecentFile", C::RecentFile, RecentCaptions);
        menus << TopMenuDef{"mnuFile", "&File", Role::File, English, 0, file};
    }
    // Has a role of its own although its caption is also "&File". With Role::File, menuFor() could
    // confuse it with mnuFile, and a language switch would show or hide the wrong one. The B
    // prefix keeps its item names apart from the other File menu's.
    menus << TopMenuDef{"BmnuFileBrowser", "&File", Role::BrowserFile, English, Hidden, {
        item("BmnuNewBrowser", "&New browser", C::NewBrowser),
        item("BmnuNewDocument", "New &document", C::NewDocument),
        item("BmnuOpen", "&Open", C::BrowserOpen),
        item("BmnuClose", "&Close", C::Close),
        sep("BmnuSep"),
        item("BmnuExit", "&Exit", C::Exit),
    }};
    menus << TopMenuDef{"mnuEdit", "&Edit", Role::Edit, English, 0, {
        item("mnuECut", "Cu&t", C::Cut, "Ctrl+X"),
        item("mnuECopy", "&Copy", C::Copy, "Ctrl+C"),
        item("mnuEPaste", "&Paste", C::Paste, "Ctrl+V"),
        item("mnuEDelete", "De&lete", C::Delete, "Del"),
        sep("mnuESep1"),
        item("mnuESelectAll", "Select &All", C::SelectAll, "Ctrl+A"),
        item("mnuETime", "Time/&Date", C::TimeDate),
    }};
    // The only View menu in this list. The three bar items start checked, while the five that act
    // on a page, from Stop to Source, start disabled and need enabling by whoever shows a page.
    menus << TopMenuDef{"mnuEView", "&View", Role::View, English, 0, {
        item("mnuVToolbar", "&Toolbar", C::ViewToolbar, nullptr, Checkable),
        item("mnuVStatus", "&Status Bar", C::ViewStatusBar, nullptr, Checkable),
        item("mnuVFormat", "&Format Bar", C::ViewFormatBar, nullptr, Checkable),
        sep("mnuVSep"),
        item("mnuVStop", "Sto&p", C::Stop, nullptr, Disabled),
        item("mnuVRefresh", "&Refresh", C::Refresh, "F5", Disabled),
        sep("mnuVSep9"),
        item("mnuVStartPage", "Start &Page", C::StartPage, nullptr, Disabled),
        item("mnuVSearchPage", "Sear&ch Page", C::SearchPage, nullptr, Disabled),
        sep("mnuVSep2"),
        item("mnuVSource", "S&ource", C::Source, nullptr, Disabled),
        sep("mnuVSep3"),
        item("mnuVPreferences", "&Preferences...", C::Preferences),
    }};
    menus << TopMenuDef{"mnuSearch", "&Search", Role::Search, English, 0, {
        item("mnuSFind", "&Find", C::Find),
        item("mnuSFindNext", "Find &Next", C::FindNext, "F3"),
    }};
    {
        // The submenu row comes first, its five language rows next, and Font, back at depth 0,
        // ends the submenu so that Font and Colors land in Options itself.
        QList<MenuItemDef> options{submenu("mnuLanguages", "&Languages")};
        // Captions stand in language order, English first. languageItems() takes an array of
        // exactly LanguageCount entries, so a missing or extra caption does not compile.
        const char *const langs[] = {"&English", "&French", "&Spanish", "&German", "&Italian"};
        options << languageItems("mnuLanguagesItem", English, langs);
        options << item("mnuFont", "&Font...", C::Font) << item("mnuColors", "&Colors...", C::Colors);
        menus << TopMenuDef{"mnuOptions", "&Options", Role::Options, English, 0, options};
    }
    // Holds two arrays that grow at run time, each with a single row here to fix its place and
    // command. Bookmarks grow between the first separator and mnuFileArray0; visited addresses
    // grow at the end of the menu. The order of these two rows therefore decides where new items
    // appear.
    menus << TopMenuDef{"mnuBookmark", "&Bookmark", Role::Bookmark, English, Hidden, {
        item("mnuBAdd", "&Add to bookmark...", C::AddBookmark),
        sep("mnuSepbook"),
        arrayItem("mnuBookmarkName", 0, "BookmarkName", C::Bookmark),
        arrayItem("mnuFileArray", 0, "-", C::VisitedUrl, Hidden),
    }};
    // WindowList makes MenuSet emit windowListRequested each time this menu is about to open. No
    // other menu in either list carries the flag.
    menus << TopMenuDef{"mnuWindow", "&Window", Role::Window, English, WindowList, {
        item("mnuWCascade", "&Cascade", C::Cascade),
        item("mnuWTile", "&Tile", C::Tile),
        item("mnuWArrange", "&Arrange Icons", C::ArrangeIcons),
    }};
    menus << TopMenuDef{"mnuHelp", "&Help", Role::Help, English, 0, {
        item("mnuAbout", "&About Quillane", C::About),
    }};

    // French set.
    {
        QList<MenuItemDef> file{
            item("mnuNouveau", "&Nouveau", C::NewDocument),
            item("mnuOuvrir", "&Ouvrir..", C::Open),
            item("mnuFermer", "Fe&rmer", C::Close),
            item("mnuSauver", "&Sauver", C::Save),
            item("mnuSauverSous", "Sa&uver Sous..", C::SaveAs),
            sep("mnuSep0"),
            item("mnuImprimer", "&Imprimer...", C::Print),
            sep("mnuSep2"),
            item("mnuEnvoyer", "&Envoyer courrier...", C::SendMail),
            sep("mnuSep"),
            item("mnuQuitter", "&Quitter", C::Exit),
        };
        const char *const recent[4] = {"RecentFile1", "RecentFile2", "RecentFille3", "RecentFile4"};
        // French is the only set besides English with a recent-file array. Its items are
        // mnuRecent0 to mnuRecent4, so code that updates the list has to address both array names.
        file << recentItems("mnuRecent", C::RecentFile, recent);
        QList<MenuItemDef> options{submenu("mnuLangues", "&Langues")};
        // MenuSet decodes captions with QString::fromUtf8, so accented literals like this one must
        // be compiled as UTF-8 or they show garbled.
        const char *const langs[] = {"&Anglais", "Français", "&Espagnol", "Allemand", "&Italien"};
        options << languageItems("mnuLanguesItem", French, langs);
        // The translated sets have no View menu, so their toolbar item sits in Options. It runs
        // OptionsToolbar instead of ViewToolbar and is not checkable, so it shows no check mark.
        options << item("mnuBarre", "&Barre d'outils", C::OptionsToolbar)
                << item("mnuPolice", "&Polices...", C::Font) << item("mnuCouleurs", "&Couleurs...", C::Colors);
        // Hidden applies to the menu's own action, which is what showIn() tests, so the whole menu
        // stays out of the bar until SwitchMenuLanguage shows its set.
        menus << TopMenuDef{"mnuFichier", "&Fichier", Role::File, French, Hidden, file};
        // French is the only translated set with shortcuts, and they differ from the English ones:
        // Cut is Ctrl+U here and Ctrl+X there.
        menus << TopMenuDef{"mnuEditer", "&Editer", Role::Edit, French, Hidden, {
            item("mnuCouper", "&Couper", C::Cut, "Ctrl+U"),
            item("mnuCopier", "Co&pier", C::Copy, "Ctrl+I"),
            item("mnuColler", "Co&ller", C::Paste, "Ctrl+L"),
            item("mnEffacer", "&Effacer", C::Delete, "Alt+Backspace"),
            sep("mnuSep1"),
            item("mnuTout", "&Tout Sélectionner", C::SelectAll, "Shift+F1"),
            item("mnuHeure", "Heure/Date", C::TimeDate),
        }};
        menus << TopMenuDef{"mnuChercher", "&Chercher", Role::Search, French, Hidden, {
            item("mnuTrouver", "&Trouver", C::Find),
            item("mnuPlus", "Trouver &Plus", C::FindNext),
        }};
        // Options is prepared above because its submenu rows come from a helper, but it is
        // appended here to stand between Search and Window as in the other sets.
        menus << TopMenuDef{"mnuOptionnel", "&Options", Role::Options, French, Hidden, options};
        menus << TopMenuDef{"mnuFenetre", "Fenê&tre", Role::Window, French, Hidden, {
            item("mnuCascade", "&Cascade", C::Cascade),
            item("mnuMosaique", "&Mosaïque", C::Tile),
            item("mnuArranger", "&Arranger icônes", C::ArrangeIcons),
        }};
        menus << TopMenuDef{"mnuInfo", "&?", Role::Help, French, Hidden, {
            item("mnuApropos", "&A propos de Quillane", C::About),
        }};
    }

    // Spanish set.
    {
        QList<MenuItemDef> options{submenu("mnuSPIdioma", "&Idioma")};
        const char *const langs[] = {"&Ingles", "&Frances", "&Español", "&Alemán", "I&taliano"};
        // Passing Spanish disables row 2, mnuSPIdiomaItem2, and leaves the other four languages
        // open to choice.
        options << languageItems("mnuSPIdiomaItem", Spanish, langs);
        options << item("mnuSPOBarra", "&Barra de herramientas", C::OptionsToolbar)
                << item("mnuSPOFuentes", "&Fuentes...", C::Font) << item("mnuSOColores", "&Colores...", C::Colors);
        // This set has no recent-file rows, so its File menu ends at Exit, as do the German and
        // Italian ones.
        menus << TopMenuDef{"mnuSPArchivo", "&Archivo", Role::File, Spanish, Hidden, {
            item("mnuSPANuevo", "&Nuevo", C::NewDocument),
            item("mnuSPAAbrir", "&Abrir..", C::Open),
            item("mnuSPACerrar", "&Cerrar", C::Close),
            item("mnuSPAGuardar", "&Guardar", C::Save),
            item("mnuSPAGuacomo", "G&uardar como..", C::SaveAs),
            sep("mnuSPsep0"),
            item("mnuSPAPrintar", "&Imprimir...", C::Print),
            sep("mnuSSep2"),
            item("mnuSAEnviar", "&Enviar correo...", C::SendMail),
            sep("mnuSPsep"),
            item("mnuSPASalir", "&Salir", C::Exit),
        }};
        menus << TopMenuDef{"mnuSPEdition", "&Edición", Role::Edit, Spanish, Hidden, {
            item("mnuSPECortar", "&Cortar", C::Cut),
            item("mnuSPECopiar", "Co&piar", C::Copy),
            item("mnuSPEPegar", "&Pegar", C::Paste),
            item("mnuSPEEliminar", "&Eliminar", C::Delete),
            sep("mnuSPEsep1"),
            item("mnuSPESelec", "&Seleccionar todo", C::SelectAll),
            item("mnuSPEHora", "Hora/Fecha", C::TimeDate),
        }};
        // The 2 in mnuSPBBuscar2 is part of a plain name and not an array index. An array called
        // mnuSPBBuscar would clash with it as soon as it reached item 2.
        menus << TopMenuDef{"mnuSPBuscar", "&Buscar", Role::Search, Spanish, Hidden, {
            item("mnuSPBBuscar2", "&Buscar", C::Find),
            item("mnuSPBSiguiente", "Buscar &siguiente", C::FindNext),
        }};
        menus << TopMenuDef{"mnuSPOpciones", "&Opciones", Role::Options, Spanish, Hidden, options};
        // Tile comes before Cascade here, unlike in the English menu. Rows may be ordered freely
        // within a menu, because items are found by name and run by command, not by position.
        menus << TopMenuDef{"mnuSPVentana", "&Ventana", Role::Window, Spanish, Hidden, {
            item("mnuSPVMosaico", "&Mosaico", C::Tile),
            item("mnuSPVCascada", "&Cascada", C::Cascade),
            item("mnuSPVOrgan", "&Organizar iconos", C::ArrangeIcons),
        }};
        menus << TopMenuDef{"mnuSAyuda", "&Ay&uda", Role::Help, Spanish, Hidden, {
            item("mnuSInfo", "&Acerca de Quillane", C::About),
        }};
    }

    // German set.
    {
        QList<MenuItemDef> options{submenu("mnuGOSprache", "&Sprache")};
        const char *const langs[] = {"&Englisch", "&Französisch", "&Spanisch", "&Deutsch", "&Italianisch"};
        // German is language 3, so mnuGOSpracheItem3 is the disabled row.
        options << languageItems("mnuGOSpracheItem", German, langs);
        options << item("mnuGOSymbolleiste", "S&ymbolleiste", C::OptionsToolbar)
                << item("mnuGOSchriftart", "S&chriftart...", C::Font) << item("mnuGFarben", "&Farben...", C::Colors);
        menus << TopMenuDef{"mnuGDatei", "&Datei", Role::File, German, Hidden, {
            item("mnuGDNeu", "&Neu", C::NewDocument),
            item("mnuGDOffnen", "Ö&ffnen", C::Open),
            item("mnuGDSchle", "Schließen", C::Close),
            item("mnuGDSpeichern", "S&peichern", C::Save),
            item("mnuGDSpeichernUnter", "Speichern &unter", C::SaveAs),
            sep("mnuGsep0"),
            item("mnuGDPrintein", "&Drucken...", C::Print),
            sep("mnuGSep3"),
            item("mnuGDEmail", "&E-Mail senden...", C::SendMail),
            sep("mnuGsep1"),
            item("mnuGDBeenden", "&Beenden", C::Exit),
        }};
        menus << TopMenuDef{"mnuGBearbeiten", "&Bearbeiten", Role::Edit, German, Hidden, {
            item("mnuGBAussch", "&Ausschneiden", C::Cut),
            item("mnuGBKopieren", "&Kopieren", C::Copy),
            item("mnuGBEinfugen", "&Einfügen", C::Paste),
            item("mnuGBLoschen", "&Löschen", C::Delete),
            sep("mnuGSep2"),
            item("mnuGBMarkieren", "Alles &markieren", C::SelectAll),
            item("mnuGBDatum", "&Datum/Uhrzeit", C::TimeDate),
        }};
        menus << TopMenuDef{"mnuGSuchen", "&Suchen", Role::Search, German, Hidden, {
            item("mnuGSSuchen2", "&Suchen", C::Find),
            item("mnuGSWeitersuchen", "&Weitersuchen", C::FindNext),
        }};
        menus << TopMenuDef{"mnuGOptionen", "&Optionen", Role::Options, German, Hidden, options};
        menus << TopMenuDef{"mnuGFenster", "&Fenster", Role::Window, German, Hidden, {
            item("mnuGFNeben", "&Nebeneinander", C::Tile),
            item("mnuGFUberlappend", "&Überlappend", C::Cascade),
            item("mnuGFSymbole", "&Symbole anordnen", C::ArrangeIcons),
        }};
        // Item names need no pattern across languages: mnuGVL38 runs About just as mnuAbout does,
        // because the command alone decides what happens.
        menus << TopMenuDef{"mnuGInfo", "&Info..", Role::Help, German, Hidden, {
            item("mnuGVL38", "&Info über Quillane", C::About),
        }};
    }

    // Italian set.
    {
        QList<MenuItemDef> options{submenu("mnuIOLangua", "&Lingua")};
        const char *const langs[] = {"&Inglese", "&Francese", "&Spagnolo", "&Tedesco", "Italiano"};
        // The own language is the last row here, mnuIOLanguaItem4.
        options << languageItems("mnuIOLanguaItem", Italian, langs);
        options << item("mnuIOBarra", "&Barra degli strumenti", C::OptionsToolbar)
                << item("mnuIOTipo", "&Tipo...", C::Font) << item("mnuIColori", "&Colori...", C::Colors);
        menus << TopMenuDef{"mnuIFile", "&File", Role::File, Italian, Hidden, {
            item("mnuIFNuovo", "&Nuovo", C::NewDocument),
            item("mnuIFApri", "&Apri...", C::Open),
            item("mnuIFChiudi", "&Chiudi", C::Close),
            item("mnuIFSalva", "&Salva", C::Save),
            item("mnuIFSalvaCon", "Salva con &nome...", C::SaveAs),
            sep("mnuISep"),
            item("mnuIFStanpa", "Stam&pa...", C::Print),
            sep("mnuIsep2"),
            item("mnuIFEnvia", "&Invia messaggio...", C::SendMail),
            sep("mnuIFsep2"),
            item("mnuIFEsci", "&Esci", C::Exit),
        }};
        menus << TopMenuDef{"mnuIModifica", "&Modifica", Role::Edit, Italian, Hidden, {
            item("mnuIMTaglia", "&Taglia", C::Cut),
            item("mnuIMCopia", "&Copia", C::Copy),
            item("mnuIMIncolla", "&Incolla", C::Paste),
            // Deletes like the Delete items of the other sets.
            item("mnuIMElimina", "&Elimina", C::Delete),
            sep("mnuIsep1"),
            item("mnuIMSelezionare", "&Seleziona tutto", C::SelectAll),
            item("mnuIMTempo", "Tem&po", C::TimeDate),
        }};
        // mnuICTrova2 is the find-next item, whereas mnuSPBBuscar2 and mnuGSSuchen2 are the find
        // items of their sets. Tell them apart by command, not by the digit.
        menus << TopMenuDef{"mnuICerca", "&Cerca", Role::Search, Italian, Hidden, {
            item("mnuICTrova", "&Trova...", C::Find),
            item("mnuICTrova2", "Trova &successivo", C::FindNext),
        }};
        menus << TopMenuDef{"mnuIOpzioni", "&Opzioni", Role::Options, Italian, Hidden, options};
        menus << TopMenuDef{"mnuIFinestra", "Fi&nestra", Role::Window, Italian, Hidden, {
            item("mnuIFISovra", "&Sovrapponi", C::Cascade),
            item("mnuIFIAffianca", "&Affianca", C::Tile),
            item("mnuIFIDisporre", "&Disporre icone", C::ArrangeIcons),
        }};
        menus << TopMenuDef{"mnuIGuida", "&?", Role::Help, Italian, Hidden, {
            item("mnuIInformazioni", "&Informazioni su Quillane", C::About),
        }};
    }

    return menus;
}

// Builds a shorter, English-only list without Edit, Search or Window menus. Some names, such as
// mnuFile and mnuRecentFile, also occur in the document list; that does no harm, as each MenuSet
// keeps its own name tables.
QList<TopMenuDef> buildFrameMenus()
{
    QList<TopMenuDef> menus;
    // Keys differ from the document menus: Ctrl+X is Exit here but Cut there, where Exit has
    // Ctrl+E. The last row is a hidden separator directly before the recent files' own line; if
    // both are shown, MenuSet's collapsible separators draw them as one.
    QList<MenuItemDef> file{
        item("mnuNew", "&New document", C::NewDocument, "Ctrl+N"),
        item("mnuNewBrowser", "New &Browser", C::NewBrowser),
        item("mnuOpen", "&Open...", C::Open, "Ctrl+O"),
        sep("mnuSep7"),
        item("mnuExit", "E&xit", C::Exit, "Ctrl+X"),
        sep("mnuSep1", Hidden),
    };
    file << recentItems("mnuRecentFile", C::RecentFile, RecentCaptions);
    menus << TopMenuDef{"mnuFile", "&File", Role::File, English, 0, file};
    // Runs the same three commands as the document View menu, but under other item names and in
    // another order, so check marks must be set by this list's names, for example mnuEStatusBar
    // instead of mnuVStatus.
    menus << TopMenuDef{"mnuEView", "&View", Role::View, English, 0, {
        item("mnuEToolbar", "&Toolbar", C::ViewToolbar, nullptr, Checkable),
        item("mnuEFormatBar", "&Format Bar", C::ViewFormatBar, nullptr, Checkable),
        item("mnuEStatusBar", "&Status Bar", C::ViewStatusBar, nullptr, Checkable),
    }};
    {
        QList<MenuItemDef> options{submenu("mnuELanguage", "&Language")};
        const char *const langs[] = {"&English", "&French", "&Spanish", "&German", "&Italian"};
        // The rows offer all five languages although this list holds English menus only, so
        // menuFor() returns nullptr here for any other language.
        options << languageItems("mnuELanguageItem", English, langs);
        menus << TopMenuDef{"mnuOptions", "&Options", Role::Options, English, 0, options};
    }
    menus << TopMenuDef{"mnuHelp", "&Help", Role::Help, English, 0, {
        item("mnuAbout", "About Quillane...", C::About),
    }};
    return menus;
}

} // namespace

// The list is built on the first call and lives until the program ends. MenuSet stores pointers to
// its elements, so it must stay one unchanging list and not be returned as a temporary copy.
const QList<TopMenuDef> &documentMenus()
{
    static const QList<TopMenuDef> menus = buildDocumentMenus();
    return menus;
}

bool needsDocument(Command command)
{
    switch (command) {
    case C::Close: case C::Save: case C::SaveAs: case C::ToolbarSave: case C::Print: case C::SendMail:
    case C::Cut: case C::Copy: case C::Paste: case C::Delete: case C::SelectAll: case C::TimeDate:
    case C::Font: case C::Colors:
    case C::Bold: case C::Italic: case C::Underline: case C::Bullet:
    case C::AlignLeft: case C::AlignCenter: case C::AlignRight: case C::ToolbarColors:
    case C::ToolbarFind: case C::SwitchLanguage:
    case C::Stop: case C::Refresh: case C::StartPage: case C::SearchPage: case C::Source:
    case C::Back: case C::Forward: case C::BrowserOpen: case C::AddBookmark: case C::Bookmark: case C::VisitedUrl:
        return true;
    case C::None: case C::NewDocument: case C::NewBrowser: case C::Open: case C::RecentFile: case C::Exit:
    case C::PrinterSetup: case C::ViewToolbar: case C::OptionsToolbar: case C::ViewFormatBar: case C::ViewStatusBar:
    case C::Preferences: case C::Find: case C::FindNext: case C::Cascade: case C::Tile: case C::ArrangeIcons:
    case C::About:
        return false;
    }
    return false;
}

// Kept in a static for the same reason as documentMenus(): each MenuSet built from it points into
// it.
const QList<TopMenuDef> &frameMenus()
{
    static const QList<TopMenuDef> menus = buildFrameMenus();
    return menus;
}

QList<ToolbarKeyDef> toolbarKeys(qint16 language, QList<ToolbarKeyDef> *leftOut)
{
    // The usual keys of word processors for the character and paragraph buttons, and one for
    // the browser button, which only the English set has an item for.
    static const ToolbarKeyDef keys[] = {
        {C::Bold, "keyBold", "Ctrl+B"},
        {C::Italic, "keyItalic", "Ctrl+I"},
        {C::Underline, "keyUnderline", "Ctrl+U"},
        {C::Bullet, "keyBullet", "Ctrl+Shift+L"},
        {C::AlignLeft, "keyAlignLeft", "Ctrl+L"},
        {C::AlignCenter, "keyAlignCenter", "Ctrl+E"},
        {C::AlignRight, "keyAlignRight", "Ctrl+R"},
        {C::NewBrowser, "keyNewBrowser", "Ctrl+Shift+N"},
    };
    QList<Command> reached;
    QList<QKeySequence> bound;
    for (const TopMenuDef &top : documentMenus()) {
        if (top.language != language)
            continue;
        for (const MenuItemDef &item : top.items) {
            reached << item.command;
            if (item.shortcut)
                bound << QKeySequence(QString::fromLatin1(item.shortcut), QKeySequence::PortableText);
        }
    }
    QList<ToolbarKeyDef> out;
    for (const ToolbarKeyDef &key : keys) {
        if (reached.contains(key.command))
            continue;
        const QKeySequence sequence(QString::fromLatin1(key.shortcut), QKeySequence::PortableText);
        if (bound.contains(sequence)) {
            if (leftOut)
                *leftOut << key;
            continue;
        }
        out << key;
    }
    return out;
}

// Gives the key under which MenuSet files an item: index 3 of mnuRecentFile becomes
// "mnuRecentFile3", and a row with index -1 keeps its bare name. MenuSet joins array name and
// index the same way in addArrayItem() and arrayItems(), so a different format here would make
// those lookups fail.
QString itemObjectName(const MenuItemDef &item)
{
    QString name = QString::fromUtf8(item.name);
    if (item.index >= 0)
        name += QString::number(item.index);
    return name;
}

} // namespace i18n
// clang-format on
