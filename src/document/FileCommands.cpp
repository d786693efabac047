#include "document/FileCommands.h"

#include "components/RichTextControl.h"
#include "document/PlainText.h"
#include "document/frmNotePad.h"
#include "i18n/MenuSet.h"
#include "platform/CommonDialog.h"
#include "platform/Modal.h"
#include "platform/Screen.h"
#include "settings/SettingsArea.h"

#include <QAction>
#include <QFile>
#include <QSaveFile>

#include <new>

#include <unistd.h>

namespace {

const QString AppTitle = QStringLiteral("Quillane");
const QString RecentApp = QStringLiteral("Vorpane");
const QString RecentSection = QStringLiteral("Recent Files");
constexpr int RecentCount = 4;
constexpr qsizetype LongTextCharacters = 4 << 20;
constexpr int LinesPerParagraphInLongTexts = 200;

using platform::Hourglass;

// Files larger than this are refused with a message instead of exhausting memory: the
// bytes, their text and the document each take a copy.
qint64 largestOpenableFile()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return qint64(2) << 30;
    return qMax<qint64>(qint64(256) << 20, qint64(pages) * pageSize / 8);
}

void showFailure(const QString &text)
{
    platform::messageBox(text, platform::MsgStyle::Exclamation, AppTitle);
}

// Writes the window's text as plain text through a save file, so a failure leaves the old
// file as it was.
FileError writePlainText(frmNotePad *window, const QString &path)
{
    plaintext::Encoding used;
    const QByteArray bytes = plaintext::encode(window->Text1->Text(), window->textEncoding, window->textBom, &used);
    QSaveFile file(path);
    FileError error;
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        error.number = file.error() != QFileDevice::NoError ? int(file.error()) : int(QFileDevice::WriteError);
        error.text = file.errorString();
        return error;
    }
    window->textEncoding = used;
    return error;
}

QString settingKey(int k) { return QStringLiteral("RecentFile") + QString::number(k); }

} // namespace

bool IsUntitled(const QString &caption) { return caption.left(8) == QLatin1String("Untitled") && caption.size() >= 8; }

QString FileNameForWriting(const frmNotePad *window, const QString &name)
{
    if (!window->filePath.isEmpty() && name == window->caption() && window->filePath.toUpper() == name)
        return window->filePath;
    return name;
}

void ChooseAndOpenFile(DocumentHost &host)
{
    platform::CommonDialog &d = host.fileDialog();
    d.FileName.clear();
    d.Filter = QStringLiteral("Text Files (*.txt)|*.txt|RTF Files (*.rtf)|*.rtf|All Files (*.*)|*.*");
    d.FilterIndex = 2;
    d.Flags = 0x281000;
    d.DefaultExt = QStringLiteral(".rtf");
    if (d.ShowOpen() == platform::CommonDialog::CancelErrorNumber || d.FileName.isEmpty())
        return;
    const QString name = d.FileName;
    OpenDocumentFile(host, name);
    RememberRecentFile(host, name);
}

void OpenDocumentFile(DocumentHost &host, const QString &name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        platform::messageBox(QStringLiteral("Can't open file: ") + name, platform::MsgStyle::OkOnly, AppTitle);
        return;
    }
    if (file.size() > largestOpenableFile()) {
        platform::messageBox(QStringLiteral("The file %1 is too large to open (%2 MB).")
                                 .arg(name).arg(file.size() >> 20),
                             platform::MsgStyle::Exclamation, AppTitle);
        return;
    }
    Hourglass hourglass;
    NewWindowRequest request;
    request.caption = name.toUpper();
    request.fill = [&](frmNotePad &window) {
        window.filePath = name;
        try {
            const QByteArray bytes = file.readAll();
            file.close();
            // An RTF file shows with its formatting; anything else as its raw text.
            if (!window.Text1->loadRtf(bytes)) {
                const plaintext::Decoded decoded = plaintext::decode(bytes);
                window.textEncoding = decoded.encoding;
                window.textBom = decoded.bom;
                // Very long texts keep their lines in groups: typing stays quick.
                if (decoded.text.size() > LongTextCharacters)
                    window.Text1->setTextInGroups(decoded.text, LinesPerParagraphInLongTexts);
                else
                    window.Text1->setText(decoded.text);
            }
        } catch (const std::bad_alloc &) {
            window.Text1->setText(QString());
            platform::messageBox(QStringLiteral("There is not enough memory to open %1.").arg(name),
                                 platform::MsgStyle::Exclamation, AppTitle);
        }
        return true;
    };
    host.createDocumentWindow(request);
}

SaveChoice ChooseSaveFile(frmNotePad *window, const QString &initialName)
{
    platform::CommonDialog &d = window->host().fileDialog();
    d.Filter = QStringLiteral("Text|*.txt|Rich Text Format|*.rtf");
    d.FilterIndex = 2;
    d.Flags = 0x280004;
    d.DialogTitle = QStringLiteral("Save File");
    d.DefaultExt = QStringLiteral(".rtf");
    d.CancelError = true;
    d.FileName = initialName;
    SaveChoice choice;
    if (d.ShowSave() == platform::CommonDialog::CancelErrorNumber)
        return choice;
    choice.name = d.FileName;
    const RichTextControl::FileResult r = window->Text1->SaveFile(choice.name, 0);
    choice.error = FileError{r.number, r.text};
    return choice;
}

