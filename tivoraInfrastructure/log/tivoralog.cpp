#include "tivoralog.h"

#include "accountevents.h"
#include "tivorainfrastructure.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSysInfo>
#include <QTextCodec>
#include <QUuid>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

const int kStartPollMs = 2000;
const int kIdlePollMs = 1000;
const int kAppLogBufferSize = 2048;
const int kAppLogMaxChars = 2045;

QString levelName(int type)
{
    switch (type) {
    case TivoraLog::Info:
        return QStringLiteral("info");
    case TivoraLog::Warn:
        return QStringLiteral("warn");
    case TivoraLog::Error:
        return QStringLiteral("error");
    case TivoraLog::Serious:
        return QStringLiteral("serious");
    case TivoraLog::Fatal:
        return QStringLiteral("fatal");
    case TivoraLog::Debug:
        return QStringLiteral("debug");
    default:
        return QString();
    }
}

// yyyyMMdd_hhmmss, built from the numbers: formatting through the locale machinery from several threads at once
// has been seen to come back empty.
QString dateTimeText(const QDateTime &now)
{
    const QDate date = now.date();
    const QTime time = now.time();
    const QChar zero(QLatin1Char('0'));
    return QStringLiteral("%1%2%3_%4%5%6")
        .arg(date.year(), 4, 10, zero)
        .arg(date.month(), 2, 10, zero)
        .arg(date.day(), 2, 10, zero)
        .arg(time.hour(), 2, 10, zero)
        .arg(time.minute(), 2, 10, zero)
        .arg(time.second(), 2, 10, zero);
}

// [yyyyMMdd_hhmmsszzz]
QString timeStamp(const QDateTime &now)
{
    return QLatin1Char('[') + dateTimeText(now) + QStringLiteral("%1]").arg(now.time().msec(), 3, 10, QLatin1Char('0'));
}

// Text as it comes back from the local 8-bit encoding.
QString throughLocal8Bit(const QString &text)
{
    return QString::fromLocal8Bit(text.toLocal8Bit());
}

// The value written between the quotes of a JSON string: a message can neither end the value nor break the line.
void appendJsonEscaped(QByteArray &out, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (u < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
                out += escaped;
            } else {
                out += c;
            }
        }
    }
}

void appendField(QByteArray &out, const char *key, const QString &value)
{
    out += '"';
    out += key;
    out += "\": \"";
    appendJsonEscaped(out, value);
    out += "\",";
}

// The log needs Chinese text to survive its round trip through the local 8-bit encoding, also when the
// process runs under the C locale.
void forceUtf8LocaleCodec()
{
    if (QTextCodec *utf8 = QTextCodec::codecForName("UTF-8"))
        QTextCodec::setCodecForLocale(utf8);
}

QMutex &appLogMutex()
{
    static QMutex mutex;
    return mutex;
}

} // namespace

QAtomicInteger<qint64> TivoraLog::s_rotateBytes(200000000);

void TivoraLog::setRotateBytes(qint64 bytes)
{
    s_rotateBytes.storeRelaxed(bytes);
}

qint64 TivoraLog::rotateBytes()
{
    return s_rotateBytes.loadRelaxed();
}

TivoraLog *TivoraLog::instance()
{
    static TivoraLog *const self = [] {
        auto *log = new TivoraLog;
        log->start();
        // The writer has no natural end; stop it (writing what is still queued) before the application
        // object goes away, or at exit in a process without one, so it never runs into a half torn-down process.
        qAddPostRoutine([] { TivoraLog::instance()->shutdown(); });
        std::atexit([] { TivoraLog::instance()->shutdown(); });
        return log;
    }();
    return self;
}

TivoraLog::TivoraLog()
    : m_clientVersion(QStringLiteral(TIVORA_LOG_CLIENT_VERSION))
    , m_isWin64(QSysInfo::productType() == QLatin1String("windows") &&
                QSysInfo::currentCpuArchitecture().endsWith(QLatin1String("64")))
    , m_runId(QUuid::createUuid().toString())
{
    forceUtf8LocaleCodec();
    // The run identifier tells the records of one process run apart.
    m_clientGuid = m_runId;
    connect(AccountEvents::instance(), &AccountEvents::logout, this, &TivoraLog::slot_logout, Qt::QueuedConnection);
}

TivoraLog::~TivoraLog() = default;

void TivoraLog::shutdown()
{
    if (!isRunning())
        return;
    m_stop = true;
    {
        QMutexLocker locker(&m_queueMutex);
        m_wake.wakeAll();
    }
    wait();
}

