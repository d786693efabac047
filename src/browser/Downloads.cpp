#include "browser/Downloads.h"

#include "document/DocumentHost.h"
#include "components/HtmlViewer.h"
#include <QWidget>
#include "platform/IndexedStatusBar.h"
#include "platform/Modal.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

namespace {

QString kilobytes(qint64 bytes) { return QString::number((bytes + 1023) / 1024) + QStringLiteral(" KB"); }

} // namespace

void Downloads::watch(DocumentHost &host)
{
    if (!host.hostWidget()->findChild<Downloads *>(QStringLiteral("downloads"), Qt::FindDirectChildrenOnly))
        new Downloads(host);
}

Downloads::Downloads(DocumentHost &host) : QObject(host.hostWidget()), m_host(host)
{
    setObjectName(QStringLiteral("downloads"));
    connect(HtmlViewer::sharedProfile(), &QWebEngineProfile::downloadRequested, this, &Downloads::onRequested);
}

void Downloads::setStatus(const QString &text)
{
    m_host.statusBar()->setPanelText(m_host.statusPanel(), text);
}

void Downloads::onRequested(QWebEngineDownloadRequest *download)
{
    platform::ModalQuestion q;
    q.kind = platform::ModalQuestion::SaveFile;
    q.title = QStringLiteral("Save As");
    q.file.fileName = QDir(download->downloadDirectory()).filePath(download->downloadFileName());
    q.file.filter = QStringLiteral("All Files (*.*)|*.*");
    q.file.initDir = download->downloadDirectory();
    q.file.overwritePrompt = true;
    // The engine may take the request back while the person chooses (its page closed).
    QPointer<QWebEngineDownloadRequest> request(download);
    const platform::ModalAnswer answer = platform::ask(q, m_host.hostWidget());
    if (!request)
        return;
    if (!answer.accepted || answer.fileName.isEmpty()) {
        download->cancel();
        setStatus(QStringLiteral("Download cancelled: ") + download->downloadFileName());
        return;
    }
    const QFileInfo target(answer.fileName);
    download->setDownloadDirectory(target.absolutePath());
    download->setDownloadFileName(target.fileName());
    connect(download, &QWebEngineDownloadRequest::receivedBytesChanged, this, [this, download] { report(download); });
    connect(download, &QWebEngineDownloadRequest::stateChanged, this, [this, download] { report(download); });
    download->accept();
    report(download);
}

void Downloads::report(QWebEngineDownloadRequest *download)
{
    const QString name = download->downloadFileName();
    switch (download->state()) {
    case QWebEngineDownloadRequest::DownloadRequested:
    case QWebEngineDownloadRequest::DownloadInProgress: {
        const qint64 total = download->totalBytes();
        QString text = QStringLiteral("Downloading ") + name + QStringLiteral(": ") + kilobytes(download->receivedBytes());
        if (total > 0)
            text += QStringLiteral(" of ") + kilobytes(total);
        setStatus(text);
        break;
    }
    case QWebEngineDownloadRequest::DownloadCompleted:
        setStatus(QStringLiteral("Download complete: ")
                  + QDir::toNativeSeparators(QDir(download->downloadDirectory()).filePath(name)));
        break;
    case QWebEngineDownloadRequest::DownloadCancelled:
        setStatus(QStringLiteral("Download cancelled: ") + name);
        break;
    case QWebEngineDownloadRequest::DownloadInterrupted:
        setStatus(QStringLiteral("Download failed: ") + name + QStringLiteral(" (")
                  + download->interruptReasonString() + QStringLiteral(")"));
        break;
    }
}
