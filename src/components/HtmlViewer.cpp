#include "components/HtmlViewer.h"

#include "components/SharedGlContext.h"
#include "platform/Modal.h"

#include <QApplication>
#include <QAuthenticator>
#include <QDir>
#include <QFileInfo>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QWheelEvent>
#include <algorithm>
#include <QStandardPaths>
#include <QUuid>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEngineFindTextResult>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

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

// Whether `inner` is `folder` or lies below it (both canonical).
bool isWithin(const QString &inner, const QString &folder)
{
    return inner == folder || inner.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

// What a local page may load of other local files: a regular file of its own folder, or of
// a folder below it whose path there holds no hidden name. A page whose folder is the home
// folder (or above it) gets its own folder only, so a page saved into the home folder does
// not reach the whole home. Paths are compared after links are followed, so a link beside
// the page does not lead out of its folder.
bool localPageMayLoad(const QUrl &page, const QUrl &target)
{
    const QString folder = QFileInfo(QFileInfo(page.toLocalFile()).absolutePath()).canonicalFilePath();
    const QFileInfo file(target.toLocalFile());
    const QString path = file.canonicalFilePath();
    if (folder.isEmpty() || path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    const QString parent = QFileInfo(path).absolutePath();
    if (parent == folder)
        return true;
    const QString home = QFileInfo(QDir::homePath()).canonicalFilePath();
    if (!isWithin(parent, folder) || (!home.isEmpty() && isWithin(home, folder)))
        return false;
    const QStringList below = parent.mid(folder.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return std::none_of(below.begin(), below.end(), [](const QString &name) { return name.startsWith(QLatin1Char('.')); });
}

// A local page runs with the engine's file access on (its pictures, style sheets and the
// links between local pages need it); this keeps what such a page loads of local files
// within its own folder: no other file, no folder listing, through fetch, XMLHttpRequest,
// frames or pictures alike. Opening a local address in the window itself is left alone.
class LocalFileGuard : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (!info.requestUrl().isLocalFile()
            || info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
            return;
        const QUrl page = info.firstPartyUrl();
        if (!page.isLocalFile() || !localPageMayLoad(page, info.requestUrl()))
            info.block(true);
    }
};

// Catches the report of the parse script (every other console message goes the usual way)
// and asks the person through the modal seam where the engine would show a dialog.
class ViewerPage : public QWebEnginePage
{
public:
    ViewerPage(std::function<void(const QString &)> parsed, QWebEngineProfile *profile, QObject *parent)
        : QWebEnginePage(profile, parent), m_parsed(std::move(parsed))
    {
        connect(this, &QWebEnginePage::certificateError, this, [this](const QWebEngineCertificateError &error) {
            // No "go on anyway": the request fails, and the viewer says why.
            auto e = error;
            m_certificateProblem = e.description();
            m_certificateSite = siteOf(e.url());
            e.rejectCertificate();
        });
        connect(this, &QWebEnginePage::featurePermissionRequested, this,
                [this](const QUrl &origin, QWebEnginePage::Feature feature) {
                    setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                });
        connect(this, &QWebEnginePage::authenticationRequired, this,
                [this](const QUrl &url, QAuthenticator *auth) { askLogin(url, auth); });
    }

protected:
    QWidget *owner() const { return QWebEngineView::forPage(this); }

    void javaScriptAlert(const QUrl &, const QString &msg) override
    {
        platform::messageBox(msg, platform::MsgStyle::OkOnly, AppTitle, owner());
    }

    bool javaScriptConfirm(const QUrl &, const QString &msg) override
    {
        return platform::messageBox(msg, platform::MsgStyle::OkCancel, AppTitle, owner()) == platform::MsgAnswer::Ok;
    }

    bool javaScriptPrompt(const QUrl &, const QString &msg, const QString &defaultValue, QString *result) override
    {
        platform::ModalQuestion q;
        q.kind = platform::ModalQuestion::Text;
        q.title = AppTitle;
        q.text = msg;
        q.textEntry.defaultText = defaultValue;
        const platform::ModalAnswer a = platform::ask(q, owner());
        if (!a.accepted)
            return false;
        *result = a.text;
        return true;
    }

    QStringList chooseFiles(FileSelectionMode mode, const QStringList &oldFiles, const QStringList &) override
    {
        Q_UNUSED(mode); // one file at a time
        platform::ModalQuestion q;
        q.kind = platform::ModalQuestion::OpenFile;
        q.file.fileName = oldFiles.value(0);
        q.file.filter = QStringLiteral("All Files (*.*)|*.*");
        q.file.mustExist = true;
        const platform::ModalAnswer a = platform::ask(q, owner());
        if (!a.accepted || a.fileName.isEmpty())
            return {};
        return {a.fileName};
    }

    void askLogin(const QUrl &url, QAuthenticator *auth)
    {
        platform::ModalQuestion q;
        q.kind = platform::ModalQuestion::Login;
        q.title = AppTitle;
        q.login.site = url.host();
        q.login.realm = auth->realm();
        q.text = QStringLiteral("%1 asks for a user name and password (\"%2\").").arg(url.host(), auth->realm());
        const platform::ModalAnswer a = platform::ask(q, owner());
        if (!a.accepted) {
            // A null authenticator cancels the request; the server's refusal page is shown.
            *auth = QAuthenticator();
            return;
        }
        auth->setUser(a.user);
        auth->setPassword(a.password);
    }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                  int line, const QString &source) override
    {
        const QString marker = parseMarker();
        if (message.startsWith(marker)) {
            m_parsed(message.mid(marker.size()).trimmed());
            return;
        }
        QWebEnginePage::javaScriptConsoleMessage(level, message, line, source);
    }

public:
    // What was wrong with the last certificate refused; the viewer empties it when a load
    // starts.
    QString m_certificateProblem;
    QUrl m_certificateSite;      // scheme, host and port of the address it came with

private:
    std::function<void(const QString &)> m_parsed;
};

} // namespace

