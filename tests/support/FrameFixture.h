#pragma once

#include "app/DocumentTable.h"
#include "app/frmMDI.h"
#include "document/frmNotePad.h"
#include "ScriptedAnswerer.h"

#include <QAction>
#include <QMdiArea>
#include <QTest>

#include <memory>

// Starts the frame as the program does and gives access to its windows.
struct FrameFixture {
    // Any question nobody scripted fails the test instead of waiting on a real dialog.
    ScriptedAnswerer unexpectedQuestions;
    std::unique_ptr<frmMDI> frame;

    FrameFixture();
    ~FrameFixture();

    frmNotePad *active() const { return frame->activeDocument(); }
    frmNotePad *window(int slot) const;
    // Runs a menu item of the active window (or of the frame when none) by its name.
    // The item must be shown and enabled, in menus that are too, as a person would find it:
    // otherwise the test fails and nothing runs.
    void trigger(const QString &actionName, frmNotePad *window = nullptr) const;
    // Makes the frame the active window, so that keys sent to it reach its shortcuts.
    bool activate() const;
    // Chooses a language from the Languages submenu the window shows (nothing when the
    // window shows that language already).
    void chooseLanguage(int language, frmNotePad *window = nullptr) const;
    // Chooses the language whose menus hold the item, so that the item shows.
    void showMenusOf(const QString &actionName, frmNotePad *window = nullptr) const;
    // Why a person could not choose the item (hidden, disabled, or in such a menu); empty
    // when they could.
    static QString unreachable(const QAction *action);
    // Lets deferred deletions of closed windows happen.
    static void settle();
};
