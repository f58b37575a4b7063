// The log is one writer per process: ctest runs every case below in a process of its own.
#include "qt_test_env.h"
#include "smallfilesystem.h"

#include "accountevents.h"
#include "log/tivoralog.h"
#include "tivorainfrastructure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRegularExpression>
#include <QTextCodec>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

using tivora::test::HomeSandbox;
using tivora::test::readAll;
using tivora::test::TempDir;
using tivora::test::waitUntil;

namespace {

class LogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cache = QString::fromStdString(m_cacheDir.str());
        TivoraInfrastructure::setCacheDataPath(cache);
        setUser("1001");
    }

    static void setUser(const QString &userId)
    {
        Account account;
        account.userId = userId;
        TivoraInfrastructure::instance()->setCurrentAccount(account);
    }

    QString userLogFolder(const QString &userId) const { return cache + "/v3/" + userId + "/Log"; }

    static QStringList filesOf(const QString &folder, const QString &prefix)
    {
        return QDir(folder).entryList({prefix + "*"}, QDir::Files, QDir::Name);
    }

    // The lines of every file of a kind in the folder, oldest file first.
    static QList<QByteArray> linesOf(const QString &folder, const QString &prefix)
    {
        QList<QByteArray> lines;
        for (const QString &name : filesOf(folder, prefix)) {
            const QByteArray content = readAll(folder + "/" + name);
            for (const QByteArray &line : content.split('\n')) {
                if (!line.isEmpty())
                    lines.append(line);
            }
        }
        return lines;
    }

    static bool anyLineContains(const QList<QByteArray> &lines, const QByteArray &text)
    {
        for (const QByteArray &line : lines) {
            if (line.contains(text))
                return true;
        }
        return false;
    }

    // Waits until a file of the kind holds the text. Each look reads only what was written since the last one, so a
    // file of a hundred thousand records is not read again and again while the writer is still filling it.
    static bool waitForLine(const QString &folder, const QString &prefix, const QByteArray &text)
    {
        QHash<QString, qint64> scanned;
        return waitUntil([&] {
            for (const QString &name : filesOf(folder, prefix)) {
                QFile file(folder + "/" + name);
                if (!file.open(QIODevice::ReadOnly))
                    continue;
                // Back by the text's length but one, for a text cut in two by the last look.
                const qint64 from = qMax<qint64>(0, scanned.value(name) - text.size() + 1);
                file.seek(from);
                const QByteArray added = file.readAll();
                scanned[name] = from + added.size();
                if (added.contains(text))
                    return true;
            }
            return false;
        });
    }

    static void logMessage(int level, const QString &message)
    {
        TivoraLog::instance()->log("src/a.cpp", "Class::method", 192, level, "-", "", "3.4.0", "title", message);
    }

    // The record as a JSON object; the line ends in "}\r\n".
    static QJsonObject parseLine(QByteArray line)
    {
        EXPECT_TRUE(line.endsWith("}\r")) << line.constData();
        line.chop(1);
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.constData();
        return document.object();
    }

    HomeSandbox sandbox;
    QString cache;

private:
    TempDir m_cacheDir;
};

TEST_F(LogTest, RecordIsOneJsonLineInTimeStampedFiles)
{
    TivoraLog::instance()->logStart();
    logMessage(TivoraLog::Info, "hello");
    const QString folder = userLogFolder("1001");
    ASSERT_TRUE(waitForLine(folder, "debug_", "hello"));

    const QStringList debugFiles = filesOf(folder, "debug_");
    const QStringList errorFiles = filesOf(folder, "error_");
    ASSERT_EQ(debugFiles.size(), 1);
    ASSERT_EQ(errorFiles.size(), 1);
    const QRegularExpression nameForm("^debug_\\d{8}_\\d{6}\\.log$");
    EXPECT_TRUE(nameForm.match(debugFiles.first()).hasMatch()) << debugFiles.first().toStdString();
    EXPECT_EQ(errorFiles.first(), "error_" + debugFiles.first().mid(6));

    const QByteArray content = readAll(folder + "/" + debugFiles.first());
    const QRegularExpression golden(
        "^\\{\"type\": \"info\",\"logText\": \"src/a\\.cpp:Class::methodline:192type:0version:3\\.4\\.0title:titlelog:"
        "hello\",\"logTime\": \"\\[\\d{8}_\\d{9}\\]\",\"clientGuid\": \"\\{[0-9a-f-]{36}\\}\",\"clientVersion\": "
        "\"3\\.4\\.0\",\"osIsWin64\": \"(true|false)\"\\}\r\n$");
    EXPECT_TRUE(golden.match(QString::fromUtf8(content)).hasMatch()) << content.constData();
}