void TivoraLog::log(const char *file, const char *function, int line, int type, const QString &text1,
                    const QString &text2, const QString &version, const QString &title, const QString &message)
{
    Q_UNUSED(text1)
    Q_UNUSED(text2)
    enqueue(makeItem(file, function, line, type, version, title, message), false);
}

LogItem *TivoraLog::makeItem(const char *file, const char *function, int line, int type, const QString &version,
                             const QString &title, const QString &message)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString text = QString::fromUtf8(file) + QLatin1Char(':') + QString::fromUtf8(function) +
                         QStringLiteral("line:") + QString::number(line) + QStringLiteral("type:") +
                         QString::number(type) + QStringLiteral("version:") + version + QStringLiteral("title:") +
                         title + QStringLiteral("log:") + message;
    auto *item = new LogItem;
    item->type = type;
    item->logText = throughLocal8Bit(text);
    item->logTime = timeStamp(now);
    return item;
}

void TivoraLog::enqueue(LogItem *item, bool pauseAfter)
{
    QMutexLocker locker(&m_queueMutex);
    if (m_queue.size() >= kQueueLimit)
        delete item;
    else
        m_queue.append(item);
    if (pauseAfter)
        m_paused = true;
    else
        m_wake.wakeAll();
}

void TivoraLog::appLog(const char *file, const char *function, int line, int type, const QString &text1,
                       const QString &text2, const QString &version, const QString &title, const char *format, ...)
{
    Q_UNUSED(text1)
    Q_UNUSED(text2)
    Q_UNUSED(version)
    char buffer[kAppLogBufferSize] = {};
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, kAppLogMaxChars + 1, format ? format : "", args);
    va_end(args);

    const QDateTime now = QDateTime::currentDateTime();
    const QString text = QStringLiteral("%1:%2 line:%3, type:%4, version:%5, title:%6, log:%7")
                             .arg(QString::fromUtf8(file), QString::fromUtf8(function), QString::number(line),
                                  QString::number(type), m_clientVersion, title, QString::fromLocal8Bit(buffer));
    LogItem item;
    item.type = type;
    item.logText = throughLocal8Bit(text);
    item.logTime = timeStamp(now);

    const QString folder = TivoraInfrastructure::getDataPath() + QStringLiteral("/Log");
    if (!QFileInfo(folder).isDir())
        QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/app.log");
    qDebug() << "TivoraLog::appLog  path:" << path;

    const QByteArray lineBytes = buildJsonLog(item) + "\r\n";
    QMutexLocker locker(&appLogMutex());
    QFile appFile(path);
    if (!appFile.open(QIODevice::WriteOnly | QIODevice::Append)) {
        qWarning() << "TivoraLog::appLog cannot open" << path << appFile.errorString();
        return;
    }
    appFile.write(lineBytes);
    appFile.close();
}

void TivoraLog::logStart()
{
    if (m_paused) {
        // The writer is idle while paused; move the files to the current user's folder here.
        init();
        _isStart = true;
        m_paused = false;
    } else {
        _isStart = true;
    }
    QMutexLocker locker(&m_queueMutex);
    m_wake.wakeAll();
}

void TivoraLog::postCurrentLog() {}

void TivoraLog::slot_logout()
{
    qDebug() << "TivoraLog::slot_logout begin";
    // Queued and paused in one step: the logout record goes to the next user's files, not this user's.
    enqueue(makeItem(__FILE__, "TivoraLog::slot_logout", __LINE__, Info, QStringLiteral(TIVORA_LOG_CLIENT_VERSION),
                     QStringLiteral("TivoraLog::slot_logout"), QStringLiteral("TivoraLog::slot_logout")),
            true);
    qDebug() << "TivoraLog::slot_logout end";
}

QString TivoraLog::userLogFolder() const
{
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    const QString data = TivoraInfrastructure::getLogPath();
    if (account.userId.isEmpty())
        return data + QStringLiteral("/Log");
    return data + QLatin1Char('/') + account.userId + QStringLiteral("/Log");
}

void TivoraLog::init()
{
    QMutexLocker locker(&m_fileMutex);
    const QString folder = userLogFolder();
    qDebug() << "TivoraLog::run path:" << folder;
    cleanLogPath(folder);
    openLogFile();
    m_initialised = true;
}

void TivoraLog::openLogFile()
{
    if (m_debugFile.isOpen())
        m_debugFile.close();
    if (m_errorFile.isOpen())
        m_errorFile.close();

    const QString timeText = QLatin1Char('_') + dateTimeText(QDateTime::currentDateTime()) + QStringLiteral(".log");
    const QString folder = userLogFolder();

    // Appending: a second opening within the same second lands on the same names and must keep what the
    // files already hold.
    m_debugFile.setFileName(folder + QStringLiteral("/debug") + timeText);
    m_debugFile.open(QIODevice::WriteOnly | QIODevice::Append);
    qDebug() << "debug log path: " << m_debugFile.fileName();

    m_errorFile.setFileName(folder + QStringLiteral("/error") + timeText);
    const bool opened = m_errorFile.open(QIODevice::WriteOnly | QIODevice::Append);
    qDebug() << "error log path: " << m_errorFile.fileName() << "open result: " << opened
             << "error: " << m_errorFile.errorString();
}

