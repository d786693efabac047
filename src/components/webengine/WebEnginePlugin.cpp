// The web engine's side of the HTML viewer, built as a plugin of its own so that only a run
// that shows a web page maps the engine's libraries.
#include "components/HtmlEngine.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QWebEngineCertificateError>
#include <QWebEngineDownloadRequest>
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

namespace {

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
    return std::none_of(
        below.begin(), below.end(), [](const QString &name) { return name.startsWith(QLatin1Char('.')); });
}

// A local page runs with the engine's file access on (its pictures, style sheets and the
// links between local pages need it); this keeps what such a page loads of local files
// within its own folder: no other file, no folder listing, through fetch, XMLHttpRequest,
// frames or pictures alike. Opening a local address in the window itself is left alone.
class LocalFileGuard : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (!info.requestUrl().isLocalFile() || info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
            return;
        const QUrl page = info.firstPartyUrl();
        if (!page.isLocalFile() || !localPageMayLoad(page, info.requestUrl()))
            info.block(true);
    }
};

// Hands the parse report (every other console message goes the usual way) and the
// engine's dialogs to the viewer.
class ViewerPage : public QWebEnginePage {
public:
    ViewerPage(htmlengine::PageClient *client, QString marker, QWebEngineProfile *profile, QObject *parent)
        : QWebEnginePage(profile, parent), m_client(client), m_marker(std::move(marker))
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
        connect(this, &QWebEnginePage::authenticationRequired, this, [this](const QUrl &url, QAuthenticator *auth) {
            QString user, password;
            if (!m_client->login(url, auth->realm(), &user, &password)) {
                // A null authenticator cancels the request; the server's refusal page is shown.
                *auth = QAuthenticator();
                return;
            }
            auth->setUser(user);
            auth->setPassword(password);
        });
    }

    QString m_certificateProblem;
    QUrl m_certificateSite;

protected:
    void javaScriptAlert(const QUrl &, const QString &msg) override { m_client->alert(msg); }
    bool javaScriptConfirm(const QUrl &, const QString &msg) override { return m_client->confirm(msg); }
    bool javaScriptPrompt(const QUrl &, const QString &msg, const QString &defaultValue, QString *result) override
    {
        return m_client->prompt(msg, defaultValue, result);
    }

    QStringList chooseFiles(FileSelectionMode, const QStringList &oldFiles, const QStringList &) override
    {
        // One file at a time.
        const QString file = m_client->chooseFile(oldFiles.value(0));
        return file.isEmpty() ? QStringList() : QStringList{file};
    }

    void javaScriptConsoleMessage(
        JavaScriptConsoleMessageLevel level, const QString &message, int line, const QString &source) override
    {
        if (message.startsWith(m_marker)) {
            m_client->parsed(message.mid(m_marker.size()).trimmed());
            return;
        }
        QWebEnginePage::javaScriptConsoleMessage(level, message, line, source);
    }

private:
    htmlengine::PageClient *m_client;
    QString m_marker;
};

class EnginePage : public htmlengine::Page {
public:
    EnginePage(QWidget *parent, htmlengine::PageClient *client, const QString &marker, QWebEngineProfile *profile)
        : m_view(new QWebEngineView(parent))
    {
        m_view->setObjectName(QStringLiteral("webView"));
        m_page = new ViewerPage(client, marker, profile, m_view);

        // Reports, from inside the page, that its document has been parsed.
        QWebEngineScript script;
        script.setName(QStringLiteral("quillane-parse-report"));
        script.setInjectionPoint(QWebEngineScript::DocumentReady);
        script.setWorldId(QWebEngineScript::ApplicationWorld);
        script.setRunsOnSubFrames(false);
        script.setSourceCode(QStringLiteral("console.log('%1 ' + location.href);").arg(marker));
        m_page->scripts().insert(script);
        m_view->setPage(m_page);

        QObject::connect(m_page, &QWebEnginePage::newWindowRequested, m_view, [client](QWebEngineNewWindowRequest &r) {
            // Not opened here: the browser makes a window of its own for it.
            client->newWindowRequested(r.requestedUrl(), r.isUserInitiated());
        });
        QObject::connect(m_page, &QWebEnginePage::renderProcessTerminated, m_view,
            [client](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                client->renderProcessEnded(status == QWebEnginePage::NormalTerminationStatus);
            });
        QObject::connect(m_page, &QWebEnginePage::loadingChanged, m_view, [client](const QWebEngineLoadingInfo &info) {
            if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
                client->loadStarted(info.url());
        });
        QObject::connect(
            m_page, &QWebEnginePage::loadFinished, m_view, [client](bool ok) { client->loadFinished(ok); });
    }