TEST_F(LogTest, LevelsAreRoutedToTheirFiles)
{
    struct Route
    {
        int level;
        const char *typeName;
        const char *file; // nullptr: not written
    };
    const Route routes[] = {
        {-1, "", "debug_"},       {0, "info", "debug_"}, {1, "warn", "debug_"}, {2, "error", "error_"},
        {3, "serious", "debug_"}, {4, "fatal", nullptr}, {5, "", nullptr},      {8, "", nullptr},
        {9, "debug", "debug_"},   {10, "", nullptr},
    };
    TivoraLog::instance()->logStart();
    for (const Route &route : routes)
        logMessage(route.level, QString("level=%1;").arg(route.level));
    logMessage(TivoraLog::Info, "end-marker");
    logMessage(TivoraLog::Error, "end-marker");
    const QString folder = userLogFolder("1001");
    ASSERT_TRUE(waitForLine(folder, "debug_", "end-marker"));
    ASSERT_TRUE(waitForLine(folder, "error_", "end-marker"));

    const QList<QByteArray> debugLines = linesOf(folder, "debug_");
    const QList<QByteArray> errorLines = linesOf(folder, "error_");
    for (const Route &route : routes) {
        SCOPED_TRACE(route.level);
        const QByteArray tag = QString("level=%1;").arg(route.level).toUtf8();
        const bool inDebug = anyLineContains(debugLines, tag);
        const bool inError = anyLineContains(errorLines, tag);
        EXPECT_EQ(inDebug, route.file && QByteArray(route.file) == "debug_");
        EXPECT_EQ(inError, route.file && QByteArray(route.file) == "error_");
        for (const QByteArray &line : inDebug ? debugLines : errorLines) {
            if (line.contains(tag)) {
                EXPECT_EQ(parseLine(line).value("type").toString(), QString(route.typeName));
            }
        }
    }
}

TEST_F(LogTest, MessageCannotBreakOrForgeARecord)
{
    // A locale that cannot hold Chinese text, as under LANG=C; the log switches the codec to UTF-8.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));
    TivoraLog::instance()->logStart();
    const QString message = QString::fromUtf8("say \"hi\",\"type\": \"fatal\" \\ back\nslash\r\t\x01 中文 end");
    logMessage(TivoraLog::Warn, message);
    const QString folder = userLogFolder("1001");
    ASSERT_TRUE(waitForLine(folder, "debug_", "end"));

    const QList<QByteArray> lines = linesOf(folder, "debug_");
    ASSERT_EQ(lines.size(), 1) << "the message split the record";
    const QJsonObject record = parseLine(lines.first());
    EXPECT_EQ(record.value("type").toString(), "warn");
    EXPECT_EQ(record.value("logText").toString(),
              "src/a.cpp:Class::methodline:192type:1version:3.4.0title:titlelog:" + message);
}

