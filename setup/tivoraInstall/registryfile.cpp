/*
 * Keeps the values of one registry key in an INI file through QSettings. open() turns the key path
 * into a file name and creates the settings object; before that, setValue() refuses and the
 * reading methods leave their output untouched. The destructor writes out what is still pending.
 */
#include "registryfile.h"

#include "platform/setupsystem/registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

ConfigFile::~ConfigFile() = default;

RegistryFile::RegistryFile(const QString &keyPath)
{
    m_keyPath = keyPath;
}

RegistryFile::~RegistryFile()
{
    if (!m_settings)
        return;
    // status() can tell of a failed write only after sync() has tried it.
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError)
        qWarning() << "RegistryFile: the values of" << m_keyPath << "could not be written to" << m_settings->fileName();
}

bool RegistryFile::open()
{
    const QString file = tivora::platform::registryKeyFile(m_keyPath);
    if (file.isEmpty()) {
        qWarning() << "RegistryFile::open: not a usable key:" << m_keyPath;
        return false;
    }
    m_settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
    // Has to come before any access to the values, or they would be handled in the default
    // encoding.
    m_settings->setIniCodec("UTF-8");
    return true;
}

bool RegistryFile::setValue(const QString &key, const QString &value)
{
    if (!m_settings)
        return false;
    m_settings->setValue(key, value);
    return true;
}

bool RegistryFile::getValue(const QString &key, QString &value)
{
    // childKeys() lists top-level names only, so a key holding "/" is not found. The result is
    // true either way; a missing key shows only in value keeping its preset.
    if (m_settings && m_settings->childKeys().contains(key))
        value = m_settings->value(key).toString();
    return true;
}

bool RegistryFile::readAll(QMap<QString, QString> &values)
{
    if (!m_settings)
        return true;
    const QStringList keys = m_settings->childKeys();
    for (const QString &key : keys)
        values.insert(key, m_settings->value(key).toString());
    return true;
}

bool RegistryFile::create(const QString &path)
{
    const QString file = tivora::platform::registryKeyFile(path);
    if (file.isEmpty())
        return false;
    // Opening with WriteOnly would empty an existing file, so it is left alone.
    if (QFileInfo::exists(file))
        return true;
    // Opening a file for writing does not create its folders.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile created(file);
    return created.open(QIODevice::WriteOnly);
}
