#include "document/ViewZoom.h"

#include "components/HtmlViewer.h"
#include "components/RichTextControl.h"
#include "document/frmNotePad.h"
#include "platform/IndexedStatusBar.h"
#include "platform/StatusBarPanel.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <iterator>
#include <memory>

namespace {

// The steps a browser takes. The editor's view is drawn scaled from the layout at 100 %, so
// its lines break alike at every one of them.
constexpr int Levels[] = {25, 33, 50, 67, 75, 80, 90, 100, 110, 125, 150, 175, 200, 250, 300, 400, 500};
constexpr int StatusMs = 2000;

} // namespace

int NextZoom(int percent, int step)
{
    if (step == 0)
        return 100;
    if (step > 0) {
        const int *next = std::upper_bound(std::begin(Levels), std::end(Levels), percent);
        return next == std::end(Levels) ? Levels[std::size(Levels) - 1] : *next;
    }
    const int *below = std::lower_bound(std::begin(Levels), std::end(Levels), percent);
    return below == std::begin(Levels) ? Levels[0] : *(below - 1);
}

void ZoomView(frmNotePad *window, int step)
{
    if (!window)
        return;
    int percent = 100;
    if (window->isBrowser()) {
        percent = NextZoom(window->HTML1->zoom(), step);
        window->HTML1->setZoom(percent);
    } else {
        percent = NextZoom(window->Text1->zoom(), step);
        window->Text1->setZoom(percent);
    }
    // Shown for a moment (the status text panel shown for it where it is hidden); then the
    // panel is what it was, unless something else has written it meanwhile.
    DocumentHost &host = window->host();
    platform::IndexedStatusBar *bar = host.statusBar();
    platform::StatusBarPanel *panel = bar ? bar->panel(host.statusPanel()) : nullptr;
    if (!panel)
        return;
    static std::unique_ptr<platform::PanelTextLoan> loan;
    static QPointer<platform::StatusBarPanel> loanPanel;
    static QPointer<QTimer> timer;
    if (!loan || loanPanel != panel) {
        loan = std::make_unique<platform::PanelTextLoan>(panel);
        loanPanel = panel;
        delete timer;
    }
    loan->show(QStringLiteral("Zoom %1 %").arg(percent), QStringLiteral("Zoom 500 %"));
    if (!timer) {
        timer = new QTimer(panel);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, panel, [] {
            if (loan)
                loan->giveBack();
        });
    }
    timer->start(StatusMs);
}