TEST_F(LogTest, WholeTextSurvivesTheRecord)
{
    struct Case
    {
        const char *name;
        QString message;
        QString expected; // the text after "log:"; an empty text: the message itself
    };
    const QString nul = QStringLiteral("before") + QChar(0) + QStringLiteral("after");
    const QString paired = QStringLiteral("pair ") + QString::fromUcs4(U"\U0001F600") + QStringLiteral(" end");
    const QString lone = QStringLiteral("lone ") + QChar(0xD800) + QStringLiteral(" end");
    const Case cases[] = {
        {"text after a NUL character", nul, QString()},
        {"a surrogate pair", paired, QString()},
        // The local encoding's round trip replaces what it cannot encode.
        {"an unpaired surrogate is replaced", lone, QStringLiteral("lone ? end")},
    };
    TivoraLog::instance()->logStart();
    for (const Case &c : cases)
        logMessage(TivoraLog::Info, c.message);
    logMessage(TivoraLog::Info, "end-marker");
    const QString folder = userLogFolder("1001");
    ASSERT_TRUE(waitForLine(folder, "debug_", "end-marker"));

    const QList<QByteArray> lines = linesOf(folder, "debug_");
    ASSERT_EQ(lines.size(), 4);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].name);
        const QString text = parseLine(lines.at(i)).value("logText").toString();
        const QString expected = cases[i].expected.isEmpty() ? cases[i].message : cases[i].expected;
        EXPECT_EQ(text.mid(text.indexOf("log:") + 4), expected);
    }
}

// A whole answer leaves the caller's thread: its debug line is written on the log's thread, in the order handed
// over, also before the log is started; its record, handed over as UTF-8, reads as the record of its description:
// the ids and codes of the answer, not the texts it carries.
TEST_F(LogTest, AnswersHandedOverKeepTheirContentAndOrder)
{
    QMutex mutex;
    QStringList written;
    QList<QThread *> threads;
    for (const QString &line : {QStringLiteral("first"), QStringLiteral("second")}) {
        TivoraLog::instance()->debugLater([&, line] {
            QMutexLocker locker(&mutex);
            written << line;
            threads << QThread::currentThread();
        });
    }
    ASSERT_TRUE(waitUntil([&] {
        QMutexLocker locker(&mutex);
        return written.size() == 2;
    }));
    EXPECT_EQ(written, (QStringList{"first", "second"}));
    EXPECT_NE(threads.first(), QThread::currentThread());

    TivoraLog::instance()->logStart();
    const QString answer =
        QStringLiteral("{\"code\":0,\"data\":[{\"msgId\":\"m7\",\"text\":\"答复 \\\"quoted\\\"\"}]}");
    const QString described = QStringLiteral("{code=0, data=[1 {msgId=m7}]}");
    logMessage(TivoraLog::Debug, QString::number(answer.toUtf8().size()) + " bytes " + described);
    TivoraLog::instance()->log("src/a.cpp", "Class::method", 192, TivoraLog::Debug, "-", "", "3.4.0", "title",
                               answer.toUtf8());
    const QString folder = userLogFolder("1001");
    ASSERT_TRUE(waitUntil([&] { return linesOf(folder, "debug_").size() == 2; }));
    const QList<QByteArray> lines = linesOf(folder, "debug_");
    const QString asText = parseLine(lines.at(0)).value("logText").toString();
    EXPECT_EQ(parseLine(lines.at(1)).value("logText").toString(), asText);
    EXPECT_TRUE(asText.endsWith(" bytes " + described)) << asText.toStdString();
    EXPECT_FALSE(lines.at(1).contains("quoted"));
}

TEST_F(LogTest, TimeStampIsTheLocalTimeOfTheCall)
{
    // A zone three quarters of an hour off a whole hour, set before this thread logs for the first time.
    qputenv("TZ", "Asia/Kathmandu");
    tzset();
    TivoraLog::instance()->logStart();
    const QDateTime before = QDateTime::currentDateTime();
    logMessage(TivoraLog::Info, "timed");
    const QDateTime after = QDateTime::currentDateTime();
    const QString folder = userLogFolder("1001");
    ASSERT_TRUE(waitForLine(folder, "debug_", "timed"));

    const QString stamp = parseLine(linesOf(folder, "debug_").first()).value("logTime").toString();
    const QDateTime logged = QDateTime::fromString(stamp, "[yyyyMMdd_hhmmsszzz]");
    ASSERT_TRUE(logged.isValid()) << stamp.toStdString();
    EXPECT_LE(before.toString("yyyyMMddhhmmsszzz"), logged.toString("yyyyMMddhhmmsszzz"));
    EXPECT_LE(logged.toString("yyyyMMddhhmmsszzz"), after.toString("yyyyMMddhhmmsszzz"));
}