bool SaveTextFile(frmNotePad *window, const QString &name)
{
    const QString path = FileNameForWriting(window, name);
    FileError error;
    {
        Hourglass hourglass;
        // A name ending in .rtf keeps its formatting: plain text would destroy it.
        if (path.endsWith(QLatin1String(".rtf"), Qt::CaseInsensitive)) {
            const RichTextControl::FileResult r = window->Text1->SaveFile(path, 0);
            error = FileError{r.number, r.text};
        } else {
            error = writePlainText(window, path);
        }
    }
    if (error.failed()) {
        showFailure(error.text);
        return false;
    }
    window->setCaption(name.toUpper());
    window->filePath = path;
    if (DocumentState *s = window->state())
        s->Modified = VbFalse;
    return true;
}

void SaveDocumentRtf(frmNotePad *window)
{
    const QString name = IsUntitled(window->caption()) ? ChooseSaveFile(window, QString()).name : window->caption();
    if (name.isEmpty())
        return;
    const RichTextControl::FileResult r = window->Text1->SaveFile(FileNameForWriting(window, name), 0);
    if (r.number != 0)
        showFailure(r.text);
}

void SaveDocumentText(frmNotePad *window)
{
    const QString name = IsUntitled(window->caption()) ? ChooseSaveFile(window, QString()).name : window->caption();
    if (!name.isEmpty())
        SaveTextFile(window, name);
}

void SaveDocumentAsRtf(frmNotePad *window)
{
    SaveChoice choice;
    if (IsUntitled(window->caption())) {
        choice = ChooseSaveFile(window, QStringLiteral("Untitled"));
        if (!choice.name.isEmpty())
            RememberRecentFile(window->host(), choice.name);
    } else {
        choice = ChooseSaveFile(window, FileNameForWriting(window, window->caption()));
    }
    if (choice.name.isEmpty())
        return;
    if (choice.error.failed()) {
        showFailure(choice.error.text);
        return;
    }
    window->setCaption(choice.name);
    window->filePath = choice.name;
    if (DocumentState *s = window->state())
        s->Modified = VbFalse;
}

void SaveDocumentAsText(frmNotePad *window)
{
    const QString name = IsUntitled(window->caption())
                             ? ChooseSaveFile(window, QStringLiteral("Untitled.txt")).name
                             : ChooseSaveFile(window, FileNameForWriting(window, window->caption())).name;
    if (name.isEmpty())
        return;
    SaveTextFile(window, name);
    RememberRecentFile(window->host(), name);
}

bool SaveBeforeClose(frmNotePad *window)
{
    const QString name = IsUntitled(window->caption()) ? ChooseSaveFile(window, QStringLiteral("untitled.txt")).name
                                                       : window->caption();
    if (name.isEmpty())
        return false;   // the Save dialog was cancelled: keep the window and its text
    return SaveTextFile(window, name);
}

void RememberRecentFile(DocumentHost &host, const QString &name)
{
    if (!IsRecentFile(host, name))
        ShiftRecentFiles(name);
    RefreshRecentFileMenus(host);
}

bool IsRecentFile(DocumentHost &host, const QString &name)
{
    i18n::MenuSet &menus = host.frameMenus();
    for (int k = 1; k <= RecentCount; ++k)
        if (QAction *a = menus.action(QStringLiteral("mnuRecentFile") + QString::number(k)))
            if (a->data().toString() == name)
                return true;
    return false;
}

void ShiftRecentFiles(const QString &name)
{
    for (int i = 3; i >= 1; --i) {
        const QString value = GetSetting(RecentApp, RecentSection, settingKey(i), QString());
        if (!value.isEmpty())
            SaveSetting(RecentApp, RecentSection, settingKey(i + 1), value);
    }
    SaveSetting(RecentApp, RecentSection, settingKey(1), name);
}

void RefreshRecentFileMenus(DocumentHost &host)
{
    QStringList names;
    bool any = false;
    for (int k = 1; k <= RecentCount; ++k) {
        names << GetSetting(RecentApp, RecentSection, settingKey(k), QString());
        any = any || !names.last().isEmpty();
    }
    auto apply = [&](i18n::MenuSet &menus, const QString &array) {
        if (QAction *sep = menus.action(array + QLatin1Char('0')))
            sep->setVisible(any);
        for (int k = 1; k <= RecentCount; ++k) {
            QAction *a = menus.action(array + QString::number(k));
            if (!a)
                continue;
            const QString &name = names[k - 1];
            a->setData(name);
            if (!name.isEmpty())
                a->setText(QStringLiteral("&%1 %2").arg(k).arg(QString(name).replace(QLatin1Char('&'), QLatin1String("&&"))));
            a->setVisible(!name.isEmpty());
        }
    };
    apply(host.frameMenus(), QStringLiteral("mnuRecentFile"));
    if (QAction *sep = host.frameMenus().action(QStringLiteral("mnuSep1")))
        sep->setVisible(any);
    for (frmNotePad *w : host.documentWindows()) {
        apply(w->menus(), QStringLiteral("mnuRecentFile"));
        apply(w->menus(), QStringLiteral("mnuRecent"));
    }
}

void OpenRecentFile(DocumentHost &host, const QString &name)
{
    if (name.isEmpty())
        return;
    OpenDocumentFile(host, name);
    RefreshRecentFileMenus(host);
}
