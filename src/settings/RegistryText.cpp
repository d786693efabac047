#include "settings/RegistryText.h"

#include "platform/CodePage1252.h"

#include <QStringDecoder>

namespace registrytext {

QByteArray encode(const QString &text) { return text.toUtf8(); }

QString decode(const QByteArray &bytes)
{
    // Keep a leading byte-order mark as a character: the bytes are taken as they are.
    // Stateless, so that a sequence cut off at the end counts as an error too.
    QStringDecoder utf8(
        QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return cp1252::decode(bytes, cp1252::Undefined::Control);
}

} // namespace registrytext
