#pragma once

#include "app/DocumentTable.h"
#include "app/frmMDI.h"
#include "document/frmNotePad.h"
#include "ScriptedAnswerer.h"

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
    void trigger(const QString &actionName, frmNotePad *window = nullptr) const;
    // Makes the frame the active window, so that keys sent to it reach its shortcuts.
    bool activate() const;
    // Lets deferred deletions of closed windows happen.
    static void settle();
};
