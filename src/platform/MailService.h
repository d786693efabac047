#pragma once

#include <QByteArray>
#include <QObject>

#include <functional>

class QProcess;

namespace platform {

// The mail service: hands a mailto: address to the desktop's mail program through
// xdg-email, started without a shell with the address as its one argument. The call
// returns at once; the mail program's compose window may stay up as long as the person
// likes. Its exit code comes back later (0 sent on, else xdg-email's failure codes; a
// missing xdg-email counts as 3, no tool found). A mail program still running when the
// program ends is left running.
class MailService : public QObject {
    Q_OBJECT
public:
    static MailService &instance();

    // xdg-email's exit codes.
    enum Code { Success = 0, SyntaxError = 1, FileMissing = 2, NoTool = 3, ActionFailed = 4, NoPermission = 5 };

    // Whether the desktop has a mail program to hand a message to. With none, xdg-email
    // gives the address to the web browser, which may hand it straight back to the desktop,
    // window after window. MAILER names a program of the user's choice; else the handler of
    // mailto: addresses that xdg-mime names must be no web browser. When xdg-mime cannot
    // be asked the answer is yes: xdg-email then says what is wrong itself.
    static bool hasMailHandler();

    // Starts xdg-email with the address; done runs on this thread once it has ended.
    void send(const QByteArray &mailtoUri, std::function<void(int code)> done);

    // Mail programs started and not yet ended.
    int running() const { return m_running; }

signals:
    // After done has run.
    void finished(int code);

private:
    MailService() = default;
    void end(QProcess *process, const std::function<void(int)> &done, int code);

    int m_running = 0;
};

} // namespace platform
