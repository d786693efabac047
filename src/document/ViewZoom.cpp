#include "document/ViewZoom.h"

#include "components/HtmlViewer.h"
#include "components/RichTextControl.h"
#include "document/frmNotePad.h"
#include "platform/IndexedStatusBar.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <iterator>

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
    // Shown for a moment; then the status text is what it was, unless something else has
    // written it meanwhile.
    DocumentHost &host = window->host();
    platform::IndexedStatusBar *bar = host.statusBar();
    const int panel = host.statusPanel();
    if (!bar || panel <= 0)
        return;
    static QString before;
    static QString shown;
    const QString current = bar->panelText(panel);
    if (current != shown)
        before = current;
    shown = QStringLiteral("Zoom %1 %").arg(percent);
    bar->setPanelText(panel, shown);
    static QPointer<QTimer> timer;
    if (!timer) {
        timer = new QTimer(bar);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, bar, [bar, panel] {
            if (bar->panelText(panel) == shown)
                bar->setPanelText(panel, before);
            shown.clear();
        });
    }
    timer->start(StatusMs);
}
