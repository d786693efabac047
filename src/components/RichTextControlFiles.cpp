// Reading and writing the control's document as RTF files.
#include "components/RichTextControl.h"

#include "components/rtf/Rtf.h"

#include <QFile>
#include <QSaveFile>

bool RichTextControl::LoadFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return loadRtf(file.readAll());
}

bool RichTextControl::loadRtf(const QByteArray &bytes)
{
    if (!rtf::isRtf(bytes))
        return false;
    SilentChange silent(this);
    return rtf::readRtf(bytes, document()).isRtf;
}

RichTextControl::FileResult RichTextControl::SaveFile(const QString &fileName, int fileType) const
{
    FileResult result;
    if (fileType != 0) {
        result.number = int(QFileDevice::UnspecifiedError);
        result.text = QStringLiteral("Only RTF files (type 0) can be written.");
        return result;
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || !rtf::writeRtf(document(), &file) || !file.commit()) {
        result.number = file.error() != QFileDevice::NoError ? int(file.error()) : int(QFileDevice::WriteError);
        result.text = file.errorString();
    }
    return result;
}
