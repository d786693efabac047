#include "components/HtmlViewer.h"

#include "components/HtmlEngine.h"
#include "components/HtmlEngineLoader.h"
#include "components/SharedGlContext.h"
#include "platform/Modal.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QStandardPaths>
#include <QUuid>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <functional>

namespace {

const QString ViewSourcePrefix = QStringLiteral("view-source:");

QString parseMarker()
{
    // Unguessable, so that a page cannot fake the report with console.log of its own.
    static const QString marker =
        QStringLiteral("quillane-parsed-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    return marker;
}

QUrl withoutViewSource(const QUrl &url)
{
    const QString s = url.toString();
    if (s.startsWith(ViewSourcePrefix))
        return QUrl(s.mid(ViewSourcePrefix.size()));
    return url;
}

const QString AppTitle = QStringLiteral("Quillane");

QUrl siteOf(const QUrl &url)
{
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
}

} // namespace

// The engine's page talks to the viewer through this; the dialogs it asks for go through
// the modal seam, owned by the view.
class HtmlViewer::Client : public htmlengine::PageClient {
public:
    explicit Client(HtmlViewer *viewer) : m_viewer(viewer) { }
    // From now on nothing reaches the viewer: it is being destroyed.
    void detach() { m_viewer = nullptr; }

    QWidget *owner() const { return m_viewer && m_viewer->m_page ? m_viewer->m_page->widget() : m_viewer; }

    void alert(const QString &message) override
    {
        if (m_viewer)
            platform::messageBox(message, platform::MsgStyle::OkOnly, AppTitle, owner());
    }

    bool confirm(const QString &message) override
    {
        return m_viewer
            && platform::messageBox(message, platform::MsgStyle::OkCancel, AppTitle, owner())
            == platform::MsgAnswer::Ok;
    }

    bool prompt(const QString &message, const QString &defaultValue, QString *result) override
    {
        if (!m_viewer)
            return false;
        platform::ModalQuestion q;
        q.kind = platform::ModalQuestion::Text;
        q.title = AppTitle;
        q.text = message;
        q.textEntry.defaultText = defaultValue;
        const platform::ModalAnswer a = platform::ask(q, owner());
        if (!a.accepted)
            return false;
        *result = a.text;
        return true;
    }

    QString chooseFile(const QString &oldFile) override
    {
        if (!m_viewer)
            return {};
        platform::ModalQuestion q;
        q.kind = platform::ModalQuestion::OpenFile;
        q.file.fileName = oldFile;
        q.file.filter = QStringLiteral("All Files (*.*)|*.*");
        q.file.mustExist = true;
        const platform::ModalAnswer a = platform::ask(q, owner());
        return a.accepted ? a.fileName : QString();
    }

    bool login(const QUrl &url, const QString &realm, QString *user, QString *password) override
    {
        if (!m_viewer)
            return false;
        platform::ModalQuestion q;
        q.kind = platform::ModalQuestion::Login;
        q.title = AppTitle;
        q.login.site = url.host();
        q.login.realm = realm;
        q.text = QStringLiteral("%1 asks for a user name and password (\"%2\").").arg(url.host(), realm);
        const platform::ModalAnswer a = platform::ask(q, owner());
        if (!a.accepted)
            return false;
        *user = a.user;
        *password = a.password;
        return true;
    }

