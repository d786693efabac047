#include "settings/RegistryApi.h"

#include "settings/RegistryStore.h"

qint32 RegCreateKeyExA(
    HKEY key, const QByteArray &subKey, quint32 /*options*/, quint32 access, HKEY *result, quint32 *disposition)
{
    return RegistryStore::instance().createKey(key, subKey, access, result, disposition);
}

qint32 RegOpenKeyExA(HKEY key, const QByteArray &subKey, quint32 /*options*/, quint32 access, HKEY *result)
{
    return RegistryStore::instance().openKey(key, subKey, access, result);
}

qint32 RegQueryValueExA(HKEY key, const QByteArray &valueName, quint32 *type, char *data, quint32 *dataSize)
{
    return RegistryStore::instance().queryValue(key, valueName, type, data, dataSize);
}

qint32 RegSetValueExA(HKEY key, const QByteArray &valueName, quint32 type, const char *data, quint32 dataSize)
{
    return RegistryStore::instance().setValue(key, valueName, type, data, dataSize);
}

qint32 RegCloseKey(HKEY key) { return RegistryStore::instance().closeKey(key); }
