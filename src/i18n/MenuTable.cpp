#include "i18n/MenuTable.h"

namespace i18n {

namespace {

using C = Command;
constexpr int NoIndex = -1;

MenuItemDef item(const char *name, const char *caption, C command, const char *shortcut = nullptr,
                 unsigned flags = 0)
{
    return MenuItemDef{0, name, caption, shortcut, command, NoIndex, flags};
}

MenuItemDef sep(const char *name, unsigned flags = 0)
{
    return MenuItemDef{0, name, "-", nullptr, C::None, NoIndex, flags | Separator};
}

MenuItemDef arrayItem(const char *name, int index, const char *caption, C command, unsigned flags = 0)
{
    if (caption[0] == '-' && caption[1] == '\0')
        flags |= Separator;
    return MenuItemDef{0, name, caption, nullptr, command, index, flags};
}

MenuItemDef submenu(const char *name, const char *caption)
{
    return MenuItemDef{0, name, caption, nullptr, C::None, NoIndex, Submenu};
}

// The five items of a language submenu, indexed by language; the set's own is disabled.
QList<MenuItemDef> languageItems(const char *name, qint16 own, const char *const (&captions)[LanguageCount])
{
    QList<MenuItemDef> out;
    for (int i = 0; i < LanguageCount; ++i)
        out << MenuItemDef{1, name, captions[i], nullptr, C::SwitchLanguage, i, i == own ? unsigned(Disabled) : 0u};
    return out;
}

// The hidden recent-file array: item 0 a separator, then four placeholders.
QList<MenuItemDef> recentItems(const char *name, C command, const char *const (&captions)[4])
{
    QList<MenuItemDef> out;
    out << arrayItem(name, 0, "-", command, Hidden);
    for (int i = 0; i < 4; ++i)
        out << arrayItem(name, i + 1, captions[i], command, Hidden);
    return out;
}

const char *const RecentCaptions[4] = {"RecentFile1", "RecentFile2", "RecentFile3", "RecentFile4"};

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
        file << recentItems("mnuRecentFile", C::RecentFile, RecentCaptions);
        menus << TopMenuDef{"mnuFile", "&File", Role::File, English, 0, file};
    }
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
        QList<MenuItemDef> options{submenu("mnuLanguages", "&Languages")};
        const char *const langs[] = {"&English", "&French", "&Spanish", "&German", "&Italian"};
        options << languageItems("mnuLanguagesItem", English, langs);
        options << item("mnuFont", "&Font...", C::Font) << item("mnuColors", "&Colors...", C::Colors);
        menus << TopMenuDef{"mnuOptions", "&Options", Role::Options, English, 0, options};
    }
    menus << TopMenuDef{"mnuBookmark", "&Bookmark", Role::Bookmark, English, Hidden, {
        item("mnuBAdd", "&Add to bookmark...", C::AddBookmark),
        sep("mnuSepbook"),
        arrayItem("mnuBookmarkName", 0, "BookmarkName", C::Bookmark),
        arrayItem("mnuFileArray", 0, "-", C::VisitedUrl, Hidden),
    }};
    menus << TopMenuDef{"mnuWindow", "&Window", Role::Window, English, WindowList, {
        item("mnuWCascade", "&Cascade", C::Cascade),
        item("mnuWTile", "&Tile", C::Tile),
        item("mnuWArrange", "&Arrange Icons", C::ArrangeIcons),
    }};
    menus << TopMenuDef{"mnuHelp", "&Help", Role::Help, English, 0, {
        item("mnuAbout", "&About Quillane", C::About),
    }};

    return menus;
}

QList<TopMenuDef> buildFrameMenus()
{
    QList<TopMenuDef> menus;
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
    menus << TopMenuDef{"mnuEView", "&View", Role::View, English, 0, {
        item("mnuEToolbar", "&Toolbar", C::ViewToolbar, nullptr, Checkable),
        item("mnuEFormatBar", "&Format Bar", C::ViewFormatBar, nullptr, Checkable),
        item("mnuEStatusBar", "&Status Bar", C::ViewStatusBar, nullptr, Checkable),
    }};
    {
        QList<MenuItemDef> options{submenu("mnuELanguage", "&Language")};
        const char *const langs[] = {"&English", "&French", "&Spanish", "&German", "&Italian"};
        options << languageItems("mnuELanguageItem", English, langs);
        menus << TopMenuDef{"mnuOptions", "&Options", Role::Options, English, 0, options};
    }
    menus << TopMenuDef{"mnuHelp", "&Help", Role::Help, English, 0, {
        item("mnuAbout", "About Quillane...", C::About),
    }};
    return menus;
}

} // namespace

const QList<TopMenuDef> &documentMenus()
{
    static const QList<TopMenuDef> menus = buildDocumentMenus();
    return menus;
}

const QList<TopMenuDef> &frameMenus()
{
    static const QList<TopMenuDef> menus = buildFrameMenus();
    return menus;
}

QString itemObjectName(const MenuItemDef &item)
{
    QString name = QString::fromUtf8(item.name);
    if (item.index >= 0)
        name += QString::number(item.index);
    return name;
}

} // namespace i18n