TEST_F(LogTest, QueueDropsRecordsPastItsLimit)
{
    // Not started yet: records wait in the queue.
    for (int i = 0; i <= TivoraLog::kQueueLimit; ++i)
        logMessage(TivoraLog::Info, QString("n%1;").arg(i));
    TivoraLog::instance()->logStart();
    const QString folder = userLogFolder("1001");
    ASSERT_TRUE(waitForLine(folder, "debug_", "n99999;"));
    logMessage(TivoraLog::Info, "after-drain");
    ASSERT_TRUE(waitForLine(folder, "debug_", "after-drain"));

    const QList<QByteArray> lines = linesOf(folder, "debug_");
    ASSERT_EQ(lines.size(), TivoraLog::kQueueLimit + 1);
    EXPECT_TRUE(lines.at(0).contains("log:n0;"));
    EXPECT_TRUE(lines.at(TivoraLog::kQueueLimit - 1).contains("log:n99999;"));
    EXPECT_FALSE(anyLineContains(lines, "log:n100000;"));
}

TEST_F(LogTest, FilesRotateOnlyPastTheThreshold)
{
    const auto nextSecond = [] {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        QThread::msleep(static_cast<unsigned long>(1000 - now % 1000 + 20));
    };
    TivoraLog::instance()->logStart();
    const QString folder = userLogFolder("1001");
    logMessage(TivoraLog::Info, "a");
    ASSERT_TRUE(waitForLine(folder, "debug_", "log:a\""));
    const qint64 lineSize = QFileInfo(folder + "/" + filesOf(folder, "debug_").first()).size();

    // Two lines exactly reach the threshold: no rotation; the third line passes it.
    TivoraLog::setRotateBytes(2 * lineSize);
    nextSecond();
    logMessage(TivoraLog::Info, "b");
    ASSERT_TRUE(waitForLine(folder, "debug_", "log:b\""));
    nextSecond();
    EXPECT_EQ(filesOf(folder, "debug_").size(), 1);
    logMessage(TivoraLog::Info, "c");
    logMessage(TivoraLog::Info, "d");
    ASSERT_TRUE(waitForLine(folder, "debug_", "log:d\""));

    const QStringList debugFiles = filesOf(folder, "debug_");
    ASSERT_EQ(debugFiles.size(), 2);
    const QByteArray first = readAll(folder + "/" + debugFiles.at(0));
    const QByteArray second = readAll(folder + "/" + debugFiles.at(1));
    EXPECT_TRUE(first.contains("log:a\"") && first.contains("log:b\"") && first.contains("log:c\""));
    EXPECT_TRUE(second.contains("log:d\""));
    EXPECT_FALSE(second.contains("log:c\""));
    // The error file is replaced together with the debug file.
    EXPECT_EQ(filesOf(folder, "error_"),
              QStringList({"error_" + debugFiles.at(0).mid(6), "error_" + debugFiles.at(1).mid(6)}));
}

