#include "appstate.h"

#include "tivorainfrastructure.h"

#include <QDebug>
#include <QMutexLocker>
#include <QSettings>
#include <QStandardPaths>

namespace {

const char kGroup[] = "AppState";
const char kSettingsFileName[] = "appConfig.ini";
const int kDefaultSkipVersionCode = 120;

QVariant readValue(const QString &file, const QString &key, const QVariant &defaultValue)
{
    QSettings settings(file, QSettings::IniFormat);
    settings.beginGroup(QLatin1String(kGroup));
    return settings.value(key, defaultValue);
}

void writeValue(const QString &file, const QString &key, const QVariant &value)
{
    QSettings settings(file, QSettings::IniFormat);
    settings.beginGroup(QLatin1String(kGroup));
    settings.setValue(key, value);
    settings.endGroup();
    settings.sync();
    if (settings.status() != QSettings::NoError)
        qWarning() << "AppState: cannot write" << key << "to" << file;
}

} // namespace

AppState *AppState::instance()
{
    static AppState *const self = new AppState;
    return self;
}

AppState::AppState()
    : m_commonSettingsFile(
          QStringLiteral("%1/Common/%2").arg(TivoraInfrastructure::getDataPath(), QLatin1String(kSettingsFileName)))
    , m_defaultCacheDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                        QStringLiteral("/tivoraClient"))
{}

QString AppState::userSettingsFile(const QString &userIdMd5) const
{
    return QStringLiteral("%1/%2/Config/%3")
        .arg(TivoraInfrastructure::getDataPath(), userIdMd5, QLatin1String(kSettingsFileName));
}

QString AppState::getCacheDir()
{
    QMutexLocker locker(&m_mutex);
    const QString cacheDir = readValue(m_commonSettingsFile, QStringLiteral("CacheDir"), m_defaultCacheDir).toString();
    qDebug() << "AppState::getCacheDir CacheDir:" << cacheDir;
    return cacheDir;
}

void AppState::setCacheDir(const QString &cacheDir)
{
    QMutexLocker locker(&m_mutex);
    writeValue(m_commonSettingsFile, QStringLiteral("CacheDir"), cacheDir);
}

int AppState::getSkipVersionCode()
{
    return getSkipVersionCode(kDefaultSkipVersionCode);
}

int AppState::getSkipVersionCode(int defaultCode)
{
    QMutexLocker locker(&m_mutex);
    const QString text = readValue(m_commonSettingsFile, QStringLiteral("SkipVersionCode"), defaultCode).toString();
    skipVersionCode = text.toInt(nullptr, 10);
    qDebug() << "AppState::getSkipVersionCode skipVersionCode:" << skipVersionCode;
    return skipVersionCode;
}

void AppState::setSkipVersionCode(int versionCode)
{
    QMutexLocker locker(&m_mutex);
    if (versionCode < skipVersionCode)
        return;
    skipVersionCode = versionCode;
    writeValue(m_commonSettingsFile, QStringLiteral("SkipVersionCode"), versionCode);
}

qint64 AppState::receivedMsgLastTime()
{
    QMutexLocker locker(&m_mutex);
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    if (account.userIdMd5.isEmpty())
        return _lastTime;
    const QString text = readValue(userSettingsFile(account.userIdMd5), QStringLiteral("lastTime"), 0).toString();
    _lastTime = text.toLongLong(nullptr, 10);
    qDebug() << "AppState::receivedMsgLastTime _lastTime:" << _lastTime;
    return _lastTime;
}

void AppState::setReceivedMsgLastTime(qint64 time)
{
    QMutexLocker locker(&m_mutex);
    if (time < _lastTime)
        return;
    _lastTime = time;
    writeValue(userSettingsFile(TivoraInfrastructure::instance()->getCurrentAccount().userIdMd5),
               QStringLiteral("lastTime"), time);
}

QString AppState::getCurrentConversationId()
{
    QMutexLocker locker(&m_mutex);
    return m_currentConversationId;
}

void AppState::setCurrentConversationId(const QString &conversationId)
{
    QMutexLocker locker(&m_mutex);
    m_currentConversationId = conversationId;
}

AppState::NetworkState AppState::getNetworkState()
{
    QMutexLocker locker(&m_mutex);
    return m_networkState;
}

void AppState::setNetworkState(NetworkState state)
{
    QMutexLocker locker(&m_mutex);
    m_networkState = state;
}

QString AppState::unreadMsgLastUserPhoto()
{
    QMutexLocker locker(&m_mutex);
    return m_unreadMsgLastUserPhoto;
}

void AppState::setUnreadMsgLastUserPhoto(const QString &userPhoto)
{
    QMutexLocker locker(&m_mutex);
    m_unreadMsgLastUserPhoto = userPhoto;
}
