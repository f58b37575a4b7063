#pragma once

// A store of named values, and its form over one key of the registry (kept as a per-user INI file).

#include <QMap>
#include <QSettings>
#include <QString>

#include <memory>

class ConfigFile
{
public:
    virtual ~ConfigFile();
    // Makes the store ready for reading and writing.
    virtual bool open() = 0;
    virtual bool setValue(const QString &key, const QString &value) = 0;
    // Sets value when the store holds key; leaves it as it is otherwise.
    virtual bool getValue(const QString &key, QString &value) = 0;
    // Adds every value of the store to values, replacing equal names.
    virtual bool readAll(QMap<QString, QString> &values) = 0;
    // Makes sure a store exists at path.
    virtual bool create(const QString &path) = 0;

protected:
    std::unique_ptr<QSettings> m_settings;
    QString m_keyPath;
};

class RegistryFile : public ConfigFile
{
public:
    // keyPath is a full registry path such as "HKEY_CURRENT_USER\Software\tivoraClient".
    explicit RegistryFile(const QString &keyPath);
    // Writes pending values; a failed write is logged.
    ~RegistryFile() override;

    // False when the key path names no usable key.
    bool open() override;
    // False before open().
    bool setValue(const QString &key, const QString &value) override;
    bool getValue(const QString &key, QString &value) override;
    bool readAll(QMap<QString, QString> &values) override;
    bool create(const QString &path) override;
};
