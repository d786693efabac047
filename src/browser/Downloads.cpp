#include "browser/Downloads.h"

#include "document/DocumentHost.h"
#include "components/HtmlViewer.h"
#include <QWidget>
#include "platform/IndexedStatusBar.h"
#include "platform/Modal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

namespace {

QString kilobytes(qint64 bytes) { return QString::number((bytes + 1023) / 1024) + QStringLiteral(" KB"); }

// Characters a proposed name drops: controls, and the direction marks that make a name
// read otherwise than it is ("evil\u202Etxt.exe").
bool dropped(QChar c)
{
    const char16_t u = c.unicode();
    return c.category() == QChar::Other_Control || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E)
           || (u >= 0x2066 && u <= 0x2069);
}

QString cleanName(QString name)
{
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1);
    name.removeIf(dropped);
    name = name.trimmed();
    qsizetype lead = 0;
    while (lead < name.size() && (name[lead] == QLatin1Char('.') || name[lead].isSpace()))
        ++lead;
    name.remove(0, lead);
    // Within the usual limit of a name, keeping the extension.
    while (name.toUtf8().size() > 255) {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const qsizetype cut = dot > 0 && name.size() - dot <= 16 ? dot - 1 : name.size() - 1;
        name.remove(cut, 1);
    }
    return name;
}

// Whether the desktop's list of user folders names a Downloads folder.
bool desktopNamesDownloads()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    QFile file(config + QStringLiteral("/user-dirs.dirs"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&file);
    while (!in.atEnd())
        if (in.readLine().trimmed().startsWith(QLatin1String("XDG_DOWNLOAD_DIR=")))
            return true;
    return false;
}

} // namespace

QString Downloads::proposedFileName(const QString &suggested, const QUrl &address)
{
    QString name = cleanName(suggested);
    if (name.isEmpty())
        name = cleanName(address.fileName());
    return name.isEmpty() ? QStringLiteral("download") : name;
}

QString Downloads::downloadFolder()
{
    const QString home = QDir::homePath();
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!folder.isEmpty() && QDir::isAbsolutePath(folder) && QDir(folder) != QDir(home)) {
        if (QFileInfo(folder).isDir())
            return folder;
        if (desktopNamesDownloads() && QDir().mkpath(folder))
            return folder;
    }
    return home;
}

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
    // The server suggests a name only: where the file goes is the person's choice, in a
    // folder of their own to begin with.
    const QString folder = downloadFolder();
    const QString name = proposedFileName(download->suggestedFileName(), download->url());
    platform::ModalQuestion q;
    q.kind = platform::ModalQuestion::SaveFile;
    q.title = QStringLiteral("Save As");
    q.file.fileName = QDir(folder).filePath(name);
    q.file.filter = QStringLiteral("All Files (*.*)|*.*");
    q.file.initDir = folder;
    q.file.overwritePrompt = true;
    const platform::ModalAnswer answer = platform::ask(q, m_host.hostWidget());
    if (!answer.accepted || answer.fileName.isEmpty()) {
        download->cancel();
        setStatus(QStringLiteral("Download cancelled: ") + name);
        return;
    }
    // A bare name typed into the dialog goes into the folder it showed, never into the
    // program's working folder.
    const QFileInfo target(QDir(folder).absoluteFilePath(answer.fileName));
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
    case QWebEngineDownloadRequest::DownloadInterrupted: {
        setStatus(QStringLiteral("Download failed: ") + name + QStringLiteral(" (")
                  + download->interruptReasonString() + QStringLiteral(")"));
        // Said once, though the engine may report the state more than once.
        if (download->property("failureSaid").toBool())
            break;
        download->setProperty("failureSaid", true);
        const QString path = QDir::toNativeSeparators(QDir(download->downloadDirectory()).filePath(name));
        platform::messageBox(QStringLiteral("The download of %1 to %2 failed: %3.")
                                 .arg(download->url().toString(), path, download->interruptReasonString()),
                             platform::MsgStyle::OkOnly | platform::MsgStyle::Exclamation, QStringLiteral("Quillane"),
                             m_host.hostWidget());
        break;
    }
    }
}