TEST_F(LogTest, RotationWithinOneSecondKeepsWhatTheFilesHold)
{
    // Every write passes the threshold, so the files are reopened under the same names again and again.
    TivoraLog::setRotateBytes(1);
    TivoraLog::instance()->logStart();
    const QString folder = userLogFolder("1001");
    for (int i = 0; i < 5; ++i)
        logMessage(TivoraLog::Info, QString("r%1;").arg(i));
    ASSERT_TRUE(waitForLine(folder, "debug_", "r4;"));
    const QList<QByteArray> lines = linesOf(folder, "debug_");
    ASSERT_EQ(lines.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(lines.at(i).contains(QString("log:r%1;").arg(i).toUtf8())) << i;
}

TEST_F(LogTest, StartKeepsTheNewestTwentyFilesOfEachKind)
{
    const QString folder = userLogFolder("1001");
    QStringList debugNames;
    QStringList errorNames;
    for (int i = 0; i < 25; ++i)
        debugNames << QString("debug_20200101_0000%1.log").arg(i, 2, 10, QChar('0'));
    for (int i = 0; i < 23; ++i)
        errorNames << QString("error_20200101_0000%1.log").arg(i, 2, 10, QChar('0'));
    // Create them out of name order, with other entries beside them.
    for (int i = static_cast<int>(debugNames.size()) - 1; i >= 0; --i)
        ASSERT_TRUE(tivora::test::writeFile(folder + "/" + debugNames.at(i), "x"));
    for (const QString &name : errorNames)
        ASSERT_TRUE(tivora::test::writeFile(folder + "/" + name, "x"));
    ASSERT_TRUE(tivora::test::writeFile(folder + "/notes.txt", "x"));
    ASSERT_TRUE(QDir().mkpath(folder + "/debug_folder"));

    TivoraLog::instance()->logStart();
    logMessage(TivoraLog::Info, "started");
    ASSERT_TRUE(waitForLine(folder, "debug_", "started"));

    const QStringList debugLeft = filesOf(folder, "debug_");
    const QStringList errorLeft = filesOf(folder, "error_");
    ASSERT_EQ(debugLeft.size(), 21);
    ASSERT_EQ(errorLeft.size(), 21);
    EXPECT_EQ(debugLeft.mid(0, 20), debugNames.mid(5));
    EXPECT_EQ(errorLeft.mid(0, 20), errorNames.mid(3));
    EXPECT_TRUE(QFileInfo::exists(folder + "/notes.txt"));
    EXPECT_TRUE(QFileInfo(folder + "/debug_folder").isDir());
}

TEST_F(LogTest, LogoutPausesAndTheNextStartMovesToTheNewUser)
{
    TivoraLog::instance()->logStart();
    logMessage(TivoraLog::Info, "first-user");
    ASSERT_TRUE(waitForLine(userLogFolder("1001"), "debug_", "first-user"));

    emit AccountEvents::instance()->logout();
    QCoreApplication::processEvents(); // the log takes the logout through a queued connection
    logMessage(TivoraLog::Info, "while-paused");
    QThread::msleep(300);
    EXPECT_FALSE(anyLineContains(linesOf(userLogFolder("1001"), "debug_"), "while-paused"));

    // The next user's data folder does not exist yet; the log makes its folder.
    setUser("2002");
    TivoraLog::instance()->logStart();
    const QString second = userLogFolder("2002");
    ASSERT_TRUE(waitForLine(second, "debug_", "while-paused"));
    const QList<QByteArray> secondLines = linesOf(second, "debug_");
    ASSERT_EQ(secondLines.size(), 2);
    EXPECT_TRUE(secondLines.at(0).contains("title:TivoraLog::slot_logoutlog:TivoraLog::slot_logout\""));
    EXPECT_TRUE(secondLines.at(0).contains(":TivoraLog::slot_logoutline:"));
    EXPECT_EQ(parseLine(secondLines.at(0)).value("type").toString(), "info");
    EXPECT_EQ(linesOf(userLogFolder("1001"), "debug_").size(), 1);
}

TEST_F(LogTest, NoUserLogsIntoTheCommonFolder)
{
    setUser(QString());
    TivoraLog::instance()->logStart();
    logMessage(TivoraLog::Serious, "nobody");
    EXPECT_TRUE(waitForLine(cache + "/v3/Log", "debug_", "nobody"));
}

TEST_F(LogTest, AppLogAppendsAtOnce)
{
    struct Case
    {
        int level;
        const char *typeName;
    };
    const Case cases[] = {{0, "info"}, {4, "fatal"}, {5, ""}, {9, "debug"}};
    for (const Case &c : cases) {
        TivoraLog::instance()->appLog("f.cpp", "Up::grade", 7, c.level, "-", "-", "9.9.9", "T", "code %d %s", 42,
                                      "done");
    }
    const std::string longText(3000, 'x');
    TivoraLog::instance()->appLog("f.cpp", "Up::grade", 8, 0, "-", "-", "", "T", "%s", longText.c_str());

    // Synchronous: the file is complete when the calls return, with no start needed.
    const QByteArray content = readAll(cache + "/v3/Log/app.log");
    QList<QByteArray> lines = content.split('\n');
    ASSERT_EQ(lines.size(), 6); // five lines and the empty rest after the last line break
    for (int i = 0; i < 4; ++i) {
        const QJsonObject record = parseLine(lines.at(i));
        EXPECT_EQ(record.value("type").toString(), cases[i].typeName);
        EXPECT_EQ(
            record.value("logText").toString(),
            QString("f.cpp:Up::grade line:7, type:%1, version:3.4.0, title:T, log:code 42 done").arg(cases[i].level));
    }
    const QString cut = parseLine(lines.at(4)).value("logText").toString();
    EXPECT_TRUE(cut.endsWith(", log:" + QString(2045, 'x'))) << cut.size();
}

// The logs name users and what passes between them: new files are 0600 in 0700 folders, and the files and
// folders an earlier version left wider are narrowed when they are opened.
TEST_F(LogTest, LogFilesAndTheirFoldersAreTheUsersAlone)
{
    const mode_t umaskBefore = ::umask(022); // what a desktop session usually has
    const QString folder = userLogFolder("1001");
    const QString appFolder = cache + "/v3/Log";
    // An older, wider folder and application log.
    ASSERT_TRUE(tivora::test::writeFile(appFolder + "/app.log", "old\r\n"));
    ASSERT_EQ(::chmod(QFile::encodeName(appFolder).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(appFolder + "/app.log").constData(), 0644), 0);

    TivoraLog::instance()->logStart();
    logMessage(TivoraLog::Info, "private");
    logMessage(TivoraLog::Error, "private");
    ASSERT_TRUE(waitForLine(folder, "debug_", "private"));
    ASSERT_TRUE(waitForLine(folder, "error_", "private"));
    TivoraLog::instance()->appLog("f.cpp", "Up::grade", 7, 0, "-", "-", "9.9.9", "T", "%s", "private");

    auto modeOf = [](const QString &path) {
        struct stat status = {};
        return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : mode_t(-1);
    };
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(appFolder), 0700u);
    EXPECT_EQ(modeOf(appFolder + "/app.log"), 0600u);
    EXPECT_TRUE(readAll(appFolder + "/app.log").startsWith("old\r\n"));
    for (const QString &name : filesOf(folder, "debug_") + filesOf(folder, "error_"))
        EXPECT_EQ(modeOf(folder + "/" + name), 0600u) << name.toStdString();
    ::umask(umaskBefore);
}

