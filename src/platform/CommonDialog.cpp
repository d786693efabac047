#include "platform/CommonDialog.h"

#include "platform/Modal.h"
#include "platform/Screen.h"

#include <QDir>
#include <QFileInfo>
#include <QVariantMap>

namespace platform {

int CommonDialog::showFile(bool save, QWidget *parent)
{
    ModalQuestion q;
    q.kind = save ? ModalQuestion::SaveFile : ModalQuestion::OpenFile;
    // The open dialog always carries the platform's own title.
    q.title = save ? DialogTitle : QString();
    q.settings = QVariantMap{
        {"fileName", FileName},
        {"filter", Filter},
        {"filterIndex", FilterIndex},
        {"flags", Flags},
        {"defaultExt", DefaultExt},
        {"initDir", !InitDir.isEmpty() ? InitDir : m_lastFolder.isEmpty() ? QDir::homePath() : m_lastFolder},
        {"overwritePrompt", bool(Flags & OverwritePrompt)},
        {"mustExist", bool(Flags & FileMustExist)},
        {"hideReadOnly", bool(Flags & HideReadOnly)},
    };
    const ModalAnswer a = ask(q, parent);
    if (!a.accepted || a.fileName.isEmpty())
        return CancelError ? CancelErrorNumber : 0;
    QString name = a.fileName;
    // A typed name without an extension takes the default one, as the dialog adds it.
    QString ext = DefaultExt;
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    if (!ext.isEmpty() && QFileInfo(name).suffix().isEmpty() && !name.endsWith(QLatin1Char('.')))
        name += QLatin1Char('.') + ext;
    FileName = name;
    FilterIndex = a.filterIndex;
    m_lastFolder = QFileInfo(name).absolutePath();
    return 0;
}

int CommonDialog::ShowOpen(QWidget *parent) { return showFile(false, parent); }

int CommonDialog::ShowSave(QWidget *parent) { return showFile(true, parent); }

int CommonDialog::ShowColor(QWidget *parent)
{
    ModalQuestion q;
    q.kind = ModalQuestion::Color;
    q.settings = QVariantMap{{"color", Color}, {"flags", Flags}};
    const ModalAnswer a = ask(q, parent);
    if (!a.accepted)
        return CancelError ? CancelErrorNumber : 0;
    Color = a.color;
    return 0;
}

int CommonDialog::ShowFont(QWidget *parent)
{
    QFont start;
    if (!FontName.isEmpty())
        start.setFamilies(QStringList{FontName});
    if (FontSize > 0)
        start.setPointSizeF(FontSize);
    start.setBold(FontBold);
    start.setItalic(FontItalic);
    start.setStrikeOut(FontStrikethru);
    start.setUnderline(FontUnderline);
    ModalQuestion q;
    q.kind = ModalQuestion::Font;
    q.settings = QVariantMap{{"font", start}, {"flags", Flags}};
    const ModalAnswer a = ask(q, parent);
    if (!a.accepted)
        return CancelError ? CancelErrorNumber : 0;
    FontName = Screen::familyName(a.font.family());
    FontSize = a.font.pointSizeF();
    FontBold = a.font.bold();
    FontItalic = a.font.italic();
    FontStrikethru = a.font.strikeOut();
    FontUnderline = a.font.underline();
    return 0;
}

} // namespace platform
