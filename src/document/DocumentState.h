#pragma once

#include <QtGlobal>

// Flags kept by the program are 16-bit booleans: true is -1, false is 0.
constexpr qint16 VbTrue = -1;
constexpr qint16 VbFalse = 0;

// The state record of one slot of the document table.
struct DocumentState {
    qint16 Free = VbFalse;     // the slot's window has been closed
    qint16 Modified = VbFalse; // the text was touched since creation, load or save
};
