/*
 * Starts the built updater as a separate process with wrong numbers of arguments and checks its
 * exit code and that it left the sandbox alone.
 */
#include "program_paths.h"
#include "qt_test_env.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

// The updater shows nothing and changes nothing unless it gets exactly five arguments.
TEST(UpdaterProgram, ReturnsMinusOneForAWrongArgumentCount)
{
    tivora::test::HomeSandbox sandbox;
    // None, one too few and one too many: 0, 4 and 6 arguments.
    const QStringList argumentLists[] = {
        {},
        {QStringLiteral("3.1.0"), QStringLiteral("tivoraClient"), QStringLiteral("tivoraUpdate"),
         sandbox.home + QStringLiteral("/unzip/3.1.0")},
        {QStringLiteral("3.1.0"), QStringLiteral("tivoraClient"), QStringLiteral("tivoraUpdate"),
         sandbox.home + QStringLiteral("/unzip/3.1.0"), sandbox.home + QStringLiteral("/opt/tivora"),
         QStringLiteral("extra")},
    };
    for (const QStringList &arguments : argumentLists) {
        QProcess updater;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Lets the program start on a machine without a display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        updater.setProcessEnvironment(environment);
        updater.start(QString::fromStdString(tivora::test::besideProgram(TIVORA_UPDATE_PROGRAM)), arguments);
        ASSERT_TRUE(updater.waitForFinished(30000)) << arguments.size();
        EXPECT_EQ(updater.exitStatus(), QProcess::NormalExit);
        // An exit status keeps eight bits on Unix, so -1 arrives as 0xFF, which is 255.
        EXPECT_EQ(updater.exitCode(), 255) << arguments.size() << " arguments";
    }
    // The six-argument call names opt/tivora as a folder, so opt would show up if the updater had
    // begun to install.
    EXPECT_FALSE(QFileInfo::exists(sandbox.home + QStringLiteral("/opt")));
}

} // namespace
