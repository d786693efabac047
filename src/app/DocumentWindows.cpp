#include "app/DocumentWindows.h"

#include "app/DocumentTable.h"
#include "document/frmNotePad.h"

#include <QMdiArea>
#include <QStyle>

DocumentWindows::DocumentWindows(DocumentHost &host, QMdiArea *area) : m_host(host), m_area(area) { }

frmNotePad *DocumentWindows::createTableAndFirstWindow()
{
    CreateDocumentTable();
    NewWindowRequest request;
    request.caption = QStringLiteral("Untitled");
    // Uses slot 1 directly, as the table was just created with that one slot. The caption stays a
    // plain "Untitled".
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
    // With numberCaption set, the caption "Untitled" in slot 3 becomes "Untitled3".
    window->setCaption(request.numberCaption ? request.caption + QString::number(slot) : request.caption);
    if (request.fill && !request.fill(*window)) {
        // Nothing to show: the slot is free again and no window is left.
        DocumentStates[slot].Free = VbTrue;
        DocumentStates[slot].Modified = VbFalse;
        Documents[slot] = nullptr;
        // Taking the window out of the workspace does not delete it, so deleteLater follows. The
        // slot was freed before this, so that anyOpen below no longer counts it.
        m_area->removeSubWindow(window);
        window->deleteLater();
        if (!anyOpen())
            m_host.setDocumentControlsEnabled(false);
        return nullptr;
    }
    // Cleared after the filling, so that putting in the contents does not count as a change by the
    // user.
    DocumentStates[slot].Modified = VbFalse;
    // The place is taken only now, so a refused window leaves no gap in the stack.
    window->move(takePlace(m_nextPlace, window->size()));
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

// One title bar down and right from the window before.
int DocumentWindows::cascadeStep() const
{
    return m_area->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, m_area)
        + m_area->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, m_area);
}

// With a step of 30, a workspace of 800 by 600 and a window of 500 by 400, place 6 fits (180 + 400
// = 580). Place 7 would reach 610, so the window goes to the top left and `next` becomes 1. At
// place 0 nothing is checked, as a window too large for the workspace has no better place.
QPoint DocumentWindows::takePlace(int &next, QSize size) const
{
    const QSize area = m_area->viewport()->size();
    const int step = cascadeStep();
    int k = next;
    if (k > 0 && (k * step + size.width() > area.width() || k * step + size.height() > area.height()))
        k = 0;
    next = k + 1;
    return QPoint(k * step, k * step);
}

void DocumentWindows::cascade()
{
    QList<QMdiSubWindow *> open;
    for (QMdiSubWindow *w : m_area->subWindowList())
        if (!w->isMinimized() && !w->isHidden())
            open << w;
    // Each window at its design size, made smaller where needed so that the whole stack fits
    // the workspace (but never below two thirds of it: then the stack starts again).
    const QSize area = m_area->viewport()->size();
    const int offset = cascadeStep() * int(qMax<qsizetype>(0, open.size() - 1));
    const QSize largest(
        qMax(area.width() - offset, area.width() * 2 / 3), qMax(area.height() - offset, area.height() * 2 / 3));
    int next = 0;
    for (QMdiSubWindow *w : open) {
        if (w->isMaximized())
            w->showNormal();
        w->resize(w->sizeHint().boundedTo(largest));
        w->move(takePlace(next, w->size()));
        w->raise();
    }
    m_nextPlace = next;
}
