#pragma once

#include "document/DocumentState.h"

#include <QList>
#include <QPointer>
#include <QtGlobal>

class frmNotePad;

// The record of the child windows by slot number. Both arrays have lower bound 1 (entry 0
// is unused) and the same upper bound; the table only grows.
namespace DocumentTable {
constexpr int MaxSlots = 32767;
}

extern QList<QPointer<frmNotePad>> Documents;
extern QList<DocumentState> DocumentStates;

// Creates the table with exactly one slot (bounds 1 to 1).
void CreateDocumentTable();

// Upper bound of Documents (and DocumentStates).
int DocumentsUpperBound();

// Hands out the lowest free slot, or grows the table by one. With all 32767 slots in use it
// says so in a message box and returns 0: the caller then makes no window.
int AllocateDocumentSlot();

// True when at least one slot is in use.
bool AnyDocumentOpen();

// The state record of the slot named by a window's tag; nullptr for a tag that names none.
DocumentState *DocumentStateForTag(const QString &tag);
