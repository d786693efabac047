#include "app/DocumentTable.h"

#include "document/frmNotePad.h"
#include "platform/Modal.h"

QList<QPointer<frmNotePad>> Documents;
QList<DocumentState> DocumentStates;

void CreateDocumentTable()
{
    // Two entries, because entry 0 is unused: the upper bound is then 1.
    Documents = QList<QPointer<frmNotePad>>(2);
    DocumentStates = QList<DocumentState>(2);
}

int DocumentsUpperBound() { return int(Documents.size()) - 1; }

int AllocateDocumentSlot()
{
    const int n = DocumentsUpperBound();
    for (int i = 1; i <= n; ++i) {
        if (DocumentStates[i].Free == VbTrue) {
            DocumentStates[i].Free = VbFalse;
            DocumentStates[i].Modified = VbFalse;
            return i;
        }
    }
    if (n >= DocumentTable::MaxSlots) {
        platform::messageBox(QStringLiteral("No more windows can be opened: all %1 document slots are in use. "
                                            "Close a window and try again.")
                                 .arg(DocumentTable::MaxSlots),
            platform::MsgStyle::Exclamation, QStringLiteral("Quillane"));
        return 0;
    }
    Documents.append(nullptr);
    DocumentStates.append(DocumentState{});
    return n + 1;
}

bool AnyDocumentOpen()
{
    const int n = DocumentsUpperBound();
    for (int i = 1; i <= n; ++i)
        if (DocumentStates[i].Free != VbTrue)
            return true;
    return false;
}

DocumentState *DocumentStateForTag(const QString &tag)
{
    bool ok = false;
    const int slot = tag.toInt(&ok);
    // A tag that is no number, such as an empty one, or that lies outside 1 to the upper bound
    // gives nullptr.
    if (!ok || slot < 1 || slot > DocumentsUpperBound())
        return nullptr;
    return &DocumentStates[slot];
}
