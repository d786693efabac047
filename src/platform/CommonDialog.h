#pragma once

#include <QColor>
#include <QObject>
#include <QString>

class QWidget;

namespace platform {

// The common dialog component: one object whose settings persist from one use to the next,
// showing the open, save, colour and font dialogs through the modal seam.
class CommonDialog : public QObject {
    Q_OBJECT
public:
    // Option flags of the open/save dialogs that change what they do.
    enum Flag : unsigned {
        OverwritePrompt = 0x2,
        HideReadOnly = 0x4,
        FileMustExist = 0x1000,
        Explorer = 0x80000,
        LongNames = 0x200000,
        ColorFullOpen = 0x2, // colour dialog: custom colours expanded
    };
    // The error a cancelled dialog reports when CancelError is on.
    static constexpr int CancelErrorNumber = 32755;

    explicit CommonDialog(QObject *parent = nullptr) : QObject(parent) { }

    QString FileName;
    QString Filter;      // "description|pattern|description|pattern"
    int FilterIndex = 0; // from 1
    unsigned Flags = 0;
    QString DefaultExt; // ".rtf" or "rtf"
    QString DialogTitle;
    bool CancelError = false;
    QColor Color = Qt::black;
    QString InitDir;
    // The font dialog's values: shown as its start and set from a confirmed choice.
    QString FontName;
    double FontSize = 0; // points
    bool FontBold = false;
    bool FontItalic = false;
    bool FontStrikethru = false;
    bool FontUnderline = false;

    // Each returns 0, or CancelErrorNumber when the person cancelled and CancelError is on.
    // A cancel with CancelError off returns 0 and leaves FileName as it was.
    int ShowOpen(QWidget *parent = nullptr);
    int ShowSave(QWidget *parent = nullptr);
    int ShowColor(QWidget *parent = nullptr);
    int ShowFont(QWidget *parent = nullptr);

    // The folder the next file dialog opens in when InitDir is not set.
    void setLastFolder(const QString &folder) { m_lastFolder = folder; }

signals:
    // A file dialog was answered with a file in this folder.
    void folderChosen(const QString &folder);

private:
    int showFile(bool save, QWidget *parent);

    // Where the next file dialog opens when InitDir is not set: the folder of the last
    // file chosen, else the home folder.
    QString m_lastFolder;
};

} // namespace platform
