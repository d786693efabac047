#include "platform/CommonDialog.h"

#include "platform/Modal.h"
#include "platform/Screen.h"

#include <QDir>
#include <QFontDatabase>

#include <limits>
#include <QFileInfo>

namespace platform {

int CommonDialog::showFile(bool save, QWidget *parent)
{
    ModalQuestion q;
    q.kind = save ? ModalQuestion::SaveFile : ModalQuestion::OpenFile;
    // The open dialog always carries the platform's own title.
    q.title = save ? DialogTitle : QString();
    FileDialogSettings &f = q.file;
    f.fileName = FileName;
    f.filter = Filter;
    f.filterIndex = FilterIndex;
    f.flags = Flags;
    f.defaultExt = DefaultExt;
    f.initDir = !InitDir.isEmpty()                                   ? InitDir
        : !m_lastFolder.isEmpty() && QFileInfo(m_lastFolder).isDir() ? m_lastFolder
                                                                     : QDir::homePath();
    f.overwritePrompt = Flags & OverwritePrompt;
    f.mustExist = Flags & FileMustExist;
    f.hideReadOnly = Flags & HideReadOnly;
    const ModalAnswer a = ask(q, parent);
    if (!a.accepted || a.fileName.isEmpty())
        return CancelError ? CancelErrorNumber : 0;
    QString name = a.fileName;
    // A name typed into the Save dialog without an extension takes the default one, as the
    // dialog adds it; a file picked in the Open dialog is opened as it is named.
    QString ext = DefaultExt;
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    if (save && !ext.isEmpty() && QFileInfo(name).suffix().isEmpty() && !name.endsWith(QLatin1Char('.')))
        name += QLatin1Char('.') + ext;
    FileName = name;
    FilterIndex = a.filterIndex;
    const QString folder = QFileInfo(name).absolutePath();
    if (folder != m_lastFolder) {
        m_lastFolder = folder;
        emit folderChosen(folder);
    }
    return 0;
}

int CommonDialog::ShowOpen(QWidget *parent) { return showFile(false, parent); }

int CommonDialog::ShowSave(QWidget *parent) { return showFile(true, parent); }

int CommonDialog::ShowColor(QWidget *parent)
{
    ModalQuestion q;
    q.kind = ModalQuestion::Color;
    q.color.color = Color;
    q.color.flags = Flags;
    const ModalAnswer a = ask(q, parent);
    if (!a.accepted)
        return CancelError ? CancelErrorNumber : 0;
    Color = a.color;
    return 0;
}

namespace {

// The face of the family with this weight and slant, by the name the font dialog lists it
// under. The dialog finds its start in its list of faces by name, and where the family
// calls its regular face "Book" it would otherwise open on the first face listed, which
// may be the oblique one.
QString faceOf(const QString &family, bool bold, bool italic)
{
    QString best;
    int bestScore = std::numeric_limits<int>::max();
    for (const QString &style : QFontDatabase::styles(family)) {
        const QFont face = QFontDatabase::font(family, style, 12);
        int score = qAbs(face.weight() - (bold ? QFont::Bold : QFont::Normal));
        // An oblique face counts as italic (the database's italic() says no to it).
        if ((face.style() != QFont::StyleNormal) != italic)
            score += 10000;
        // Of two faces alike in weight and slant, the one of normal width.
        if ((face.stretch() != 0 && face.stretch() != QFont::Unstretched)
            || style.contains(QLatin1String("Condensed"), Qt::CaseInsensitive)
            || style.contains(QLatin1String("Expanded"), Qt::CaseInsensitive))
            score += 100;
        if (score < bestScore) {
            bestScore = score;
            best = style;
        }
    }
    return best;
}

} // namespace

int CommonDialog::ShowFont(QWidget *parent)
{
    QFont start;
    if (!FontName.isEmpty())
        start.setFamilies(QStringList{FontName});
    if (FontSize > 0)
        start.setPointSizeF(FontSize);
    start.setBold(FontBold);
    start.setItalic(FontItalic);
    if (!FontName.isEmpty())
        start.setStyleName(faceOf(FontName, FontBold, FontItalic));
    start.setStrikeOut(FontStrikethru);
    start.setUnderline(FontUnderline);
    ModalQuestion q;
    q.kind = ModalQuestion::Font;
    q.font.font = start;
    q.font.flags = Flags;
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
