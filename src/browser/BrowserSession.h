#pragma once

#include <QHash>
#include <QObject>

#include <memory>

class BrowserBars;
class BrowserWindow;
class DocumentHost;
class Downloads;
class QComboBox;
class frmNotePad;

// What the browser keeps for the whole frame: the handling of the shared address box and
// its Back and Forward buttons, the downloads of every browser window, and the index of the
// browser windows' own bookkeeping. The frame owns it; the rest reach it through
// DocumentHost::browserSession().
class BrowserSession : public QObject {
    Q_OBJECT
public:
    // `addressBox` is the frame's address box, which the session's bars handle.
    BrowserSession(DocumentHost &host, QComboBox *addressBox);
    ~BrowserSession() override;

    // The address box's handling, given to the box on first use.
    BrowserBars &bars();
    // Starts watching the shared web profile for downloads; later calls do nothing. Not done
    // before the first browser window, so that an editor alone never starts the web engine.
    void watchDownloads();

    // Puts the window into the browser role's bookkeeping (once) and returns it. The
    // bookkeeping lives as long as the window.
    BrowserWindow *attach(frmNotePad *window);
    // The bookkeeping of a browser window; nullptr for any other window (or none).
    BrowserWindow *window(const frmNotePad *window) const;

private:
    DocumentHost &m_host;
    QComboBox *m_addressBox;
    std::unique_ptr<BrowserBars> m_bars;
    std::unique_ptr<Downloads> m_downloads;
    QHash<const frmNotePad *, BrowserWindow *> m_windows;
};
