#pragma once

// The seam between the HTML viewer and the web engine. The engine's libraries (and the Qt
// Quick and GL libraries they pull in) are not linked into the program: they come with a
// plugin of our own, loaded when the first viewer needs its engine (see HtmlEngineLoader).
//
// Everything here is abstract and inline, so the plugin needs no symbol of the program and
// the program none of the plugin: they meet through these virtual functions alone.

#include <QString>
#include <QUrl>
#include <QtPlugin>

#include <functional>

class QObject;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;
class QWidget;

namespace htmlengine {

// What the engine's page asks of the viewer: the dialogs a page may open, answered through
// the program's modal seam, and what happened to it.
class PageClient {
public:
    virtual ~PageClient() = default;

    virtual void alert(const QString &message) = 0;
    virtual bool confirm(const QString &message) = 0;
    // False when the person declined.
    virtual bool prompt(const QString &message, const QString &defaultValue, QString *result) = 0;
    // One file, or an empty name when the person declined.
    virtual QString chooseFile(const QString &oldFile) = 0;
    // False when the person declined the login.
    virtual bool login(const QUrl &url, const QString &realm, QString *user, QString *password) = 0;

    // A load started (the engine's start of a navigation), with its address.
    virtual void loadStarted(const QUrl &url) = 0;
    virtual void loadFinished(bool ok) = 0;
    // The parse report from inside the page, with the page's address.
    virtual void parsed(const QString &href) = 0;
    virtual void newWindowRequested(const QUrl &url, bool userInitiated) = 0;
    // The page's process ended; `normal` when it ended of itself.
    virtual void renderProcessEnded(bool normal) = 0;
};

// One viewer's page and view.
class Page {
public:
    virtual ~Page() = default;

    // The engine's view widget; the viewer places it in its layout and owns it from then.
    virtual QWidget *widget() const = 0;
    virtual QWebEngineView *view() const = 0;
    virtual QWebEnginePage *page() const = 0;

    virtual void load(const QUrl &url) = 0;
    virtual void setHtml(const QString &html) = 0;
    virtual void stop() = 0;
    virtual QUrl url() const = 0;
    virtual double zoomFactor() const = 0;
    virtual void setZoomFactor(double factor) = 0;
    virtual void findText(const QString &text, bool matchCase, bool backward, std::function<void(bool found)> done) = 0;

    // What was wrong with the last certificate the page refused, and the scheme, host and
    // port of its address; clearCertificateProblem() forgets it.
    virtual QString certificateProblem() const = 0;
    virtual QUrl certificateSite() const = 0;
    virtual void clearCertificateProblem() = 0;
};

// The plugin's entry: the shared profile and the pages made on it.
class Engine {
public:
    virtual ~Engine() = default;

    // Makes the profile every page shares, on first use: cookies and cache on disk in the
    // given folders, the local file guard in place.
    virtual QWebEngineProfile *sharedProfile(const QString &storagePath, const QString &cachePath) = 0;
    // A page on the shared profile whose view is a child of `parent`; `parseMarker` starts
    // the console message the parse report sends. The client outlives the page.
    virtual Page *createPage(QWidget *parent, PageClient *client, const QString &parseMarker) = 0;

    // Calls `requested` with each download the shared profile is asked for (an object of
    // the engine's download type, read and driven through its properties and slots), for as
    // long as `context` lives.
    virtual void onDownloadRequested(QObject *context, std::function<void(QObject *download)> requested) = 0;
    // Calls `changed` whenever the download's state or progress changes, while `context` lives.
    virtual void onDownloadChanged(QObject *download, QObject *context, std::function<void()> changed) = 0;
};

} // namespace htmlengine

#define QuillaneHtmlEngine_iid "org.quillane.HtmlEngine/1"
Q_DECLARE_INTERFACE(htmlengine::Engine, QuillaneHtmlEngine_iid)
