/*
 * Crashes forked children on purpose, then checks from the surviving parent how each child ended
 * and which dump files it left. The death tests call init inside the EXPECT_EXIT statement, so the
 * handler is installed only in the child, and the two processes share just the folders on disk.
 * The last test needs no crash: it installs handlers in the test process itself and reads back the
 * signal action.
 */
#include "qt_test_env.h"

#include "crashdumphandler.h"
#include "platform/crashdump/exceptionhandler.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <unistd.h>

using tivora::test::TempDir;

namespace {

QStringList dumps(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.dmp")}, QDir::Files);
}

[[noreturn]] void crash()
{
    // volatile keeps the compiler from dropping the write. The abort below satisfies noreturn, and
    // would show up as SIGABRT where the tests expect SIGSEGV.
    volatile int *nowhere = nullptr;
    *nowhere = 1;
    std::abort();
}

class CrashDumpTest : public ::testing::Test
{
protected:
    // The child must see the folders the parent made, so it is forked, not started anew.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
    QString folder(const char *name)
    {
        const QString path = QString::fromStdString(m_dir.str()) + QLatin1Char('/') + QLatin1String(name);
        QDir().mkpath(path);
        return path;
    }

    TempDir m_dir;
};

TEST_F(CrashDumpTest, ACrashLeavesExactlyOneDumpInTheFirstFolder)
{
    const QString first = folder("first");
    const QString second = folder("second");
    EXPECT_EXIT(
        {
            CrashDumpHandler::instance()->init(first);
            CrashDumpHandler::instance()->init(second);
            crash();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    const QStringList written = dumps(first);
    // Must be an ASSERT, since written.first() below is invalid on an empty list.
    ASSERT_EQ(written.size(), 1);
    // A lower-case version 4 UUID without braces: the third group starts with 4, the fourth with
    // 8, 9, a or b.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.dmp$")
                    .match(written.first())
                    .hasMatch())
        << written.first().toStdString();
    const QByteArray content = tivora::test::readAll(first + "/" + written.first());
    EXPECT_TRUE(content.startsWith("TIVORA-CRASH-DUMP 1\nsignal 11\n")) << content.left(64).toStdString();
    EXPECT_TRUE(content.contains("\nmaps\n"));
    EXPECT_TRUE(dumps(second).isEmpty());
}

TEST_F(CrashDumpTest, AbortIsRecordedAndEndsTheProcessAsBefore)
{
    const QString dir = folder("abort");
    EXPECT_EXIT(
        {
            CrashDumpHandler::instance()->init(dir);
            std::abort();
        },
        ::testing::KilledBySignal(SIGABRT), "");
    EXPECT_EQ(dumps(dir).size(), 1);
}

void previousHandler(int)
{
    ::_exit(42);
}

TEST_F(CrashDumpTest, ThePreviousHandlerStillRuns)
{
    const QString dir = folder("chained");
    // The old handler is set before init; the other way round it would replace the dump handler
    // and no dump would appear.
    EXPECT_EXIT(
        {
            std::signal(SIGSEGV, previousHandler);
            CrashDumpHandler::instance()->init(dir);
            crash();
        },
        ::testing::ExitedWithCode(42), "");
    EXPECT_EQ(dumps(dir).size(), 1);
}

TEST_F(CrashDumpTest, WithoutInitNothingIsWritten)
{
    const QString dir = folder("none");
    EXPECT_EXIT(crash(), ::testing::KilledBySignal(SIGSEGV), "");
    EXPECT_TRUE(dumps(dir).isEmpty());
    // Holds because the other tests call init only in their children.
    EXPECT_FALSE(CrashDumpHandler::instance()->isInstalled());
}

void otherHandler(int) {}

TEST_F(CrashDumpTest, OneHandlerAtATimeAndThePreviousOnesComeBack)
{
    const auto current = [] {
        struct sigaction action
        {};
        // A null new action makes this a pure query.
        sigaction(SIGBUS, nullptr, &action);
        return action.sa_handler;
    };
    std::signal(SIGBUS, otherHandler);
    {
        tivora::platform::ExceptionHandler handler(m_dir.str());
        EXPECT_TRUE(handler.isInstalled());
        EXPECT_NE(current(), &otherHandler);
        tivora::platform::ExceptionHandler second(m_dir.str());
        EXPECT_FALSE(second.isInstalled());
    }
    EXPECT_EQ(current(), &otherHandler);
    // Signal actions are process-wide, so otherHandler would otherwise stay in place for later
    // tests.
    std::signal(SIGBUS, SIG_DFL);
}

} // namespace
