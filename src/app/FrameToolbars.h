#pragma once

// The buttons of the frame's two toolbars, as data: what each shows and the command it runs.
// An IndexedToolBar numbers its buttons from 1 in the order they are added, separators
// included; the ids below are those numbers, and each row names the id it must sit at.

#include "i18n/MenuTable.h"
#include "platform/IndexedToolBar.h"

#include <cstddef>

namespace frametoolbars {

// One button: its id (0 for a separator), its look and the command it runs. Whether it
// needs an open document is the command's own flag (i18n::needsDocument).
struct ButtonDef {
    int id;
    platform::IndexedToolBar::Style style;
    const char *toolTip;
    const char *icon;
    i18n::Command command;
};

constexpr ButtonDef Separator{0, platform::IndexedToolBar::Separator, nullptr, nullptr, i18n::Command::None};

// The editing toolbar (Toolbar1).
namespace EditingButton {
enum Id : int {
    OpenBrowser = 2,
    NewDocument = 3,
    Open = 4,
    Save = 5,
    Find = 7,
    Print = 9,
    Cut = 11,
    Copy = 12,
    Paste = 13,
    Bold = 15,
    Italic = 16,
    Underline = 17,
    Bullet = 19,
    AlignLeft = 21,
    AlignCenter = 22,
    AlignRight = 23,
    Colors = 25,
};
} // namespace EditingButton

inline constexpr ButtonDef EditingButtons[] = {
    Separator,
    {EditingButton::OpenBrowser, platform::IndexedToolBar::Normal, "Open Browser", "internet-web-browser",
        i18n::Command::NewBrowser},
    {EditingButton::NewDocument, platform::IndexedToolBar::Normal, "New Document", "document-new",
        i18n::Command::NewDocument},
    {EditingButton::Open, platform::IndexedToolBar::Normal, "Open", "document-open", i18n::Command::Open},
    {EditingButton::Save, platform::IndexedToolBar::Normal, "Save", "document-save", i18n::Command::ToolbarSave},
    Separator,
    {EditingButton::Find, platform::IndexedToolBar::Normal, "Find", "edit-find", i18n::Command::ToolbarFind},
    Separator,
    {EditingButton::Print, platform::IndexedToolBar::Normal, "Print", "document-print", i18n::Command::Print},
    Separator,
    {EditingButton::Cut, platform::IndexedToolBar::Normal, "Cut", "edit-cut", i18n::Command::Cut},
    {EditingButton::Copy, platform::IndexedToolBar::Normal, "Copy", "edit-copy", i18n::Command::Copy},
    {EditingButton::Paste, platform::IndexedToolBar::Normal, "Paste", "edit-paste", i18n::Command::Paste},
    Separator,
    {EditingButton::Bold, platform::IndexedToolBar::Check, "Bold", "format-text-bold", i18n::Command::Bold},
    {EditingButton::Italic, platform::IndexedToolBar::Check, "Italic", "format-text-italic", i18n::Command::Italic},
    {EditingButton::Underline, platform::IndexedToolBar::Check, "Underline", "format-text-underline",
        i18n::Command::Underline},
    Separator,
    {EditingButton::Bullet, platform::IndexedToolBar::Check, "Bullet", "format-list-unordered", i18n::Command::Bullet},
    Separator,
    {EditingButton::AlignLeft, platform::IndexedToolBar::ButtonGroup, "Left", "format-justify-left",
        i18n::Command::AlignLeft},
    {EditingButton::AlignCenter, platform::IndexedToolBar::ButtonGroup, "Center", "format-justify-center",
        i18n::Command::AlignCenter},
    {EditingButton::AlignRight, platform::IndexedToolBar::ButtonGroup, "Right", "format-justify-right",
        i18n::Command::AlignRight},
    Separator,
    {EditingButton::Colors, platform::IndexedToolBar::Normal, "Colors", "format-text-color",
        i18n::Command::ToolbarColors},
};

// The browser toolbar (Toolbar2). Its buttons address the active window's viewer.
namespace BrowserButton {
enum Id : int {
    NewBrowser = 2,
    Open = 3,
    Back = 5,
    Forward = 6,
    Home = 8,
    Refresh = 9,
    Stop = 11,
    Search = 13,
};
} // namespace BrowserButton

inline constexpr ButtonDef BrowserButtons[] = {
    Separator,
    {BrowserButton::NewBrowser, platform::IndexedToolBar::Normal, "New Browser", "window-new",
        i18n::Command::NewBrowser},
    {BrowserButton::Open, platform::IndexedToolBar::Normal, "Open", "document-open", i18n::Command::BrowserOpen},
    Separator,
    {BrowserButton::Back, platform::IndexedToolBar::Normal, "Back", "go-previous", i18n::Command::Back},
    {BrowserButton::Forward, platform::IndexedToolBar::Normal, "Forward", "go-next", i18n::Command::Forward},
    Separator,
    {BrowserButton::Home, platform::IndexedToolBar::Normal, "Home", "go-home", i18n::Command::StartPage},
    {BrowserButton::Refresh, platform::IndexedToolBar::Normal, "Refresh", "view-refresh", i18n::Command::Refresh},
    Separator,
    {BrowserButton::Stop, platform::IndexedToolBar::Normal, "Stop", "process-stop", i18n::Command::Stop},
    Separator,
    {BrowserButton::Search, platform::IndexedToolBar::Normal, "Search", "edit-find", i18n::Command::SearchPage},
};

// Every button sits at the index its id names.
template<std::size_t N> constexpr bool idsMatchPlaces(const ButtonDef (&rows)[N])
{
    for (std::size_t i = 0; i < N; ++i)
        if (rows[i].id != 0 && rows[i].id != int(i + 1))
            return false;
    return true;
}
static_assert(idsMatchPlaces(EditingButtons), "an editing toolbar button is not at its id");
static_assert(idsMatchPlaces(BrowserButtons), "a browser toolbar button is not at its id");

// The row of button `index` (1-based), or nullptr.
template<std::size_t N> constexpr const ButtonDef *buttonAt(const ButtonDef (&rows)[N], int index)
{
    return index >= 1 && index <= int(N) ? &rows[index - 1] : nullptr;
}

} // namespace frametoolbars
