#include "document/Mail.h"

#include "components/RichTextControl.h"
#include "document/frmNotePad.h"
#include "i18n/MenuTable.h"
#include "platform/MailService.h"
#include "platform/Modal.h"

#include <QPointer>

namespace mail {

QByteArray mailtoUri(const QString &subject, const QString &body)
{
    return QByteArrayLiteral("mailto:?subject=") + subject.toUtf8().toPercentEncoding() + QByteArrayLiteral("&body=")
        + body.toUtf8().toPercentEncoding();
}

QString errorTitle(qint16 language)
{
    // Every language but French gets the English title.
    return language == i18n::French ? QStringLiteral("Erreur d'envoi") : QStringLiteral("Mail Send Error");
}

QString errorDescription(int code)
{
    // The meanings of xdg-email's exit codes.
    switch (code) {
    case platform::MailService::SyntaxError: return QStringLiteral("Error in command line syntax.");
    case platform::MailService::FileMissing:
        return QStringLiteral("One of the files passed on the command line did not exist.");
    case platform::MailService::NoTool: return QStringLiteral("A required tool could not be found.");
    case platform::MailService::ActionFailed: return QStringLiteral("The action failed.");
    case platform::MailService::NoPermission:
        return QStringLiteral("No permission to read one of the files passed on the command line.");
    default: return QStringLiteral("The mail program ended with the code %1.").arg(code);
    }
}

} // namespace mail

void SendDocumentMail(frmNotePad *window, qint16 language)
{
    if (!window || !window->Text1)
        return;
    const QByteArray uri = mail::mailtoUri(window->caption(), window->Text1->Text());
    if (uri.size() > mail::MaxUriBytes) {
        // Half a message would be worse than none.
        platform::messageBox(QStringLiteral("The text of %1 is too long to send as a message. "
                                            "Save the document and attach the file to a message instead.")
                                 .arg(window->caption()),
            platform::MsgStyle::Exclamation, QStringLiteral("Quillane"), window);
        return;
    }
    const QString title = mail::errorTitle(language);
    if (!platform::MailService::hasMailHandler()) {
        // Nothing to hand the message to: xdg-email would give it to the web browser.
        platform::messageBox(QStringLiteral("No mail program is set up on this desktop, so the message cannot be "
                                            "handed on. Install a mail program or choose one for e-mail in the "
                                            "desktop's settings, then send it again."),
            platform::MsgStyle::Exclamation, title, window);
        return;
    }
    QPointer<frmNotePad> parent(window);
    platform::MailService::instance().send(uri, [title, parent](int code) {
        if (code == platform::MailService::Success)
            return;
        // The number follows the title with its sign position: a space before a positive one.
        const QString number = code < 0 ? QString::number(code) : QStringLiteral(" ") + QString::number(code);
        platform::messageBox(mail::errorDescription(code), platform::MsgStyle::Critical, title + number, parent.data());
    });
}