HtmlViewer::HtmlViewer(QWidget *parent)
    : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    setFocusPolicy(Qt::StrongFocus);
}

HtmlViewer::~HtmlViewer()
{
    // ~QWidget moves the focus away, which reports to the application's focus signal: by
    // then this is no longer a viewer.
    disconnect(qApp, &QApplication::focusChanged, this, &HtmlViewer::onFocusChanged);
}

QWebEngineProfile *HtmlViewer::sharedProfile()
{
    static QWebEngineProfile *profile = nullptr;
    if (!profile) {
        sharedgl::ensureSharedGlContext();   // the engine starts with its first profile
        // A named profile keeps its data on disk; the folders follow QStandardPaths, so tests
        // that point them elsewhere get a profile of their own.
        profile = new QWebEngineProfile(QStringLiteral("Quillane"), qApp);
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        profile->setPersistentStoragePath(data + QStringLiteral("/web"));
        profile->setCachePath(cache + QStringLiteral("/web"));
        profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
        profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
        // A page that does not say how its text is encoded is read as UTF-8; the engine
        // still recognises other encodings from bytes that are no valid UTF-8, which it
        // does not do itself for UTF-8 on pages from the network.
        profile->settings()->setDefaultTextEncoding(QStringLiteral("UTF-8"));
        profile->setUrlRequestInterceptor(new LocalFileGuard(profile));
    }
    return profile;
}

QWebEnginePage *HtmlViewer::page() const
{
    return m_view ? m_view->page() : nullptr;
}

void HtmlViewer::ensureEngine()
{
    if (m_view)
        return;
    sharedgl::ensureSharedGlContext();
    m_view = new QWebEngineView(this);
    m_view->setObjectName(QStringLiteral("webView"));
    auto *page = new ViewerPage([this](const QString &href) { onParsed(href); }, sharedProfile(), m_view);

    // Reports, from inside the page, that its document has been parsed.
    QWebEngineScript script;
    script.setName(QStringLiteral("quillane-parse-report"));
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(QStringLiteral("console.log('%1 ' + location.href);").arg(parseMarker()));
    page->scripts().insert(script);

    m_view->setPage(page);
    m_layout->addWidget(m_view);
    setFocusProxy(m_view);
    page->setZoomFactor(m_zoom / 100.0);
    // The engine's own widget inside the view takes the keys and the wheel: watch it for
    // the zoom keys, whenever the view makes it.
    m_view->installEventFilter(this);
    for (QObject *child : m_view->children())
        if (child->isWidgetType())
            child->installEventFilter(this);

    connect(page, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest &request) {
        // The request is not opened here: the browser makes a window of its own for it.
        if (request.isUserInitiated())
            emit NewWindowRequested(request.requestedUrl());
        else
            emit PopupBlocked(request.requestedUrl());
    });
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                if (status == QWebEnginePage::NormalTerminationStatus)
                    return;
                m_loading = false;
                emit PageCrashed();
            });
    connect(page, &QWebEnginePage::loadingChanged, this, &HtmlViewer::onLoadingChanged);
    connect(page, &QWebEnginePage::loadFinished, this, &HtmlViewer::onLoadFinished);
    connect(qApp, &QApplication::focusChanged, this, &HtmlViewer::onFocusChanged);
}

