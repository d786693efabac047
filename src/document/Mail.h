#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class frmNotePad;

// Hands the window's plain text to the user's mail program as a new message, with the
// window's caption, unchanged, as its subject and no recipient; the mail program's compose
// window addresses and sends it. Returns at once. A failure the mail service reports later
// shows the set's error message: its title followed by the number, the description as its
// text. The window, its text and its Modified flag do not change.
void SendDocumentMail(frmNotePad *window, qint16 language);

namespace mail {

// The address goes to the mail program as one argument, and the system takes at most
// 128 KiB for one argument, its closing NUL included.
constexpr qsizetype MaxUriBytes = 128 * 1024 - 1;

// "mailto:?subject=...&body=...": UTF-8, every byte but letters, digits and "-._~"
// percent-encoded, so that line breaks travel as %0D%0A and nothing else is read into it.
QByteArray mailtoUri(const QString &subject, const QString &body);

// The title of the set's error message ("Mail Send Error", French "Erreur d'envoi").
QString errorTitle(qint16 language);
// What a failure of the mail service means, by its number.
QString errorDescription(int code);

} // namespace mail