// Before the start-up has chosen a cache folder, the log, the application log and the per-user folders lie under
// the user's documents folder, never at the root of the file system.
TEST_F(LogTest, WithoutACacheFolderEverythingStaysUnderTheDocumentsFolder)
{
    TivoraInfrastructure::setCacheDataPath(QString());
    setUser("1001");
    const QString data = sandbox.documents() + "/tivoraClient/v3";
    ASSERT_TRUE(data.startsWith(sandbox.home + "/"));
    EXPECT_EQ(TivoraInfrastructure::getDataPath(), data);
    EXPECT_TRUE(TivoraInfrastructure::instance()->getCurrentAccount().tempDir.startsWith(data + "/1001/"));

    TivoraLog::instance()->logStart();
    logMessage(TivoraLog::Info, "under documents");
    EXPECT_TRUE(waitForLine(data + "/1001/Log", "debug_", "under documents"));
    TivoraLog::instance()->appLog("f.cpp", "Up::grade", 7, 0, "-", "-", "9.9.9", "T", "%s", "app line");
    EXPECT_TRUE(readAll(data + "/Log/app.log").contains("app line"));
}

// The log's folder on a small file system that the test fills.
class FullDiskLogTest : public LogTest
{
protected:
    void SetUp() override
    {
        if (!disk.usable())
            GTEST_SKIP() << disk.whyNot();
        LogTest::SetUp();
        cache = QString::fromStdString(disk.str());
        TivoraInfrastructure::setCacheDataPath(cache);
    }

    // Room, once freed, for all that is held.
    tivora::test::SmallFileSystem disk{16 << 20};
};

