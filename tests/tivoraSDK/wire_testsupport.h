#pragma once

// Shared pieces of the wire suites: a deployment file that points the IM server entry at a loopback peer,
// and a capture of everything the library logs (Qt messages and the log files).

#include "qt_test_env.h"

#include "log/tivoralog.h"
#include "tivorainfrastructure.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>

#include <atomic>

namespace tivora::test {

// Makes ini the server configuration and reads it. Every configuration after the first of a folder goes to a file
// of its own: QSettings keeps what it read of a file and takes it again as long as the file's size and modification
// time (to the millisecond) are unchanged, and a file rewritten within the same millisecond with entries of the
// same length (one loopback port for another) shows both unchanged, so the configuration before would stay.
inline void useServerConfig(const QString &deployFolder, const QByteArray &ini)
{
    static std::atomic<int> written{0};
    QString path = deployFolder + QStringLiteral("/server.ini");
    if (QFileInfo::exists(path))
        path = deployFolder + QStringLiteral("/server-%1.ini").arg(++written);
    writeFile(path, ini);
    qputenv("TIVORA_SERVER_CONFIG", path.toUtf8());
    TivoraInfrastructure::instance()->initGlobalConfig();
}

// Changes the current server configuration's text with edit and makes the result the configuration.
template<typename Edit> void editServerConfig(Edit edit)
{
    const QString current = qEnvironmentVariable("TIVORA_SERVER_CONFIG");
    QByteArray ini = readAll(current);
    edit(ini);
    useServerConfig(QFileInfo(current).absolutePath(), ini);
}

// Makes a configuration with the IM server entry and the protocol version the server configuration and
// initialises the configuration. An empty host leaves the IM server entry out.
inline void useImServer(const QString &folder, const QString &host, int port,
                        const QString &protocolVersion = QStringLiteral("1.0.2"))
{
    QByteArray ini = "[Server]\napiHost=127.0.0.1\nprotocolVersion=" + protocolVersion.toUtf8() + "\n";
    if (!host.isEmpty())
        ini += "imServerHost=" + host.toUtf8() + "\nimServerPort=" + QByteArray::number(port) + "\n";
    useServerConfig(folder + QStringLiteral("/deploy"), ini);
}

// As useImServer, with the message-id service (msgIdUrl "<webBase>/msgid", msgIdMultiUrl "<webBase>/msgid/multi"),
// the signing secret "sdk-test-secret", an optional QR-code login server and further INI lines.
inline void useSdkServers(const QString &folder, const QString &imHost, int imPort, const QString &webBase,
                          const QByteArray &extraIni = {})
{
    QByteArray ini = "[Server]\napiHost=127.0.0.1\nprotocolVersion=1.0.2\nappSecret=sdk-test-secret\n";
    if (!imHost.isEmpty())
        ini += "imServerHost=" + imHost.toUtf8() + "\nimServerPort=" + QByteArray::number(imPort) + "\n";
    ini += "msgIdUrl=" + webBase.toUtf8() + "/msgid\nmsgIdMultiUrl=" + webBase.toUtf8() + "/msgid/multi\n";
    ini += extraIni;
    useServerConfig(folder + QStringLiteral("/deploy"), ini);
}

// Qt messages come from every thread, the log writer's included.
struct QtMessages
{
    QMutex mutex;
    QStringList messages;
};

inline QtMessages &qtMessages()
{
    static QtMessages captured;
    return captured;
}

inline void captureQtMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    QMutexLocker locker(&qtMessages().mutex);
    qtMessages().messages.append(text);
}

inline QStringList capturedQtMessages()
{
    QMutexLocker locker(&qtMessages().mutex);
    return qtMessages().messages;
}

inline void clearCapturedQtMessages()
{
    QMutexLocker locker(&qtMessages().mutex);
    qtMessages().messages.clear();
}

// Everything logged while it lives: Qt messages in memory and the log records of user "1001" in files under
// the given cache folder.
class LogCapture
{
public:
    explicit LogCapture(const QString &cacheFolder)
        : m_folder(cacheFolder + QStringLiteral("/v3/1001/Log"))
    {
        TivoraInfrastructure::setCacheDataPath(cacheFolder);
        Account account;
        account.userId = QStringLiteral("1001");
        TivoraInfrastructure::instance()->setCurrentAccount(account);
        TivoraLog::instance()->logStart();
        clearCapturedQtMessages();
        m_previous = qInstallMessageHandler(captureQtMessage);
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // Every line of the debug_ and error_ files.
    QList<QByteArray> records() const
    {
        QList<QByteArray> lines;
        for (const QString &name : QDir(m_folder).entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name)) {
            for (const QByteArray &line : readAll(m_folder + QLatin1Char('/') + name).split('\n')) {
                if (!line.trimmed().isEmpty())
                    lines.append(line);
            }
        }
        return lines;
    }

    QList<QByteArray> recordsContaining(const QByteArray &text) const
    {
        QList<QByteArray> found;
        for (const QByteArray &line : records()) {
            if (line.contains(text))
                found.append(line);
        }
        return found;
    }

    bool waitForRecord(const QByteArray &text, int timeoutMs = 15000) const
    {
        return waitUntil([&] { return !recordsContaining(text).isEmpty(); }, timeoutMs);
    }

    // The records and the Qt messages as one text.
    QString everything() const
    {
        QString all = capturedQtMessages().join(QLatin1Char('\n'));
        for (const QByteArray &line : records())
            all += QLatin1Char('\n') + QString::fromUtf8(line);
        return all;
    }

private:
    QString m_folder;
    QtMessageHandler m_previous = nullptr;
};

} // namespace tivora::test
