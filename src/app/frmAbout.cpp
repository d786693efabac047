#include "app/frmAbout.h"

void ShowAboutBox(QWidget *, qint16) {}
