#include "platform/MailService.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QVariant>
#include <QString>

namespace platform {

MailService &MailService::instance()
{
    // Never destroyed: destroying a QProcess kills the program it runs, and the person may
    // still be writing the message when this program ends.
    static MailService *service = new MailService;
    return *service;
}

namespace {

// The desktop entry of an application by its id, as the desktop finds it: a "-" in the id
// may stand for a folder ("kde-mail.desktop" in kde/mail.desktop).
QString desktopEntryFile(const QString &id)
{
    QStringList candidates{id};
    for (qsizetype dash = id.indexOf(QLatin1Char('-')); dash > 0; dash = id.indexOf(QLatin1Char('-'), dash + 1)) {
        QString path = id;
        path[dash] = QLatin1Char('/');
        candidates << path;
    }
    for (const QString &candidate : std::as_const(candidates)) {
        const QString file = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, candidate);
        if (!file.isEmpty())
            return file;
    }
    return QString();
}

// The application of the entry handles web pages: a browser, not a mail program.
bool isWebBrowser(const QString &entryFile)
{
    QFile f(entryFile);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    bool inMain = false;
    for (const QByteArray &raw : f.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inMain = line == "[Desktop Entry]";
            continue;
        }
        if (!inMain)
            continue;
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray key = line.left(eq).trimmed();
        const QList<QByteArray> values = line.mid(eq + 1).trimmed().split(';');
        if (key == "Categories" && values.contains("WebBrowser"))
            return true;
        if (key == "MimeType"
            && (values.contains("x-scheme-handler/http") || values.contains("x-scheme-handler/https")))
            return true;
    }
    return false;
}

} // namespace

bool MailService::hasMailHandler()
{
    if (!qEnvironmentVariableIsEmpty("MAILER"))
        return true;
    QProcess query;
    query.setProgram(QStringLiteral("xdg-mime"));
    query.setArguments({QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/mailto")});
    query.setStandardInputFile(QProcess::nullDevice());
    query.setStandardErrorFile(QProcess::nullDevice());
    query.start();
    if (!query.waitForStarted(5000) || !query.waitForFinished(5000) || query.exitStatus() != QProcess::NormalExit
        || query.exitCode() != 0) {
        query.kill();
        query.waitForFinished(1000);
        return true;
    }
    const QString id = QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed().section(QLatin1Char('\n'), 0, 0);
    if (id.isEmpty())
        return false;
    const QString entry = desktopEntryFile(id);
    return !entry.isEmpty() && !isWebBrowser(entry);
}

void MailService::send(const QByteArray &mailtoUri, std::function<void(int)> done)
{
    // No parent, and not deleted while it runs, for the same reason.
    auto *process = new QProcess;
    process->setProgram(QStringLiteral("xdg-email"));
    process->setArguments({QString::fromLatin1(mailtoUri)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    ++m_running;
    connect(process, &QProcess::finished, this, [this, process, done](int exitCode, QProcess::ExitStatus status) {
        end(process, done, status == QProcess::NormalExit ? exitCode : ActionFailed);
    });
    connect(process, &QProcess::errorOccurred, this, [this, process, done](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            end(process, done, NoTool);
    });
    process->start();
}

void MailService::end(QProcess *process, const std::function<void(int)> &done, int code)
{
    // One end per process, whichever signal comes first.
    if (process->property("ended").toBool())
        return;
    process->setProperty("ended", true);
    --m_running;
    process->deleteLater();
    if (done)
        done(code);
    emit finished(code);
}

} // namespace platform