// What is logged while the disk refuses writes waits; once space returns the log goes on, with those records first,
// whole, once each and in order, in the files it had open.
TEST_F(FullDiskLogTest, RecordsLoggedWhileTheDiskIsFullAreWrittenOnceSpaceReturns)
{
    TivoraLog::instance()->logStart();
    const QString folder = userLogFolder("1001");
    logMessage(TivoraLog::Info, "before;");
    logMessage(TivoraLog::Error, "before-error;");
    ASSERT_TRUE(waitForLine(folder, "debug_", "before;"));
    ASSERT_TRUE(waitForLine(folder, "error_", "before-error;"));
    const QStringList filesBefore = filesOf(folder, "debug_") + filesOf(folder, "error_");

    ASSERT_TRUE(disk.fill());
    constexpr int kWhileFull = 300;
    const QString padding(200, QLatin1Char('p'));
    for (int i = 0; i < kWhileFull; ++i) {
        logMessage(TivoraLog::Info, QString("full-%1;%2").arg(i).arg(padding));
        logMessage(TivoraLog::Error, QString("full-error-%1;").arg(i));
    }
    // The writer meets the full disk, and again on its next turns.
    tivora::test::settle(2500);
    EXPECT_FALSE(anyLineContains(linesOf(folder, "debug_"), "full-299;")) << "the disk took them after all";

    disk.release();
    logMessage(TivoraLog::Info, "after;");
    logMessage(TivoraLog::Error, "after-error;");
    ASSERT_TRUE(waitForLine(folder, "debug_", "after;"));
    ASSERT_TRUE(waitForLine(folder, "error_", "after-error;"));

    EXPECT_EQ(filesOf(folder, "debug_") + filesOf(folder, "error_"), filesBefore) << "no file opened anew";
    struct Kind
    {
        const char *prefix;
        const char *mark;
    };
    for (const Kind &kind : {Kind{"debug_", "full-"}, Kind{"error_", "full-error-"}}) {
        const QList<QByteArray> lines = linesOf(folder, kind.prefix);
        QStringList marks;
        for (const QByteArray &line : lines) {
            const QString text = parseLine(line).value("logText").toString();
            const int at = text.indexOf("log:");
            marks << text.mid(at + 4).section(';', 0, 0);
        }
        QStringList expected{kind.prefix == QLatin1String("debug_") ? "before" : "before-error"};
        for (int i = 0; i < kWhileFull; ++i)
            expected << QString("%1%2").arg(kind.mark).arg(i);
        expected << (kind.prefix == QLatin1String("debug_") ? "after" : "after-error");
        EXPECT_EQ(marks, expected) << kind.prefix;
    }
}

// The records held while the disk is full are bounded: those past the bound are dropped, counted, and the count is
// the first thing written once space returns.
TEST_F(FullDiskLogTest, PastTheHeldBoundRecordsAreCountedNotHeld)
{
    TivoraLog::instance()->logStart();
    const QString folder = userLogFolder("1001");
    logMessage(TivoraLog::Info, "before;");
    ASSERT_TRUE(waitForLine(folder, "debug_", "before;"));
    ASSERT_TRUE(disk.fill());
    const QString padding(1000, QLatin1Char('p'));
    const int records = 2 * TivoraLog::kHoldBytes / padding.size();
    for (int i = 0; i < records; ++i)
        logMessage(TivoraLog::Info, QString("full-%1;%2").arg(i).arg(padding));
    tivora::test::settle(1500);
    disk.release();
    logMessage(TivoraLog::Info, "after;");
    ASSERT_TRUE(waitForLine(folder, "debug_", "after;"));

    const QList<QByteArray> lines = linesOf(folder, "debug_");
    int held = 0;
    int dropped = -1;
    for (const QByteArray &line : lines) {
        const QString text = parseLine(line).value("logText").toString();
        held += text.contains("log:full-");
        const QRegularExpressionMatch note = QRegularExpression("(\\d+) records past").match(text);
        if (note.hasMatch())
            dropped = note.captured(1).toInt();
    }
    EXPECT_GT(held, records / 3);
    EXPECT_LT(held, records);
    EXPECT_EQ(held + dropped, records) << "every record is written or counted";
    EXPECT_TRUE(waitForLine(folder, "error_", "records past")) << "the count in the error file too";
}

} // namespace
