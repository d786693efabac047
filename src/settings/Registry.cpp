#include "settings/Registry.h"

#include "settings/RegistryText.h"
#include "settings/RegistryStore.h"

#include <QtEndian>

#include <cmath>
#include <limits>

QVariant RegistryResult;

namespace {

// The range is tested before the cast, because converting a double outside it to an integer is
// undefined; isfinite also turns away NaN and the infinities.
bool fitsInt32(double d)
{
    return std::isfinite(d) && d >= double(std::numeric_limits<qint32>::min())
        && d <= double(std::numeric_limits<qint32>::max());
}

// The value as a 32-bit number: the empty value is 0, a fraction rounds half to even,
// a text must hold a number. False when it cannot be one.
bool toInt32(const QVariant &value, qint32 *out)
{
    if (!value.isValid()) {
        *out = 0;
        return true;
    }
    bool ok = false;
    double d = 0;
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar: {
        const qlonglong n = value.toLongLong(&ok);
        if (!ok || n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
            return false;
        *out = qint32(n);
        return true;
    }
    case QMetaType::ULongLong: {
        const qulonglong n = value.toULongLong(&ok);
        if (!ok || n > qulonglong(std::numeric_limits<qint32>::max()))
            return false;
        *out = qint32(n);
        return true;
    }
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        const QString text = value.toString().trimmed();
        const qlonglong n = text.toLongLong(&ok);
        if (ok) {
            if (n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
                return false;
            *out = qint32(n);
            return true;
        }
        d = text.toDouble(&ok);
        break;
    }
    default: d = value.toDouble(&ok); break;
    }
    if (!ok)
        return false;
    d = std::nearbyint(d); // the default rounding mode: half to even
    if (!fitsInt32(d))
        return false;
    *out = qint32(d);
    return true;
}

} // namespace

void CreateRegistryKey(const QString &keyPath, HKEY root)
{
    HKEY key = 0;
    quint32 disposition = 0;
    RegCreateKeyExA(root, registrytext::encode(keyPath), REG_OPTION_NON_VOLATILE, KEY_ACCESS_MASK, &key, &disposition);
    RegCloseKey(key);
}

void WriteRegistryValue(const QString &keyPath, const QString &valueName, const QVariant &value, qint32 type)
{
    HKEY key = 0;
    RegOpenKeyExA(HKEY_CURRENT_USER, registrytext::encode(keyPath), 0, KEY_ACCESS_MASK, &key);
    SetRegistryValue(key, valueName, type, value);
    RegCloseKey(key);
}

qint32 SetRegistryValue(HKEY key, const QString &valueName, qint32 type, const QVariant &value)
{
    const QByteArray name = registrytext::encode(valueName);
    switch (type) {
    case qint32(REG_SZ): {
        QByteArray data = registrytext::encode(value.toString());
        data.append('\0');
        return RegSetValueExA(key, name, REG_SZ, data.constData(), quint32(data.size()));
    }
    case qint32(REG_DWORD): {
        qint32 number = 0;
        if (!toInt32(value, &number))
            return ERROR_INVALID_PARAMETER;
        char data[4];
        qToLittleEndian(number, data);
        return RegSetValueExA(key, name, REG_DWORD, data, 4);
    }
    default: return ERROR_SUCCESS;
    }
}

void ReadRegistryValue(const QString &keyPath, const QString &valueName)
{
    HKEY key = 0;
    RegOpenKeyExA(HKEY_CURRENT_USER, registrytext::encode(keyPath), 0, KEY_ACCESS_MASK, &key);
    QVariant value;
    QueryRegistryValue(key, valueName, value);
    RegistryResult = value;
    RegCloseKey(key);
}

qint32 QueryRegistryValue(HKEY key, const QString &valueName, QVariant &value)
{
    const QByteArray name = registrytext::encode(valueName);
    quint32 type = 0;
    quint32 size = 0;
    qint32 rc = RegQueryValueExA(key, name, &type, nullptr, &size);
    if (rc != ERROR_SUCCESS)
        return rc;

    switch (type) {
    case REG_SZ: {
        QByteArray buffer(qsizetype(size), '\0');
        quint32 length = size;
        rc = RegQueryValueExA(key, name, nullptr, buffer.data(), &length);
        if (rc == ERROR_SUCCESS) {
            const qsizetype end = buffer.indexOf('\0');
            value = registrytext::decode(end < 0 ? buffer : buffer.first(end));
        } else {
            value = QVariant();
        }
        return rc;
    }
    case REG_DWORD: {
        char data[4] = {0, 0, 0, 0};
        quint32 length = sizeof data;
        rc = RegQueryValueExA(key, name, nullptr, data, &length);
        if (rc == ERROR_SUCCESS)
            value = qFromLittleEndian<qint32>(data);
        return rc;
    }
    default: return -1;
    }
}

void EnsureApplicationKeys()
{
    // The parent key comes first, as Bookmark lies beneath Preferences.
    CreateRegistryKey(QString::fromLatin1(PreferencesKeyPath), HKEY_CURRENT_USER);
    CreateRegistryKey(QString::fromLatin1(BookmarkKeyPath), HKEY_CURRENT_USER);
}

RegistryTransaction::RegistryTransaction() : m_started(RegistryStore::instance().beginTransaction()) { }

RegistryTransaction::~RegistryTransaction()
{
    // Commits only what this object began; when beginTransaction() returned false, the store is
    // left alone here.
    if (m_started)
        RegistryStore::instance().commitTransaction();
}
