#include "browser/Downloads.h"

#include "document/DocumentHost.h"
#include "components/HtmlEngine.h"
#include "components/HtmlEngineLoader.h"
#include "components/HtmlViewer.h"
#include <QWidget>
#include "platform/IndexedStatusBar.h"
#include "platform/Modal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTextStream>
#include <QUrl>

namespace {

// Rounds up, so that a started kilobyte counts: 0 bytes give 0 KB, 1 byte gives 1 KB and 1025
// bytes give 2 KB.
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

// Why a download was interrupted, in words. The engine's own texts are not used: some
// reasons it does not know (a server that sends less than it announced) it calls a cancel
// by the user.
QString interruptReason(const QObject *download)
{
    switch (download->property("interruptReason").toInt()) {
    case 1: return QStringLiteral("the file could not be written");
    case 2: return QStringLiteral("access to the file was denied");
    case 3: return QStringLiteral("there is no space left on the disk");
    case 5: return QStringLiteral("the file name is too long");
    case 6: return QStringLiteral("the file is too large for the disk");
    case 7: return QStringLiteral("a virus was found in the file");
    case 10: return QStringLiteral("the file could not be written for the moment (it may be in use)");
    case 11: return QStringLiteral("files like this one are blocked");
    case 12: return QStringLiteral("a security check of the file failed");
    case 13: return QStringLiteral("the file on disk is shorter than expected");
    case 14: return QStringLiteral("the file on disk is not what was downloaded");
    case 20: return QStringLiteral("the network failed");
    case 21: return QStringLiteral("the network did not answer in time");
    case 22: return QStringLiteral("the network connection was lost");
    case 23: return QStringLiteral("the server is down");
    case 24: return QStringLiteral("the network refused the request");
    case 30: return QStringLiteral("the server failed");
    case 33: return QStringLiteral("the server does not have the file");
    case 34: return QStringLiteral("the server refused access without a login");
    case 35: return QStringLiteral("the server's certificate is not trusted");
    case 36: return QStringLiteral("the server forbids access");
    case 37: return QStringLiteral("the server could not be reached");
    case 38: return QStringLiteral("the server sent less than it announced");
    case 39: return QStringLiteral("the server sent it on to another site");
    case 40: return QStringLiteral("it was cancelled");
    case 41: return QStringLiteral("the program was closing");
    case 50: return QStringLiteral("the web engine crashed");
    default: return download->property("interruptReasonString").toString();
    }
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

Downloads::Downloads(DocumentHost &host) : m_host(host)
{
    // The profile comes first: the engine watches it for downloads.
    if (HtmlViewer::sharedProfile())
        htmlengine::loadEngine()->onDownloadRequested(this, [this](QObject *download) { onRequested(download); });
}

void Downloads::setStatus(const QString &text) { m_host.statusBar()->setPanelText(m_host.statusPanel(), text); }

void Downloads::onRequested(QObject *download)
{
    // The engine asks again for a download it starts over (after the connection broke):
    // it goes on to the place already chosen.
    if (const auto known = m_targets.constFind(download->property("id").toUInt()); known != m_targets.cend()) {
        start(download, *known);
        return;
    }
    // The server suggests a name only: where the file goes is the person's choice, in a
    // folder of their own to begin with.
    const QString folder = downloadFolder();
    const QString name =
        proposedFileName(download->property("suggestedFileName").toString(), download->property("url").toUrl());
    platform::ModalQuestion q;
    q.kind = platform::ModalQuestion::SaveFile;
    q.title = QStringLiteral("Save As");
    q.file.fileName = QDir(folder).filePath(name);
    q.file.filter = QStringLiteral("All Files (*.*)|*.*");
    q.file.initDir = folder;
    q.file.overwritePrompt = true;
    // The engine may take the request back while the person chooses (its page closed).
    QPointer<QObject> request(download);
    const platform::ModalAnswer answer = platform::ask(q, m_host.hostWidget());
    if (!request)
        return;
    if (!answer.accepted || answer.fileName.isEmpty()) {
        QMetaObject::invokeMethod(download, "cancel");
        setStatus(QStringLiteral("Download cancelled: ") + name);
        return;
    }
    // A bare name typed into the dialog goes into the folder it showed, never into the
    // program's working folder.
    const QString target = QDir(folder).absoluteFilePath(answer.fileName);
    // The engine gives up on a folder it cannot write to without a reason of its own.
    QTemporaryFile probe(QFileInfo(target).absolutePath() + QStringLiteral("/.quillane-download-XXXXXX"));
    if (!probe.open()) {
        QMetaObject::invokeMethod(download, "cancel");
        sayFailed(download, target, probe.errorString());
        return;
    }
    probe.remove();
    m_targets.insert(download->property("id").toUInt(), target);
    start(download, target);
}

void Downloads::start(QObject *download, const QString &target)
{
    const QFileInfo file(target);
    download->setProperty("downloadDirectory", file.absolutePath());
    download->setProperty("downloadFileName", file.fileName());
    if (!download->property("watched").toBool()) {
        download->setProperty("watched", true);
        htmlengine::loadEngine()->onDownloadChanged(download, this, [this, download] { report(download); });
    }
    QMetaObject::invokeMethod(download, "accept");
    report(download);
}

void Downloads::sayFailed(QObject *download, const QString &target, const QString &reason)
{
    setStatus(QStringLiteral("Download failed: ") + QFileInfo(target).fileName() + QStringLiteral(" (") + reason
        + QStringLiteral(")"));
    // Said once, though the engine may report the state more than once.
    if (download->property("failureSaid").toBool())
        return;
    download->setProperty("failureSaid", true);
    platform::messageBox(
        QStringLiteral("The download of %1 to %2 failed: %3.")
            .arg(download->property("url").toUrl().toString(), QDir::toNativeSeparators(target), reason),
        platform::MsgStyle::OkOnly | platform::MsgStyle::Exclamation, QStringLiteral("Quillane"), m_host.hostWidget());
}

void Downloads::report(QObject *download)
{
    // The engine's download states, in its order.
    enum State { Requested, InProgress, Completed, Cancelled, Interrupted };
    const QString name = download->property("downloadFileName").toString();
    const QString folder = download->property("downloadDirectory").toString();
    switch (download->property("state").toInt()) {
    case Requested:
    case InProgress: {
        const qint64 total = download->property("totalBytes").toLongLong();
        QString text = QStringLiteral("Downloading ") + name + QStringLiteral(": ")
            + kilobytes(download->property("receivedBytes").toLongLong());
        if (total > 0)
            text += QStringLiteral(" of ") + kilobytes(total);
        setStatus(text);
        break;
    }
    case Completed:
        setStatus(QStringLiteral("Download complete: ") + QDir::toNativeSeparators(QDir(folder).filePath(name)));
        break;
    case Cancelled:
        // Nothing here cancels an accepted download: the engine gave it up.
        sayFailed(
            download, QDir(folder).filePath(name), QStringLiteral("the web engine stopped it before it was complete"));
        break;
    case Interrupted: sayFailed(download, QDir(folder).filePath(name), interruptReason(download)); break;
    }
}
