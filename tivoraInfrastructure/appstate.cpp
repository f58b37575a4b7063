#include "appstate.h"

#include "accountevents.h"
#include "tivorainfrastructure.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSettings>
#include <QStandardPaths>

#include <atomic>
#include <cstdlib>

namespace {

const char kGroup[] = "AppState";
const char kSettingsFileName[] = "appConfig.ini";
const int kDefaultSkipVersionCode = 120;

std::atomic<qint64> g_receivedTimeIntervalMs{1000};

QVariant readValue(const QString &file, const QString &key, const QVariant &defaultValue)
{
    QSettings settings(file, QSettings::IniFormat);
    settings.beginGroup(QLatin1String(kGroup));
    return settings.value(key, defaultValue);
}

void writeValue(const QString &file, const QString &key, const QVariant &value)
{
    // The settings' folder is made here, not by the settings (which would take the umask).
    TivoraInfrastructure::makeDataFolder(QFileInfo(file).absolutePath());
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
    static AppState *const self = [] {
        auto *state = new AppState;
        // The writer thread ends, and a time it still held reaches the file, before the application object goes
        // away, or at exit in a process without one. The settings' own statics are made first, so they are
        // still there when the exit handler writes.
        QSettings(state->m_commonSettingsFile, QSettings::IniFormat).status();
        qAddPostRoutine([] { AppState::instance()->stopReceivedTimeWriter(); });
        std::atexit([] { AppState::instance()->stopReceivedTimeWriter(); });
        return state;
    }();
    return self;
}

void AppState::setReceivedTimeWriteInterval(std::chrono::milliseconds interval)
{
    g_receivedTimeIntervalMs = interval.count();
}

AppState::AppState()
    : m_commonSettingsFile(
          QStringLiteral("%1/Common/%2").arg(TivoraInfrastructure::getDataPath(), QLatin1String(kSettingsFileName)))
    , m_defaultCacheDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                        QStringLiteral("/tivoraClient"))
{
    // What was received before a logout is on file when the next user signs in.
    connect(
        AccountEvents::instance(), &AccountEvents::logout, this, [this] { flushReceivedMsgLastTime(); },
        Qt::DirectConnection);
}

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
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    if (account.userIdMd5.isEmpty()) {
        QMutexLocker locker(&m_mutex);
        return _lastTime;
    }
    flushReceivedMsgLastTime();
    const QString file = userSettingsFile(account.userIdMd5);
    QMutexLocker locker(&m_mutex);
    const QString text = readValue(file, QStringLiteral("lastTime"), 0).toString();
    _lastTime = text.toLongLong(nullptr, 10);
    // A time set in this run may not be on file yet: the writer may have taken it and not yet written it, or taken
    // and written it after a newer one was read above. The answer is never older than a time set for the file.
    _lastTime = qMax(_lastTime, m_highestSet.value(file, 0));
    qDebug() << "AppState::receivedMsgLastTime _lastTime:" << _lastTime;
    return _lastTime;
}

void AppState::setReceivedMsgLastTime(qint64 time)
{
    const QString file = userSettingsFile(TivoraInfrastructure::instance()->getCurrentAccount().userIdMd5);
    QMutexLocker locker(&m_mutex);
    if (time < _lastTime || time < m_highestSet.value(file, 0))
        return;
    _lastTime = time;
    m_highestSet.insert(file, time);
    ReceivedTime earlierUser;
    if (m_receivedTime.pending && m_receivedTime.file != file)
        earlierUser = m_receivedTime;
    m_receivedTime = {file, time, true};
    const bool writeNow = m_writerStopped;
    if (!writeNow) {
        if (!m_writer.joinable())
            m_writer = std::thread([this] { runReceivedTimeWriter(); });
        else
            m_receivedTimeWake.wakeAll();
    }
    locker.unlock();
    // A change of user: the earlier user's time goes to that user's file now.
    if (earlierUser.pending)
        writeReceivedTime(earlierUser);
    if (writeNow)
        flushReceivedMsgLastTime();
}

void AppState::flushReceivedMsgLastTime()
{
    QMutexLocker fileLocker(&m_receivedTimeFileMutex);
    ReceivedTime received;
    {
        QMutexLocker locker(&m_mutex);
        received = m_receivedTime;
        m_receivedTime.pending = false;
    }
    if (!received.pending)
        return;
    writeReceivedTimeLocked(received);
    QMutexLocker locker(&m_mutex);
    m_receivedTimeWritten = std::chrono::steady_clock::now();
}

void AppState::writeReceivedTime(const ReceivedTime &received)
{
    QMutexLocker fileLocker(&m_receivedTimeFileMutex);
    writeReceivedTimeLocked(received);
}

void AppState::writeReceivedTimeLocked(const ReceivedTime &received)
{
    // Writes are one at a time, but a time taken for one user can reach the file after a newer one for the same
    // user when the user changed in between: the file never goes back.
    const qint64 onFile = readValue(received.file, QStringLiteral("lastTime"), 0).toString().toLongLong(nullptr, 10);
    if (received.time < onFile)
        return;
    writeValue(received.file, QStringLiteral("lastTime"), received.time);
}

void AppState::runReceivedTimeWriter()
{
    QMutexLocker locker(&m_mutex);
    for (;;) {
        while (!m_receivedTime.pending && !m_writerStopping)
            m_receivedTimeWake.wait(&m_mutex);
        if (m_writerStopping)
            return;
        const auto now = std::chrono::steady_clock::now();
        const auto due = m_receivedTimeWritten
                             ? *m_receivedTimeWritten + std::chrono::milliseconds(g_receivedTimeIntervalMs.load())
                             : now;
        if (now < due) {
            // Another time may come, or a flush may write this one, before the interval is over: look again then.
            m_receivedTimeWake.wait(
                &m_mutex, static_cast<unsigned long>(std::chrono::ceil<std::chrono::milliseconds>(due - now).count()));
            continue;
        }
        locker.unlock();
        flushReceivedMsgLastTime();
        locker.relock();
    }
}

void AppState::stopReceivedTimeWriter()
{
    std::thread writer;
    {
        QMutexLocker locker(&m_mutex);
        if (m_writerStopped)
            return;
        m_writerStopping = true;
        m_writerStopped = true;
        m_receivedTimeWake.wakeAll();
        writer.swap(m_writer);
    }
    if (writer.joinable())
        writer.join();
    flushReceivedMsgLastTime();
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
