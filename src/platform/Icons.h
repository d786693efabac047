#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

// Pictures of the program: freedesktop theme icons with our own theme "quillane" behind them,
// the language flags, the application icon and the pointing finger.
namespace platform {

// Name of our own icon theme, compiled into the program under ":/icons/quillane".
inline constexpr char16_t IconThemeName[] = u"quillane";

// Makes our theme known to QIcon: adds ":/icons" to the theme and fallback search paths,
// sets it as the fallback theme, and as the theme itself when the desktop names none.
// Safe to call more than once; call it after the application object exists.
void installIconTheme();

// Makes the application's style give the pictures its menu bar, toolbars and document windows
// ask for at their creation (the toolbar extension arrow, the maximise button) from Qt's own
// PNG files read as PNG. Qt would otherwise load every image-format plugin to find out what
// the files hold. Only under the Fusion style with no desktop icon theme (our theme in its
// place), where those are the pictures Qt gives; the same pictures either way. Call it
// before the first window is made; safe to call more than once.
void installStandardIcons();

// QIcon::fromTheme(name) from the desktop theme; where that theme lacks the name (or there is
// no theme at all), our own picture of that name. Null only for names we do not draw either.
QIcon themeIcon(const QString &name);

// Our own picture of a theme name, whatever the desktop theme has. Null for unknown names.
QIcon ownThemeIcon(const QString &name);

// Every theme name our own theme draws (the toolbar pictures of the editing and browser bars).
QStringList ownThemeIconNames();

// Flag of a user-interface language: 0 English, 1 French, 2 Spanish, 3 German, 4 Italian.
// Null for any other number.
QIcon languagePicture(int language);

// The application's own icon (a quill on a page).
QIcon applicationIcon();

// The pointing finger shown by browser windows, from ":/finger.ICO".
QIcon fingerIcon();

// Resource path of the finger icon file.
inline constexpr char16_t FingerIconPath[] = u":/finger.ICO";

} // namespace platform
