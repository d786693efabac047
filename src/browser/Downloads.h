#pragma once

#include <QObject>

class DocumentHost;
class QWebEngineDownloadRequest;

// Downloads of every browser window: each asks where to save (the Save dialog, through the
// modal seam), then shows its progress and its end in the frame's status text panel.
class Downloads : public QObject {
    Q_OBJECT
public:
    // Starts watching the shared web profile for downloads (once per frame).
    static void watch(DocumentHost &host);

private:
    explicit Downloads(DocumentHost &host);
    void onRequested(QWebEngineDownloadRequest *download);
    void report(QWebEngineDownloadRequest *download);
    void setStatus(const QString &text);

    DocumentHost &m_host;
};
