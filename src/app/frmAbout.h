#pragma once

#include <QtGlobal>

class QWidget;

// The About box in the language of the command that opens it (0 to 4), modal.
void ShowAboutBox(QWidget *parent, qint16 language);
