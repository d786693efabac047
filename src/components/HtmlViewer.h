#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QVBoxLayout;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

namespace htmlengine {
class Page;
}

// The document window's HTML viewer. Given an address it fetches, parses, lays out and
// shows the document, or its source text when ViewSource is on.
//
// The web engine is started only when the viewer is first shown or asked for a document,
// so an editor-only session never starts it; its libraries come with a plugin loaded then
// (see HtmlEngineLoader), so such a session does not even map them. Where the plugin
// cannot be loaded the viewer says so in place of the page, and every request fails.
//
// Events of one successful request, in this order: DocumentRequested (the load starts),
// DocumentReceived (the document, after redirects, has arrived and been committed;
// ReceivedUrl holds its address), ParseComplete (the document has been parsed),
// LayoutComplete (the page has finished loading). A request that fails ends with
// RequestFailed instead of LayoutComplete: a refused connection or a bad address raises
// nothing between DocumentRequested and RequestFailed; an HTTP error whose server sent an
// error document (a 404 page) shows that document, so DocumentReceived and ParseComplete
// come for it before RequestFailed. A cancelled request raises nothing further. Switching
// ViewSource shows the same document again and raises no events.
//
// The page behaves as a careful browser's: its script dialogs (alert, confirm, prompt), file
// choosers and logins are asked through the modal seam; a document whose certificate is not
// trusted is refused (CertificateNotTrusted, then RequestFailed) and a page saying so is
// shown; camera, microphone, location and notification requests are
// refused; a new window that the user asked for is handed on with NewWindowRequested, one
// that a script opened by itself is blocked (PopupBlocked).
//
// Every viewer shares one profile: a page that declares no text encoding is read as UTF-8
// unless its bytes are no valid UTF-8, and a local page may load local files of its own
// folder only (see LocalFileGuard).
class HtmlViewer : public QWidget {
    Q_OBJECT

public:
    explicit HtmlViewer(QWidget *parent = nullptr);
    ~HtmlViewer() override;

    // Starts fetching the document at the address (a web address or a file:/// address)
    // and returns at once. An empty address shows an empty page and raises no events.
    void RequestDoc(const QString &url);
    // Stops the request in progress.
    void Cancel();
    // The address being requested or shown: as requested until the document arrives, then
    // the address of the document received. Empty before the first request.
    QString URL() const { return m_url; }
    // The address of the document that arrived last (after redirects).
    QString ReceivedUrl() const { return m_receivedUrl; }
    bool ViewSource() const { return m_viewSource; }
    void setViewSource(bool on);

    // Finds the text in the page shown, from its current match on, and selects it; `done`
    // is called later with whether the page holds it. Without a page it is called at once
    // with false.
    void findText(const QString &text, bool matchCase, bool backward, std::function<void(bool found)> done);

    bool engineStarted() const { return m_page != nullptr; }

    // Zoom of the page in percent, 25 to 500; kept from page to page of this viewer, never
    // stored. Ctrl with plus, minus or 0, or Ctrl with the wheel, on the page raise
    // zoomRequested instead of reaching the page.
    void setZoom(int percent);
    int zoom() const { return m_zoom; }

    // The profile every viewer of the run uses, made on first use: cookies and cache kept on
    // disk under the program's data and cache folders (QStandardPaths), downloads reported by
    // its downloadRequested signal. Loads the engine's plugin; nullptr when it cannot be
    // loaded.
    static QWebEngineProfile *sharedProfile();
    // The engine's view and page, nullptr until the engine has been started.
    QWebEngineView *view() const;
    QWebEnginePage *page() const;

signals:
    void DocumentRequested();
    void DocumentReceived();
    void ParseComplete();
    void LayoutComplete();
    void GotFocus();
    void RequestFailed();
    // The requested document's server showed a certificate that is not trusted (the
    // engine's reason); the request failed and nothing was sent.
    void CertificateNotTrusted(const QUrl &url, const QString &problem);
    // The user asked for a link or script to open in a new window.
    void NewWindowRequested(const QUrl &url);
    // A script opened a window without the user asking; nothing was opened.
    void PopupBlocked(const QUrl &url);
    // The page's process ended (crashed or was killed); a new request loads it again.
    void PageCrashed();
    // +1 in, -1 out, 0 back to 100 %.
    void zoomRequested(int step);

protected:
    void showEvent(QShowEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Client;
    friend class Client;

    bool ensureEngine();
    void beginLoad(const QUrl &url, bool quiet);
    void onLoadStarted(const QUrl &url);
    void onParsed(const QString &href);
    void onLoadFinished(bool ok);
    void onFocusChanged(QWidget *old, QWidget *now);
    void receive();
    void showUntrustedNotice(const QString &problem);
    bool ownsWidget(const QWidget *w) const;
    bool eventsWanted() const;

    QVBoxLayout *m_layout = nullptr;
    std::unique_ptr<Client> m_client;
    std::unique_ptr<htmlengine::Page> m_page; // the engine's page and view, once started
    QLabel *m_noEngine = nullptr;             // says why there is no engine

    QString m_url;
    QString m_receivedUrl;
    QUrl m_documentUrl; // the document shown, without view-source:
    bool m_viewSource = false;
    int m_zoom = 100;

    // State of the load in progress.
    bool m_loading = false;
    bool m_quiet = false; // raises no events (source toggle, empty address)
    QUrl m_expectedUrl;   // what the load was started with, without view-source:
    bool m_received = false;
    bool m_parsed = false;
    bool m_cancelled = false;
    int m_loadNumber = 0;         // counts loads, so that a late step knows its own
    bool m_showingNotice = false; // the page about an untrusted certificate is loading
};
