#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// The menu sets of the document window (five languages) and of the frame, as data. The code
// that builds menus reads only this table.
namespace i18n {

enum Language : qint16 { English = 0, French = 1, Spanish = 2, German = 3, Italian = 4 };
constexpr int LanguageCount = 5;

// The command an item runs; items of the five languages that do the same thing share one.
enum class Command {
    None,
    NewDocument,
    NewBrowser,
    Open,
    Close,
    Save,
    SaveAs,
    PrinterSetup,
    Print,
    SendMail,
    Exit,
    RecentFile,
    Cut,
    Copy,
    Paste,
    Delete,
    SelectAll,
    TimeDate,
    ViewToolbar,
    ViewStatusBar,
    ViewFormatBar,
    Stop,
    Refresh,
    StartPage,
    SearchPage,
    Source,
    Preferences,
    Find,
    FindNext,
    SwitchLanguage,
    OptionsToolbar,
    Font,
    Colors,
    Cascade,
    Tile,
    ArrangeIcons,
    About,
    BrowserOpen,
    AddBookmark,
    Bookmark,
    VisitedUrl,
    // Buttons of the frame's toolbars that no menu item shares.
    ToolbarSave,
    ToolbarFind,
    Bold,
    Italic,
    Underline,
    Bullet,
    AlignLeft,
    AlignCenter,
    AlignRight,
    ToolbarColors,
    Back,
    Forward,
};

// What a menu item or a toolbar button hands the dispatcher when it is used.
struct CommandItem {
    Command command = Command::None;
    qint16 language = 0;  // the menu set the item belongs to (toolbar buttons: 0)
    int index = -1;       // the item's array index, or the button's index
    QString name;         // the item's object name
    QVariant data;        // run-time data: a recent file's name, an address
    bool checked = false; // a checkable item's or button's state after the click
};

// The command acts on a document window: with none open it does nothing, whichever menu,
// button or key ran it, and its toolbar button is enabled only while one is open.
bool needsDocument(Command command);

// Which of a set's top-level menus a menu is.
enum class Role { File, Edit, View, Search, Options, Window, Help, BrowserFile, Bookmark };

enum ItemFlag : unsigned {
    Hidden = 1u << 0,
    Disabled = 1u << 1,
    Checkable = 1u << 2, // carries a check mark, set at design time
    Separator = 1u << 3,
    Submenu = 1u << 4,    // opens the items of depth 1 that follow it
    WindowList = 1u << 5, // the menu lists the open child windows after its items
};

struct MenuItemDef {
    int depth;            // 0: item of the top-level menu; 1: item of the submenu above
    const char *name;     // objectName; array items get their index appended
    const char *caption;  // UTF-8; "-" for separators
    const char *shortcut; // portable QKeySequence text, or nullptr
    Command command;
    int index; // index in a control array, or -1
    unsigned flags;
};

struct TopMenuDef {
    const char *name;
    const char *caption;
    Role role;
    qint16 language;
    unsigned flags; // Hidden for menus not shown at design time
    QList<MenuItemDef> items;
};

// The document window's top-level menus in the fixed order of its menu bar: the English set
// (with its browser menus), then the French, Spanish, German and Italian sets.
const QList<TopMenuDef> &documentMenus();

// The frame's own menus, shown while no child window is open.
const QList<TopMenuDef> &frameMenus();

// Object name of an item: arrays carry their index.
QString itemObjectName(const MenuItemDef &item);

// A key of a document window for an editing-toolbar function that no menu item of the
// window's set reaches.
struct ToolbarKeyDef {
    Command command;
    const char *name;     // objectName of the key's action
    const char *shortcut; // portable QKeySequence text
};

// The keys a set of the document window gives (the language's own set): each function of
// the editing toolbar that no item of the set reaches gets its key, unless an item of the
// set already binds that key. `leftOut` receives those dropped for such a clash.
QList<ToolbarKeyDef> toolbarKeys(qint16 language, QList<ToolbarKeyDef> *leftOut = nullptr);

} // namespace i18n