void TivoraLog::cleanLogPath(const QString &folder)
{
    QDir dir(folder);
    if (!dir.exists()) {
        // With its parents: a user whose data folder is not made yet must not lose the log.
        QDir().mkpath(folder);
        return;
    }
    // Names end in their opening time, so name order is age order: keep the newest of each kind.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QStringList debugFiles;
    QStringList errorFiles;
    for (const QFileInfo &entry : entries) {
        if (!entry.isFile())
            continue;
        if (entry.fileName().startsWith(QLatin1String("debug_")))
            debugFiles.prepend(entry.absoluteFilePath());
        else if (entry.fileName().startsWith(QLatin1String("error_")))
            errorFiles.prepend(entry.absoluteFilePath());
    }
    for (int i = kKeepFiles; i < debugFiles.size(); ++i)
        QFile::remove(debugFiles.at(i));
    for (int i = kKeepFiles; i < errorFiles.size(); ++i)
        QFile::remove(errorFiles.at(i));
}

QByteArray TivoraLog::buildJsonLog(const LogItem &item) const
{
    QByteArray out;
    out.reserve(item.logText.size() + 192);
    out += '{';
    appendField(out, "type", levelName(item.type));
    appendField(out, "logText", item.logText);
    appendField(out, "logTime", item.logTime);
    appendField(out, "clientGuid", m_clientGuid);
    appendField(out, "clientVersion", m_clientVersion);
    appendField(out, "osIsWin64", m_isWin64 ? QStringLiteral("true") : QStringLiteral("false"));
    out.chop(1); // no comma after the last member, so every line is a valid JSON object
    out += '}';
    return out;
}

bool TivoraLog::takeItem(LogItem &item, int waitMsecs)
{
    QMutexLocker locker(&m_queueMutex);
    if (m_queue.isEmpty() || m_paused) {
        // The flags are looked at under the lock that their writers take before waking us.
        if (waitMsecs > 0 && !m_stop)
            m_wake.wait(&m_queueMutex, static_cast<unsigned long>(waitMsecs));
        return false;
    }
    LogItem *first = m_queue.takeFirst();
    locker.unlock();
    item = *first;
    delete first;
    return true;
}

void TivoraLog::waitFor(int msecs)
{
    QMutexLocker locker(&m_queueMutex);
    if (m_stop || (_isStart && !m_paused))
        return;
    m_wake.wait(&m_queueMutex, static_cast<unsigned long>(msecs));
}

void TivoraLog::writeItem(const LogItem &item)
{
    QFile *target = nullptr;
    bool mustTry = false;
    switch (item.type) {
    case Error:
        target = &m_errorFile;
        break;
    case Debug:
        target = &m_debugFile;
        mustTry = true;
        break;
    case Info:
    case Warn:
    case Serious:
        target = &m_debugFile;
        break;
    default:
        if (item.type < 0)
            target = &m_debugFile;
        break;
    }
    if (!target)
        return;

    QMutexLocker locker(&m_fileMutex);
    if (!target->isOpen()) {
        // A debug record always tries; a file that could not be opened is opened anew.
        if (mustTry)
            openLogFile();
        return;
    }
    const QByteArray line = buildJsonLog(item) + "\r\n";
    const bool written = target->write(line) == line.size();
    const bool flushed = target->flush();
    if (!written || !flushed) {
        openLogFile();
        return;
    }
    if (target->size() > rotateBytes())
        openLogFile();
}

void TivoraLog::run()
{
    qDebug() << "TivoraLog::run _isStart:" << _isStart.load();
    while (!_isStart) {
        if (m_stop)
            return;
        waitFor(kStartPollMs);
    }
    if (!m_initialised)
        init();

    LogItem item;
    for (;;) {
        if (m_stop) {
            // Write what is still queued unless the log is paused for a logout.
            if (!m_paused) {
                while (takeItem(item, 0))
                    writeItem(item);
            }
            QMutexLocker locker(&m_fileMutex);
            m_debugFile.close();
            m_errorFile.close();
            return;
        }
        if (m_paused) {
            waitFor(kIdlePollMs);
            continue;
        }
        if (!takeItem(item, kIdlePollMs))
            continue;
        writeItem(item);
    }
}