void HtmlViewer::showEvent(QShowEvent *e)
{
    ensureEngine();
    QWidget::showEvent(e);
}

void HtmlViewer::setZoom(int percent)
{
    m_zoom = std::clamp(percent, 25, 500);
    if (m_view)
        m_view->page()->setZoomFactor(m_zoom / 100.0);
}

bool HtmlViewer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && event->type() == QEvent::ChildAdded) {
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
    if (!m_view)
        emit GotFocus();
}

bool HtmlViewer::ownsWidget(const QWidget *w) const
{
    return w && m_view && (w == m_view || m_view->isAncestorOf(w));
}

void HtmlViewer::onFocusChanged(QWidget *old, QWidget *now)
{
    if (ownsWidget(now) && !ownsWidget(old))
        emit GotFocus();
}

void HtmlViewer::beginLoad(const QUrl &url, bool quiet)
{
    ensureEngine();
    m_loading = true;
    m_quiet = quiet;
    m_received = false;
    m_parsed = false;
    m_cancelled = false;
    m_showingNotice = false;
    ++m_loadNumber;
    static_cast<ViewerPage *>(m_view->page())->m_certificateProblem.clear();
    m_expectedUrl = withoutViewSource(url);
    m_view->page()->load(url);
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
    beginLoad(m_viewSource ? QUrl(ViewSourcePrefix + m_documentUrl.toString(QUrl::FullyEncoded))
                           : m_documentUrl,
              false);
    emit DocumentRequested();
}

void HtmlViewer::findText(const QString &text, bool matchCase, bool backward, std::function<void(bool)> done)
{
    if (!m_view || text.isEmpty()) {
        done(false);
        return;
    }
    QWebEnginePage::FindFlags flags;
    if (matchCase)
        flags |= QWebEnginePage::FindCaseSensitively;
    if (backward)
        flags |= QWebEnginePage::FindBackward;
    m_view->page()->findText(text, flags, [done](const QWebEngineFindTextResult &result) {
        done(result.numberOfMatches() > 0);
    });
}

void HtmlViewer::Cancel()
{
    if (!m_view)
        return;
    if (m_loading)
        m_cancelled = true;
    m_view->stop();
}

void HtmlViewer::setViewSource(bool on)
{
    if (on == m_viewSource)
        return;
    m_viewSource = on;
    if (!m_view || m_documentUrl.isEmpty())
        return;
    // The same document again, as source or rendered: no document events.
    beginLoad(on ? QUrl(ViewSourcePrefix + m_documentUrl.toString(QUrl::FullyEncoded)) : m_documentUrl, true);
}

void HtmlViewer::onLoadingChanged(const QWebEngineLoadingInfo &info)
{
    if (m_showingNotice)
        return;
    if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus)
        return;
    const QUrl url = withoutViewSource(info.url());
    if (m_loading && url == m_expectedUrl)
        return; // the load begun above
    // A navigation from inside the page: a followed link, a form, a script.
    m_loading = true;
    m_quiet = false;
    m_received = false;
    m_parsed = false;
    m_cancelled = false;
    ++m_loadNumber;
    static_cast<ViewerPage *>(m_view->page())->m_certificateProblem.clear();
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
    m_documentUrl = withoutViewSource(m_view->page()->url());
    m_receivedUrl = m_documentUrl.toString();
    m_url = m_receivedUrl;
    emit DocumentReceived();
}

bool HtmlViewer::eventsWanted() const
{
    return m_loading && !m_quiet && !m_cancelled;
}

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
    if (m_view && qAbs(m_view->zoomFactor() - m_zoom / 100.0) > 1e-6)
        m_view->setZoomFactor(m_zoom / 100.0);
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
        auto *page = static_cast<ViewerPage *>(m_view->page());
        const bool sameSite = page->m_certificateSite == siteOf(m_expectedUrl) || page->m_certificateSite == siteOf(page->url());
        if (!page->m_certificateProblem.isEmpty() && sameSite) {
            showUntrustedNotice(page->m_certificateProblem);
            emit CertificateNotTrusted(m_expectedUrl, page->m_certificateProblem);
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
        "</body></html>").arg(address, reason.toHtmlEscaped());
    const int load = m_loadNumber;
    // Once the engine has finished with the failed load.
    QMetaObject::invokeMethod(this, [this, html, load] {
        if (load != m_loadNumber || m_loading || !m_view)
            return;
        m_showingNotice = true;
        m_view->page()->setHtml(html);
    }, Qt::QueuedConnection);
}
