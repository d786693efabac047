#pragma once

#include <QtGlobal>

class frmNotePad;

// Hands the window's text to the mail service as a message whose subject is its caption;
// `language` is that of the menu set whose item was used.
void SendDocumentMail(frmNotePad *window, qint16 language);
