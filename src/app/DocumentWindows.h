#pragma once

#include "document/DocumentHost.h"

#include <QList>

class QMdiArea;
class frmNotePad;

// The owner of the document windows: it keeps the document table (Documents,
// DocumentStates) and makes every window by the one sequence: a slot, the window in the
// workspace, its tag and caption, its contents, shown and made active.
class DocumentWindows {
public:
    DocumentWindows(DocumentHost &host, QMdiArea *area);

    // The table with its one slot, and the first window in it ("Untitled").
    frmNotePad *createTableAndFirstWindow();
    // A window in the lowest free slot (nullptr when none is left or request.fill refused).
    frmNotePad *create(const NewWindowRequest &request);

    QList<frmNotePad *> windows() const;
    frmNotePad *active() const;
    DocumentState *state(const QString &tag) const;
    bool anyOpen() const;

    // Called for each window as it joins the workspace.
    std::function<void(frmNotePad *)> onWindowAdded;

    // Places the windows one below and right of the other from the workspace's top left,
    // starting at the top left again where the next would leave the workspace. New windows
    // take the next place; cascade lays every open window out again from the first place,
    // each at most as large as the workspace.
    void cascade();

private:
    frmNotePad *createInSlot(int slot, const NewWindowRequest &request);
    QPoint takePlace(int &next, QSize size) const;
    int cascadeStep() const;

    int m_nextPlace = 0;

    DocumentHost &m_host;
    QMdiArea *m_area;
};