    // The view (and the page with it) goes with its parent, the viewer.
    ~EnginePage() override = default;

    QWidget *widget() const override { return m_view; }
    QWebEngineView *view() const override { return m_view; }
    QWebEnginePage *page() const override { return m_page; }
    void load(const QUrl &url) override { m_page->load(url); }
    void setHtml(const QString &html) override { m_page->setHtml(html); }
    void stop() override { m_view->stop(); }
    QUrl url() const override { return m_page->url(); }
    double zoomFactor() const override { return m_page->zoomFactor(); }
    void setZoomFactor(double factor) override { m_page->setZoomFactor(factor); }

    void findText(const QString &text, bool matchCase, bool backward, std::function<void(bool)> done) override
    {
        QWebEnginePage::FindFlags flags;
        if (matchCase)
            flags |= QWebEnginePage::FindCaseSensitively;
        if (backward)
            flags |= QWebEnginePage::FindBackward;
        m_page->findText(
            text, flags, [done](const QWebEngineFindTextResult &result) { done(result.numberOfMatches() > 0); });
    }

    QString certificateProblem() const override { return m_page->m_certificateProblem; }
    QUrl certificateSite() const override { return m_page->m_certificateSite; }
    void clearCertificateProblem() override { m_page->m_certificateProblem.clear(); }

private:
    QWebEngineView *m_view;
    ViewerPage *m_page;
};

} // namespace

class WebEnginePlugin : public QObject, public htmlengine::Engine {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QuillaneHtmlEngine_iid)
    Q_INTERFACES(htmlengine::Engine)

public:
    QWebEngineProfile *sharedProfile(const QString &storagePath, const QString &cachePath) override
    {
        if (!m_profile) {
            // A named profile keeps its data on disk.
            m_profile = new QWebEngineProfile(QStringLiteral("Quillane"), QCoreApplication::instance());
            m_profile->setPersistentStoragePath(storagePath);
            m_profile->setCachePath(cachePath);
            m_profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
            m_profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
            // A page that does not say how its text is encoded is read as UTF-8; the engine
            // still recognises other encodings from bytes that are no valid UTF-8, which it
            // does not do itself for UTF-8 on pages from the network.
            m_profile->settings()->setDefaultTextEncoding(QStringLiteral("UTF-8"));
            m_profile->setUrlRequestInterceptor(new LocalFileGuard(m_profile));
        }
        return m_profile;
    }

    htmlengine::Page *createPage(QWidget *parent, htmlengine::PageClient *client, const QString &parseMarker) override
    {
        return new EnginePage(parent, client, parseMarker, m_profile);
    }

    void onDownloadRequested(QObject *context, std::function<void(QObject *)> requested) override
    {
        connect(m_profile, &QWebEngineProfile::downloadRequested, context,
            [requested](QWebEngineDownloadRequest *download) { requested(download); });
    }

    void onDownloadChanged(QObject *download, QObject *context, std::function<void()> changed) override
    {
        auto *request = qobject_cast<QWebEngineDownloadRequest *>(download);
        if (!request)
            return;
        connect(request, &QWebEngineDownloadRequest::receivedBytesChanged, context, changed);
        connect(request, &QWebEngineDownloadRequest::stateChanged, context, changed);
    }

private:
    QPointer<QWebEngineProfile> m_profile;
};

#include "WebEnginePlugin.moc"
