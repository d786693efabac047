#include "app/DocumentWindows.h"

#include "app/DocumentTable.h"
#include "document/frmNotePad.h"

#include <QMdiArea>

DocumentWindows::DocumentWindows(DocumentHost &host, QMdiArea *area) : m_host(host), m_area(area) {}

frmNotePad *DocumentWindows::createTableAndFirstWindow()
{
    CreateDocumentTable();
    NewWindowRequest request;
    request.caption = QStringLiteral("Untitled");
    return createInSlot(1, request);
}

frmNotePad *DocumentWindows::create(const NewWindowRequest &request)
{
    const int slot = AllocateDocumentSlot();
    if (slot == 0)
        return nullptr;
    return createInSlot(slot, request);
}

frmNotePad *DocumentWindows::createInSlot(int slot, const NewWindowRequest &request)
{
    auto *window = new frmNotePad(m_host);
    m_area->addSubWindow(window);
    if (onWindowAdded)
        onWindowAdded(window);
    Documents[slot] = window;
    window->setTag(QString::number(slot));
    window->setCaption(request.numberCaption ? request.caption + QString::number(slot) : request.caption);
    if (request.fill && !request.fill(*window)) {
        // Nothing to show: the slot is free again and no window is left.
        DocumentStates[slot].Free = VbTrue;
        DocumentStates[slot].Modified = VbFalse;
        Documents[slot] = nullptr;
        m_area->removeSubWindow(window);
        window->deleteLater();
        if (!anyOpen())
            m_host.setDocumentControlsEnabled(false);
        return nullptr;
    }
    DocumentStates[slot].Modified = VbFalse;
    window->show();
    m_area->setActiveSubWindow(window);
    return window;
}

QList<frmNotePad *> DocumentWindows::windows() const
{
    QList<frmNotePad *> out;
    for (QMdiSubWindow *w : m_area->subWindowList())
        if (auto *d = qobject_cast<frmNotePad *>(w))
            out << d;
    return out;
}

frmNotePad *DocumentWindows::active() const { return qobject_cast<frmNotePad *>(m_area->activeSubWindow()); }

DocumentState *DocumentWindows::state(const QString &tag) const { return DocumentStateForTag(tag); }

bool DocumentWindows::anyOpen() const { return AnyDocumentOpen(); }
