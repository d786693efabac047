#pragma once

#include "document/DocumentHost.h"
#include "document/PlainText.h"
#include "platform/SafeFile.h"

#include <QMdiSubWindow>
#include <QPointer>

class HtmlViewer;
class RichTextControl;
namespace i18n {
class MenuSet;
}
namespace platform {
class CommonDialog;
}

// The document window: an editor (its rich-text control Text1 shown) or a browser (its
// HTML viewer HTML1 shown), with the five menu sets. The frame that holds it is reached only
// through DocumentHost; the commands of its menus go to the host's dispatcher.
class frmNotePad : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit frmNotePad(DocumentHost &host);
    ~frmNotePad() override;

    RichTextControl *Text1 = nullptr;
    HtmlViewer *HTML1 = nullptr;
    platform::CommonDialog *CommonDialog1 = nullptr;

    DocumentHost &host() const { return m_host; }

    // The file as it was chosen, in its true letter case; the caption shows it upper-cased.
    QString filePath;
    // How the plain text of the file was encoded, so that a save writes it back alike.
    plaintext::Encoding textEncoding = plaintext::Encoding::Utf8;
    bool textBom = false;
    // The line breaks the file had, which a plain-text save writes back; a new text gets LF.
    plaintext::LineEnd textLineEnd = plaintext::LineEnd::Lf;
    // The file was read as plain text (it was not RTF): every save keeps it plain text,
    // unless it is saved under a name ending in .rtf.
    bool readAsPlainText = false;
    // The file as this window last read or wrote it, to notice changes by other programs.
    platform::FileStamp diskStamp;

    // The slot number as decimal text. Setting it the first time runs the load step.
    QString tag() const { return m_tag; }
    void setTag(const QString &tag);

    QString caption() const { return windowTitle(); }
    void setCaption(const QString &caption) { setWindowTitle(caption); }

    // The language of the menu set the window shows.
    qint16 language() const { return m_language; }
    // Switches the window's menus (and the language indicator) to another language.
    void switchLanguage(qint16 target);

    // The window's role: which control shows, where the focus goes, which bars the frame shows.
    WindowRole role() const { return m_role; }
    void setRole(WindowRole role);
    bool isBrowser() const { return m_role == WindowRole::Browser; }

    // The state record of this window's slot (through its tag); nullptr before the tag is set.
    DocumentState *state() const;

    i18n::MenuSet &menus() const { return *m_menus; }

    // Asks whether the window may close (the save prompt for a modified text). True: it may.
    bool queryClose();
    // Closes without asking again, once queryClose() has agreed (the frame's shutdown).
    void closeAgreed();

    // While one of these lives (the save prompt is up, a print of the window runs), the
    // window refuses to close: a close typed ahead into such a loop would otherwise delete
    // the window under the code that waits on it. The frame's shutdown is refused alike.
    class Busy {
    public:
        explicit Busy(frmNotePad *window);
        ~Busy();
        Busy(const Busy &) = delete;
        Busy &operator=(const Busy &) = delete;

    private:
        QPointer<frmNotePad> m_window;
    };
    // True also while a question of the window's own (its page's alert, its save prompt) is up.
    bool isBusy() const;

    // The frame made this window active.
    void activated();

    // The size the load step gave the window; arranging the children keeps to it.
    QSize sizeHint() const override;

signals:
    // Text1 gained the keyboard focus.
    void textFocused();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void load();
    void unload();
    void layoutClient();
    void markModified();

    DocumentHost &m_host;
    QWidget *m_client = nullptr;
    i18n::MenuSet *m_menus = nullptr;
    QString m_tag;
    QSize m_designSize;
    qint16 m_language = 0;
    WindowRole m_role = WindowRole::Editor;
    bool m_loaded = false;
    bool m_closeAgreed = false;
    bool m_unloaded = false;
    int m_busy = 0;
    bool m_closeAfterSave = false; // a close waits for the save being written
};

// Creates and shows an empty editor window "Untitled:<slot>".
void NewDocumentWindow(DocumentHost &host);

// Makes the line width of the control match the printer's, less the margins (twips), and
// returns it.
int MatchPrinterLayout(RichTextControl *control, int leftMargin, int rightMargin);
