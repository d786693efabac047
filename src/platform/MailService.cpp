#include "platform/MailService.h"

#include <QProcess>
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
