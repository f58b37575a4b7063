#include "tivoralog.h"

#include "accountevents.h"
#include "log/logtext.h"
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
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const int kStartPollMs = 2000;
const int kIdlePollMs = 1000;
const int kAppLogBufferSize = 2048;
const int kAppLogMaxChars = 2045;

// The logs name users, conversations and what passes between them: their folders and files are the user's alone.
// Makes the folder (with its parents) and narrows it to its owner when it is wider.
void makePrivateFolder(const QString &folder)
{
    TivoraInfrastructure::makeDataFolder(folder, true);
}

// Creates the log file 0600 when it is missing and narrows it to its owner when it is wider, before it is opened.
void makePrivateFile(const QString &file)
{
    const int fd = ::open(QFile::encodeName(file).constData(),
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        return;
    struct stat status = {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & 077) != 0)
        ::fchmod(fd, status.st_mode & 0700);
    ::close(fd);
}

const char *levelName(int type)
{
    switch (type) {
    case TivoraLog::Info:
        return "info";
    case TivoraLog::Warn:
        return "warn";
    case TivoraLog::Error:
        return "error";
    case TivoraLog::Serious:
        return "serious";
    case TivoraLog::Fatal:
        return "fatal";
    case TivoraLog::Debug:
        return "debug";
    default:
        return "";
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

// Writes value as `digits` decimal digits with leading zeros.
char *putDigits(char *out, qint64 value, int digits)
{
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + digits;
}

// The civil date of a day count since 1970-01-01 (proleptic Gregorian calendar).
void civilFromDays(qint64 days, qint64 &year, int &month, int &day)
{
    days += 719468;
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const qint64 dayOfEra = days - era * 146097;
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 monthIndex = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

// [yyyyMMdd_hhmmsszzz] of the current local time. Asking the system for the local time reads the time zone
// afresh each time; the offset from UTC is asked for once per quarter hour of UTC time on each thread instead,
// which is exact because time zones change their offset only at quarter hours.
QString localTimeStamp()
{
    constexpr qint64 kQuarterHourMs = 15 * 60 * 1000;
    constexpr qint64 kDayMs = 24 * 60 * 60 * 1000;
    thread_local qint64 cachedQuarter = std::numeric_limits<qint64>::min();
    thread_local qint64 offsetMs = 0;

    const qint64 utcMs = QDateTime::currentMSecsSinceEpoch();
    const qint64 quarter = utcMs >= 0 ? utcMs / kQuarterHourMs : (utcMs - kQuarterHourMs + 1) / kQuarterHourMs;
    if (quarter != cachedQuarter) {
        offsetMs = qint64(QDateTime::fromMSecsSinceEpoch(utcMs).offsetFromUtc()) * 1000;
        cachedQuarter = quarter;
    }
    const qint64 localMs = utcMs + offsetMs;
    qint64 days = localMs / kDayMs;
    qint64 msOfDay = localMs % kDayMs;
    if (msOfDay < 0) {
        msOfDay += kDayMs;
        --days;
    }
    qint64 year = 0;
    int month = 0;
    int day = 0;
    civilFromDays(days, year, month, day);

    char text[20];
    char *out = text;
    *out++ = '[';
    out = putDigits(out, year, 4);
    out = putDigits(out, month, 2);
    out = putDigits(out, day, 2);
    *out++ = '_';
    out = putDigits(out, msOfDay / 3600000, 2);
    out = putDigits(out, msOfDay / 60000 % 60, 2);
    out = putDigits(out, msOfDay / 1000 % 60, 2);
    out = putDigits(out, msOfDay % 1000, 3);
    *out++ = ']';
    return QString::fromLatin1(text, static_cast<int>(out - text));
}

bool hasLoneSurrogate(const QString &text)
{
    const QChar *p = text.constData();
    const QChar *const end = p + text.size();
    for (; p != end; ++p) {
        if (!p->isSurrogate())
            continue;
        if (p->isHighSurrogate() && p + 1 != end && (p + 1)->isLowSurrogate()) {
            ++p;
            continue;
        }
        return true;
    }
    return false;
}

// Text as it comes back from the local 8-bit encoding. The whole text makes the round trip: a NUL character
// does not end it. Under a UTF-8 locale the round trip changes only unpaired surrogates, so text without one
// is kept as it is.
QString throughLocal8Bit(const QString &text)
{
    const QTextCodec *codec = QTextCodec::codecForLocale();
    if (codec && codec->mibEnum() == 106 && !hasLoneSurrogate(text))
        return text;
    const QByteArray local = text.toLocal8Bit();
    return QString::fromLocal8Bit(local.constData(), local.size());
}

// Appends UTF-8 text given as a C string (source files and function names, nearly always ASCII).
void appendUtf8(QString &out, const char *text)
{
    const char *p = text;
    while (*p && static_cast<unsigned char>(*p) < 0x80)
        ++p;
    if (*p)
        out += QString::fromUtf8(text);
    else
        out += QLatin1String(text, static_cast<int>(p - text));
}

void appendNumber(QString &out, int value)
{
    char digits[16];
    const int length = std::snprintf(digits, sizeof digits, "%d", value);
    out += QLatin1String(digits, length);
}

// The value written between the quotes of a JSON string, as UTF-8: a message can neither end the value nor
// break the line. An unpaired surrogate becomes U+FFFD.
void appendJsonEscaped(QByteArray &out, const QString &value)
{
    const int start = out.size();
    // Six bytes is the most one UTF-16 unit can become ("\u001f"; a surrogate pair gives four for two units).
    out.resize(start + value.size() * 6);
    char *const first = out.data() + start;
    char *o = first;
    const ushort *p = value.utf16();
    const ushort *const end = p + value.size();
    for (; p != end; ++p) {
        uint u = *p;
        if (u >= 0x20 && u < 0x80) {
            if (u == '"' || u == '\\')
                *o++ = '\\';
            *o++ = static_cast<char>(u);
            continue;
        }
        if (u < 0x20) {
            *o++ = '\\';
            switch (u) {
            case '\n':
                *o++ = 'n';
                break;
            case '\r':
                *o++ = 'r';
                break;
            case '\t':
                *o++ = 't';
                break;
            case '\b':
                *o++ = 'b';
                break;
            case '\f':
                *o++ = 'f';
                break;
            default:
                *o++ = 'u';
                *o++ = '0';
                *o++ = '0';
                *o++ = static_cast<char>('0' + (u >> 4));
                *o++ = "0123456789abcdef"[u & 0xF];
            }
            continue;
        }
        if (QChar::isHighSurrogate(u) && p + 1 != end && QChar::isLowSurrogate(p[1])) {
            u = QChar::surrogateToUcs4(static_cast<ushort>(u), p[1]);
            ++p;
        } else if (QChar::isSurrogate(u)) {
            u = QChar::ReplacementCharacter;
        }
        if (u < 0x800) {
            *o++ = static_cast<char>(0xC0 | (u >> 6));
        } else {
            if (u < 0x10000) {
                *o++ = static_cast<char>(0xE0 | (u >> 12));
            } else {
                *o++ = static_cast<char>(0xF0 | (u >> 18));
                *o++ = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
            }
            *o++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        }
        *o++ = static_cast<char>(0x80 | (u & 0x3F));
    }
    out.resize(start + static_cast<int>(o - first));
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
    appendField(m_lineTail, "clientGuid", m_clientGuid);
    appendField(m_lineTail, "clientVersion", m_clientVersion);
    appendField(m_lineTail, "osIsWin64", m_isWin64 ? QStringLiteral("true") : QStringLiteral("false"));
    m_lineTail.chop(1); // no comma after the last member, so every line is a valid JSON object
    m_lineTail += '}';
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

void TivoraLog::log(const char *file, const char *function, int line, int type, const QString &text1,
                    const QString &text2, const QString &version, const QString &title, const QByteArray &utf8Message)
{
    Q_UNUSED(text1)
    Q_UNUSED(text2)
    LogItem *item = makeItem(file, function, line, type, version, title, QString());
    item->utf8Message = utf8Message;
    enqueue(item, false);
}

void TivoraLog::debugLater(std::function<void()> write)
{
    {
        QMutexLocker locker(&m_queueMutex);
        if (!m_writerEnded) {
            m_debugLines.append(std::move(write));
            wakeWriter();
            return;
        }
    }
    write();
}

void TivoraLog::writeDebugLines(bool last)
{
    for (;;) {
        QList<std::function<void()>> lines;
        {
            QMutexLocker locker(&m_queueMutex);
            lines.swap(m_debugLines);
            if (lines.isEmpty()) {
                if (last)
                    m_writerEnded = true;
                return;
            }
        }
        for (const std::function<void()> &write : qAsConst(lines))
            write();
    }
}

LogItem *TivoraLog::makeItem(const char *file, const char *function, int line, int type, const QString &version,
                             const QString &title, const QString &message)
{
    auto *item = new LogItem;
    item->logTime = localTimeStamp();
    QString text;
    text.reserve(static_cast<int>(std::strlen(file) + std::strlen(function)) + version.size() + title.size() +
                 message.size() + 48);
    appendUtf8(text, file);
    text += QLatin1Char(':');
    appendUtf8(text, function);
    text += QLatin1String("line:");
    appendNumber(text, line);
    text += QLatin1String("type:");
    appendNumber(text, type);
    text += QLatin1String("version:");
    text += version;
    text += QLatin1String("title:");
    text += title;
    text += QLatin1String("log:");
    text += message;
    item->type = type;
    item->logText = throughLocal8Bit(text);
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
        wakeWriter();
}

void TivoraLog::wakeWriter()
{
    // The first record after the writer went to wait wakes it; it takes all that came meanwhile at once, so
    // those after it need not wake it again.
    if (!m_writerWaiting)
        return;
    m_writerWaiting = false;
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

    const QString stamp = localTimeStamp();
    const QString text = QStringLiteral("%1:%2 line:%3, type:%4, version:%5, title:%6, log:%7")
                             .arg(QString::fromUtf8(file), QString::fromUtf8(function), QString::number(line),
                                  QString::number(type), m_clientVersion, title, QString::fromLocal8Bit(buffer));
    LogItem item;
    item.type = type;
    item.logText = throughLocal8Bit(text);
    item.logTime = stamp;

    const QString folder = TivoraInfrastructure::getDataPath() + QStringLiteral("/Log");
    makePrivateFolder(folder);
    const QString path = folder + QStringLiteral("/app.log");
    qDebug() << "TivoraLog::appLog  path:" << path;

    const QByteArray lineBytes = buildJsonLog(item) + "\r\n";
    QMutexLocker locker(&appLogMutex());
    makePrivateFile(path);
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
    // What the last user's files held back goes to them or nowhere: not into the next user's files.
    if (!writeHeld()) {
        m_dropped += m_debugHeld.count('\n') + m_errorHeld.count('\n');
        m_debugHeld.clear();
        m_errorHeld.clear();
    }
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
    makePrivateFolder(folder);

    // Appending: a second opening within the same second lands on the same names and must keep what the
    // files already hold. Unbuffered: the writer keeps what a file has not taken (writeHeld), whole lines, so
    // that a disk that refuses a write cuts no line.
    constexpr QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered;
    m_debugFile.setFileName(folder + QStringLiteral("/debug") + timeText);
    makePrivateFile(m_debugFile.fileName());
    m_debugFile.open(mode);
    m_debugSize = (m_debugFile.isOpen() ? m_debugFile.size() : 0) + m_debugHeld.size();
    qDebug() << "debug log path: " << m_debugFile.fileName();

    m_errorFile.setFileName(folder + QStringLiteral("/error") + timeText);
    makePrivateFile(m_errorFile.fileName());
    const bool opened = m_errorFile.open(mode);
    m_errorSize = (opened ? m_errorFile.size() : 0) + m_errorHeld.size();
    qDebug() << "error log path: " << m_errorFile.fileName() << "open result: " << opened
             << "error: " << m_errorFile.errorString();
}

void TivoraLog::cleanLogPath(const QString &folder)
{
    QDir dir(folder);
    const bool existed = dir.exists();
    // With its parents: a user whose data folder is not made yet must not lose the log.
    makePrivateFolder(folder);
    if (!existed)
        return;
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
    appendJsonLog(out, item);
    return out;
}

void TivoraLog::appendJsonLog(QByteArray &out, const LogItem &item) const
{
    out.reserve(out.size() + item.logText.size() * 3 + m_lineTail.size() + 96);
    out += "{\"type\": \"";
    out += levelName(item.type);
    out += "\",";
    appendField(out, "logText", item.logText);
    appendField(out, "logTime", item.logTime);
    out += m_lineTail;
}

bool TivoraLog::takeItems(QList<LogItem *> &batch, int waitMsecs)
{
    QMutexLocker locker(&m_queueMutex);
    if (m_queue.isEmpty() || m_paused) {
        // The flags are looked at under the lock that their writers take before waking us.
        if (waitMsecs > 0 && !m_stop && m_debugLines.isEmpty()) {
            m_writerWaiting = true;
            m_wake.wait(&m_queueMutex, static_cast<unsigned long>(waitMsecs));
            m_writerWaiting = false;
        }
        return false;
    }
    batch.swap(m_queue);
    return true;
}

void TivoraLog::waitFor(int msecs)
{
    QMutexLocker locker(&m_queueMutex);
    if (m_stop || (_isStart && !m_paused) || !m_debugLines.isEmpty())
        return;
    m_writerWaiting = true;
    m_wake.wait(&m_queueMutex, static_cast<unsigned long>(msecs));
    m_writerWaiting = false;
}

void TivoraLog::writeBatch(QList<LogItem *> &batch)
{
    QMutexLocker locker(&m_fileMutex);
    QByteArray line;
    for (LogItem *item : qAsConst(batch)) {
        writeItem(*item, line);
        delete item;
    }
    batch.clear();
    // The batch is on disk before the writer waits for more, unless a disk refused it; a rotation that waited
    // for the files to take what they held comes now.
    if (writeHeld() && (m_debugSize > rotateBytes() || m_errorSize > rotateBytes()))
        openLogFile();
}

bool TivoraLog::writeHeld(QFile &file, QByteArray &held)
{
    if (held.isEmpty())
        return true;
    if (!file.isOpen()) {
        // It could not be opened (a disk that took nothing, a folder that was gone): opened anew.
        openLogFile();
        if (!file.isOpen())
            return false;
    }
    const qint64 written = file.write(held);
    if (written > 0)
        held.remove(0, static_cast<int>(written));
    return held.isEmpty();
}

bool TivoraLog::writeHeld()
{
    const bool debugWritten = writeHeld(m_debugFile, m_debugHeld);
    const bool errorWritten = writeHeld(m_errorFile, m_errorHeld);
    if (!debugWritten || !errorWritten) {
        noteRefused(debugWritten ? m_errorFile : m_debugFile);
        return false;
    }
    if (m_refused) {
        m_refused = false;
        if (m_dropped > 0) {
            LogItem note;
            note.type = Error;
            note.logTime = localTimeStamp();
            note.logText = QStringLiteral("TivoraLog: the disk refused the log's writes; %1 records past the %2 bytes "
                                          "held meanwhile were dropped")
                               .arg(m_dropped)
                               .arg(kHoldBytes);
            m_dropped = 0;
            QByteArray line;
            appendJsonLog(line, note);
            line += "\r\n";
            m_debugHeld += line;
            m_errorHeld += line;
            m_debugSize += line.size();
            m_errorSize += line.size();
            writeHeld(m_debugFile, m_debugHeld);
            writeHeld(m_errorFile, m_errorHeld);
        }
    }
    return true;
}

void TivoraLog::noteRefused(const QFile &file)
{
    if (!m_refused)
        qWarning() << "TivoraLog: the disk refuses the log's writes; the records are held and written once it takes "
                      "them:"
                   << file.errorString();
    m_refused = true;
}

void TivoraLog::rotate()
{
    // Not while the disk refuses what the files hold: the batch's end tries again.
    if (!m_refused && writeHeld())
        openLogFile();
}

void TivoraLog::writeItem(LogItem &item, QByteArray &line)
{
    if (!item.utf8Message.isNull()) {
        item.logText = throughLocal8Bit(item.logText + LogText::ofJson(item.utf8Message));
        item.utf8Message = QByteArray();
    }
    QFile *target = nullptr;
    QByteArray *held = nullptr;
    qint64 *size = nullptr;
    switch (item.type) {
    case Error:
        target = &m_errorFile;
        held = &m_errorHeld;
        size = &m_errorSize;
        break;
    case Debug:
    case Info:
    case Warn:
    case Serious:
        target = &m_debugFile;
        held = &m_debugHeld;
        size = &m_debugSize;
        break;
    default:
        if (item.type < 0) {
            target = &m_debugFile;
            held = &m_debugHeld;
            size = &m_debugSize;
        }
        break;
    }
    if (!target)
        return;

    line.clear();
    appendJsonLog(line, item);
    line += "\r\n";
    // Handed to the file at the batch's end; a file that could not be opened is opened anew then.
    if (held->size() + line.size() > kHoldBytes) {
        if (!m_refused && !writeHeld(*target, *held))
            noteRefused(*target);
        if (m_refused) {
            ++m_dropped;
            return;
        }
    }
    *held += line;
    *size += line.size();
    if (*size > rotateBytes())
        rotate();
}

void TivoraLog::run()
{
    qDebug() << "TivoraLog::run _isStart:" << _isStart.load();
    while (!_isStart) {
        writeDebugLines();
        if (m_stop) {
            writeDebugLines(true);
            return;
        }
        waitFor(kStartPollMs);
    }
    if (!m_initialised)
        init();

    QList<LogItem *> batch;
    for (;;) {
        writeDebugLines();
        if (m_stop) {
            // Write what is still queued unless the log is paused for a logout.
            if (!m_paused) {
                while (takeItems(batch, 0))
                    writeBatch(batch);
            }
            writeDebugLines(true);
            QMutexLocker locker(&m_fileMutex);
            writeHeld();
            m_debugFile.close();
            m_errorFile.close();
            return;
        }
        if (m_paused) {
            waitFor(kIdlePollMs);
            continue;
        }
        if (!takeItems(batch, kIdlePollMs)) {
            // A disk that refused the last write is tried again.
            QMutexLocker locker(&m_fileMutex);
            if (m_refused && writeHeld() && (m_debugSize > rotateBytes() || m_errorSize > rotateBytes()))
                openLogFile();
            continue;
        }
        writeBatch(batch);
    }
}
