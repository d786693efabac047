#pragma once

#include <QHash>
#include <QObject>
#include <QString>

class DocumentHost;
class QUrl;

// Downloads of every browser window: each asks where to save (the Save dialog, through the
// modal seam), then shows its progress and its end in the frame's status text panel; one
// that fails says so in a message too. The engine's downloads are read and driven through
// their properties and slots, so this needs none of the engine's libraries.
class Downloads : public QObject {
    Q_OBJECT
public:
    // The name the Save dialog proposes for a file the server suggested as `suggested`: its
    // last part alone (no folder, whatever the separators), without control characters and
    // without leading dots or spaces, at most 255 bytes; the address's own last part when
    // nothing is left, else "download".
    static QString proposedFileName(const QString &suggested, const QUrl &address);
    // Where the Save dialog opens: the desktop's Downloads folder (made when the desktop
    // names one that is missing), an existing Downloads folder, else the home folder.
    static QString downloadFolder();

private:
    friend class BrowserSession; // the one owner (BrowserSession::watchDownloads)
    // Watches the shared web profile for downloads.
    explicit Downloads(DocumentHost &host);
    void onRequested(QObject *download);
    // Saves the download at the chosen place.
    void start(QObject *download, const QString &target);
    void report(QObject *download);
    void sayFailed(QObject *download, const QString &target, const QString &reason);
    void setStatus(const QString &text);

    DocumentHost &m_host;
    QHash<quint32, QString> m_targets; // the place chosen for each download, by its id
};