    void loadStarted(const QUrl &url) override
    {
        if (m_viewer)
            m_viewer->onLoadStarted(url);
    }
    void loadFinished(bool ok) override
    {
        if (m_viewer)
            m_viewer->onLoadFinished(ok);
    }
    void parsed(const QString &href) override
    {
        if (m_viewer)
            m_viewer->onParsed(href);
    }
    void newWindowRequested(const QUrl &url, bool userInitiated) override
    {
        // The request is not opened here: the browser makes a window of its own for it.
        if (!m_viewer)
            return;
        if (userInitiated)
            emit m_viewer->NewWindowRequested(url);
        else
            emit m_viewer->PopupBlocked(url);
    }
    void renderProcessEnded(bool normal) override
    {
        if (!m_viewer || normal)
            return;
        m_viewer->m_loading = false;
        emit m_viewer->PageCrashed();
    }

private:
    HtmlViewer *m_viewer;
};

HtmlViewer::HtmlViewer(QWidget *parent)
    : QWidget(parent), m_layout(new QVBoxLayout(this)), m_client(std::make_unique<Client>(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    setFocusPolicy(Qt::StrongFocus);
}

HtmlViewer::~HtmlViewer()
{
    // ~QWidget moves the focus away, which reports to the application's focus signal: by
    // then this is no longer a viewer.
    disconnect(qApp, &QApplication::focusChanged, this, &HtmlViewer::onFocusChanged);
    // The view goes first, while its client still exists, and tells the viewer nothing more.
    m_client->detach();
    if (m_page)
        delete m_page->widget();
    m_page.reset();
}

QWebEngineProfile *HtmlViewer::sharedProfile()
{
    static QWebEngineProfile *profile = nullptr;
    if (!profile) {
        htmlengine::Engine *engine = htmlengine::loadEngine();
        if (!engine)
            return nullptr;
        sharedgl::ensureSharedGlContext(); // the engine starts with its first profile
        // The folders follow QStandardPaths, so tests that point them elsewhere get a
        // profile of their own.
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        profile = engine->sharedProfile(data + QStringLiteral("/web"), cache + QStringLiteral("/web"));
    }
    return profile;
}

QWebEngineView *HtmlViewer::view() const { return m_page ? m_page->view() : nullptr; }

QWebEnginePage *HtmlViewer::page() const { return m_page ? m_page->page() : nullptr; }

bool HtmlViewer::ensureEngine()
{
    if (m_page)
        return true;
    if (m_noEngine)
        return false;
    QString error;
    htmlengine::Engine *engine = htmlengine::loadEngine(&error);
    if (!engine || !sharedProfile()) {
        m_noEngine = new QLabel(
            QStringLiteral("Web pages cannot be shown: the web engine could not be loaded (%1).").arg(error), this);
        m_noEngine->setObjectName(QStringLiteral("noEngine"));
        m_noEngine->setWordWrap(true);
        m_noEngine->setAlignment(Qt::AlignCenter);
        m_layout->addWidget(m_noEngine);
        qWarning("%s", qPrintable(m_noEngine->text()));
        return false;
    }
    sharedgl::ensureSharedGlContext();
    m_page.reset(engine->createPage(this, m_client.get(), parseMarker()));
    QWidget *view = m_page->widget();
    m_layout->addWidget(view);
    setFocusProxy(view);
    m_page->setZoomFactor(m_zoom / 100.0);
    // The engine's own widget inside the view takes the keys and the wheel: watch it for
    // the zoom keys, whenever the view makes it.
    view->installEventFilter(this);
    for (QObject *child : view->children())
        if (child->isWidgetType())
            child->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &HtmlViewer::onFocusChanged);
    return true;
}

void HtmlViewer::showEvent(QShowEvent *e)
{
    ensureEngine();
    QWidget::showEvent(e);
}

void HtmlViewer::setZoom(int percent)
{
    m_zoom = std::clamp(percent, 25, 500);
    if (m_page)
        m_page->setZoomFactor(m_zoom / 100.0);
}

bool HtmlViewer::eventFilter(QObject *watched, QEvent *event)
{
    if (m_page && watched == m_page->widget() && event->type() == QEvent::ChildAdded) {
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (child->isWidgetType())
            child->installEventFilter(this);
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        // Reaches here only when no menu item took the key as its shortcut.
        auto *e = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers mods = e->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
        const int key = e->key();
        if (mods == Qt::ControlModifier
            && (key == Qt::Key_Plus || key == Qt::Key_Equal || key == Qt::Key_Minus || key == Qt::Key_0)) {
            emit zoomRequested(key == Qt::Key_Minus ? -1 : key == Qt::Key_0 ? 0 : 1);
            return true;
        }
    } else if (event->type() == QEvent::Wheel) {
        auto *e = static_cast<QWheelEvent *>(event);
        if (e->modifiers() & Qt::ControlModifier) {
            if (e->angleDelta().y() != 0)
                emit zoomRequested(e->angleDelta().y() > 0 ? 1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void HtmlViewer::focusInEvent(QFocusEvent *e)
{
    QWidget::focusInEvent(e);
    // Once the engine runs the focus goes to its view, reported by onFocusChanged.
    if (!m_page)
        emit GotFocus();
}

bool HtmlViewer::ownsWidget(const QWidget *w) const
{
    const QWidget *view = m_page ? m_page->widget() : nullptr;
    return w && view && (w == view || view->isAncestorOf(w));
}

void HtmlViewer::onFocusChanged(QWidget *old, QWidget *now)
{
    if (ownsWidget(now) && !ownsWidget(old))
        emit GotFocus();
}

void HtmlViewer::beginLoad(const QUrl &url, bool quiet)
{
    if (!ensureEngine()) {
        if (!quiet) {
            // No engine: the request fails at once, after the caller's DocumentRequested.
            QMetaObject::invokeMethod(
                this, [this] { emit RequestFailed(); }, Qt::QueuedConnection);
        }
        return;
    }
    m_loading = true;
    m_quiet = quiet;
    m_received = false;
    m_parsed = false;
    m_cancelled = false;
    m_showingNotice = false;
    ++m_loadNumber;
    m_page->clearCertificateProblem();
    m_expectedUrl = withoutViewSource(url);
    m_page->load(url);
}

// DocumentRequested is raised here and not from the engine's start signal: a request made
// while another is loading replaces it without a new start signal.
void HtmlViewer::RequestDoc(const QString &url)
{
    const QString address = url.trimmed();
    if (address.isEmpty()) {
        m_url.clear();
        m_documentUrl.clear();
        beginLoad(QUrl(QStringLiteral("about:blank")), true);
        return;
    }
    m_url = address;
    m_documentUrl = QUrl::fromUserInput(address);
    beginLoad(
        m_viewSource ? QUrl(ViewSourcePrefix + m_documentUrl.toString(QUrl::FullyEncoded)) : m_documentUrl, false);
    emit DocumentRequested();
}

void HtmlViewer::findText(const QString &text, bool matchCase, bool backward, std::function<void(bool)> done)
{
    if (!m_page || text.isEmpty()) {
        done(false);
        return;
    }
    m_page->findText(text, matchCase, backward, std::move(done));
}

void HtmlViewer::Cancel()
{
    if (!m_page)
        return;
    if (m_loading)
        m_cancelled = true;
    m_page->stop();
}

void HtmlViewer::setViewSource(bool on)
{
    if (on == m_viewSource)
        return;
    m_viewSource = on;
    if (!m_page || m_documentUrl.isEmpty())
        return;
    // The same document again, as source or rendered: no document events.
    beginLoad(on ? QUrl(ViewSourcePrefix + m_documentUrl.toString(QUrl::FullyEncoded)) : m_documentUrl, true);
}

void HtmlViewer::onLoadStarted(const QUrl &started)
{
    if (m_showingNotice)
        return;
    const QUrl url = withoutViewSource(started);
    if (m_loading && url == m_expectedUrl)
        return; // the load begun above
    // A navigation from inside the page: a followed link, a form, a script.
    m_loading = true;
    m_quiet = false;
    m_received = false;
    m_parsed = false;
    m_cancelled = false;
    ++m_loadNumber;
    m_page->clearCertificateProblem();
    m_expectedUrl = url;
    m_documentUrl = url;
    m_url = url.toString();
    emit DocumentRequested();
}

void HtmlViewer::receive()
{
    if (m_received)
        return;
    m_received = true;
    m_documentUrl = withoutViewSource(m_page->url());
    m_receivedUrl = m_documentUrl.toString();
    m_url = m_receivedUrl;
    emit DocumentReceived();
}

bool HtmlViewer::eventsWanted() const { return m_loading && !m_quiet && !m_cancelled; }

// The document counts as received once it has been committed and parsed, and it is not the
// engine's own error page (a refused connection commits one, with the requested address).
// The first report from inside the page says both; a document that runs no scripts is
// taken as received when its load has succeeded.
void HtmlViewer::onParsed(const QString &href)
{
    if (!eventsWanted() || m_parsed || href.startsWith(QLatin1String("chrome-error:")))
        return;
    receive();
    m_parsed = true;
    emit ParseComplete();
}

void HtmlViewer::onLoadFinished(bool ok)
{
    // The zoom holds for every page the viewer shows.
    if (m_page && qAbs(m_page->zoomFactor() - m_zoom / 100.0) > 1e-6)
        m_page->setZoomFactor(m_zoom / 100.0);
    if (m_showingNotice) {
        m_showingNotice = false;
        return;
    }
    if (!m_loading)
        return;
    const bool wanted = eventsWanted();
    m_loading = false;
    if (!wanted)
        return;
    if (!ok) {
        // The engine reports the refused certificate before the failed load.
        const QUrl site = m_page->certificateSite();
        const QString problem = m_page->certificateProblem();
        const bool sameSite = site == siteOf(m_expectedUrl) || site == siteOf(m_page->url());
        if (!problem.isEmpty() && sameSite) {
            showUntrustedNotice(problem);
            emit CertificateNotTrusted(m_expectedUrl, problem);
        }
        emit RequestFailed();
        return;
    }
    receive();
    if (!m_parsed) {
        m_parsed = true;
        emit ParseComplete();
    }
    emit LayoutComplete();
}

// In place of the engine's error page, which blames the network: what was wrong and that
// the page was not opened. Shown quietly, as the page of the failed request.
void HtmlViewer::showUntrustedNotice(const QString &problem)
{
    const QString address = m_expectedUrl.toString().toHtmlEscaped();
    QString reason = problem.trimmed();
    if (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    const QString html = QStringLiteral(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Certificate not trusted</title></head>"
        "<body style=\"font-family: sans-serif; margin: 2em\"><h1>The site's certificate is not trusted</h1>"
        "<p>%1 was not opened: the certificate it showed is not trusted (%2).</p>"
        "<p>Someone may be pretending to be this site, or the site is set up wrongly. No request was sent to it.</p>"
        "</body></html>")
                             .arg(address, reason.toHtmlEscaped());
    const int load = m_loadNumber;
    // Once the engine has finished with the failed load.
    QMetaObject::invokeMethod(
        this,
        [this, html, load] {
            if (load != m_loadNumber || m_loading || !m_page)
                return;
            m_showingNotice = true;
            m_page->setHtml(html);
        },
        Qt::QueuedConnection);
}
