#include "document/Mail.h"

void SendDocumentMail(frmNotePad *, qint16) {}
