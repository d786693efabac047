#pragma once

#include <QString>
#include <QStringList>

// Texts of the two dialogs that speak the menu language: the find dialog's captions and the
// About box's lines. Languages are numbered as everywhere: 0 English ... 4 Italian.
namespace i18n {

// Captions of the find dialog in one language. A null string means "not set": the control
// keeps the caption it has.
struct FindDialogTexts {
    QString caption;   // the dialog's title
    QString label1;    // the label before the text box
    QString matchCase; // chkCase
    QString direction; // Frame1
    QString up;        // optDirection(0)
    QString down;      // optDirection(1)
    QString find;      // cmdFind
    QString cancel;    // cmdcancel
};

// The captions for a language; English gives the design captions. Out-of-range numbers give
// the English ones too.
FindDialogTexts findDialogTexts(int language);

// What the About box shows for a language: the title (null for English, which keeps the
// design caption "About") and the version and platform lines.
struct AboutTexts {
    QString title;
    QString versionLine;
    QString platformLine;
};
AboutTexts aboutTexts(int language);

// The design caption of the About box.
QString aboutDesignCaption();

// The lines under the version and platform lines of every About box.
QStringList aboutCreditLines();

// The whole About text: version line, platform line, then the credit lines, each separated
// from the next by one line feed and nothing after the last.
QString aboutText(int language);

} // namespace i18n
