/*
 * Runs the real update thread against folders inside a sandbox and checks what a user would
 * notice: the progress reports, the files left on disk, the log and whether the client process
 * still lives. The fixture collects the thread's signals into a list while the run goes on, and
 * the tests read that list once the thread has ended. One group of tests follows runs that start
 * copying, to success or to a failure code. A table of spoiled inputs covers runs that must stop
 * before touching anything. Two more tests call single steps of the thread directly, without
 * starting it.
 */
#include "setup_test_env.h"

#include "updatethread.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using tivora::test::readAll;
using tivora::test::SetupSandbox;
using tivora::test::standInClientName;
using tivora::test::StandInProcess;
using tivora::test::writeFile;

namespace {

// One emission of signal_process, stored by value so that it can be checked after the update
// thread has ended.
struct Report
{
    bool isSucceed;
    int percent;
    QString text;
};

// The failure texts differ in their code alone. The tests below tie 1000 to a failed sub-folder or
// an installation folder that cannot be made, 1002 to a target that cannot be removed, 1003 to a
// copy that fails, and 1005 to a refused request.
const QString kFail1000 = QStringLiteral("升级失败(1000),请到官网下载最新版本重新安装");
const QString kFail1002 = QStringLiteral("升级失败(1002),请到官网下载最新版本重新安装");
const QString kFail1003 = QStringLiteral("升级失败(1003),请到官网下载最新版本重新安装");
const QString kRefused = QStringLiteral("升级失败(1005),请到官网下载最新版本重新安装");

class UpdateThreadTest : public ::testing::Test
{
protected:
    // The folders are derived from the path of a file inside them: absolutePath() drops the last
    // name, so ".../unzip/3.1.0/.keep" leaves ".../unzip/3.1.0".
    UpdateThreadTest()
    {
        package = sandbox.path(QStringLiteral("unzip/3.1.0/.keep"));
        package = QFileInfo(package).absolutePath();
        install = sandbox.path(QStringLiteral("opt/tivora/.keep"));
        install = QFileInfo(install).absolutePath();
        thread.setLogFolder(sandbox.home + QStringLiteral("/log"));
        // The signal is emitted in the update thread while the receiving object belongs to the
        // test's thread. A default connection would queue the call, and wait() runs no event loop
        // to deliver it, so the list would still be empty when the test reads it. The direct
        // connection runs the lambda in the emitting thread, which is why the list needs the
        // mutex.
        QObject::connect(
            &thread, &UpdateThread::signal_process, &thread,
            [this](bool isSucceed, int percent, const QString &text) {
                QMutexLocker lock(&mutex);
                reports.push_back({isSucceed, percent, text});
            },
            Qt::DirectConnection);
    }

    // Runs the update with the stand-in client and the updater "tivoraUpdate" unless given.
    void runUpdate(const QString &packageFolder, const QString &installFolder,
                   const QString &client = standInClientName(), const QString &updater = QStringLiteral("tivoraUpdate"))
    {
        // The values must be set before start(), since the run works from them in another thread.
        thread.setUpdateInfo(QStringLiteral("3.1.0"), client, updater, packageFolder, installFolder);
        thread.start();
        // A timeout here is a fatal failure, but it returns from this helper alone; the calling
        // test goes on to its own expectations.
        ASSERT_TRUE(thread.wait(60000));
    }

    // Returns a copy of the percentages taken under the lock, so a test can compare the whole
    // sequence of reports in one expectation.
    std::vector<int> percents()
    {
        QMutexLocker lock(&mutex);
        std::vector<int> values;
        for (const Report &report : reports)
            values.push_back(report.percent);
        return values;
    }

    // With no report at all it gives percent -1, which matches no expected value, so the test
    // fails on a comparison instead of reading the back of an empty vector.
    Report last()
    {
        QMutexLocker lock(&mutex);
        return reports.empty() ? Report{false, -1, QString()} : reports.back();
    }

    QString log() { return QString::fromUtf8(readAll(sandbox.home + QStringLiteral("/log/update.log"))); }

    // Declared first, so the sandbox exists before the other members and is destroyed after the
    // thread that works inside it.
    SetupSandbox sandbox;
    QString package;
    QString install;
    UpdateThread thread;
    // Guards reports, which the update thread appends to and the test's thread reads. It is not
    // recursive.
    QMutex mutex;
    std::vector<Report> reports;
};

// The full run. The name "tivoraUpdate" stands at two levels of the package, to show that the
// ignore entry matches one path and not every file of that name.
TEST_F(UpdateThreadTest, EndsTheClientCopiesThePackageAndReportsEachStep)
{
    StandInProcess client(install + (QStringLiteral("/") + standInClientName()));
    ASSERT_TRUE(client.isRunning());
    // Taken while the process runs, because the log is searched for this id after the process has
    // ended.
    const qint64 clientPid = client.pid();
    writeFile(package + (QStringLiteral("/") + standInClientName()), "new client");
    writeFile(package + QStringLiteral("/tivoraUpdate"), "new updater");
    writeFile(package + QStringLiteral("/plugins/tivoraUpdate"), "same name one level down");
    writeFile(package + QStringLiteral("/plugins/deeper/libx.so"), "library");
    writeFile(install + QStringLiteral("/tivoraUpdate"), "running updater");
    writeFile(install + QStringLiteral("/user.ini"), "kept");

    // Given with doubled slashes: the ignore entry still matches.
    runUpdate(sandbox.home + QStringLiteral("//unzip//3.1.0"), install);

    EXPECT_EQ(percents(), (std::vector<int>{10, 30, 50, 99, 100}));
    {
        // The block ends the lock early. Calling percents() or last() inside it would lock the
        // same mutex twice and hang.
        QMutexLocker lock(&mutex);
        // A fatal check, so that the indexes 0 to 4 below stay within the vector.
        ASSERT_EQ(reports.size(), 5u);
        EXPECT_EQ(reports[0].text, QStringLiteral("正在准备升级"));
        EXPECT_EQ(reports[1].text, QStringLiteral("即将升级,请勿关闭"));
        EXPECT_EQ(reports[2].text, QStringLiteral("正在升级,请勿关闭"));
        EXPECT_EQ(reports[3].text, QStringLiteral("升级完成,正在校验"));
        EXPECT_EQ(reports[4].text, QStringLiteral("升级完成,校验完成"));
        // The flag is false on a normal intermediate step too, so false alone does not mean
        // failure. It turns true with the 99 report.
        EXPECT_FALSE(reports[2].isSucceed);
        EXPECT_TRUE(reports[3].isSucceed && reports[4].isSucceed);
    }
    EXPECT_TRUE(client.waitEnded());
    EXPECT_EQ(readAll(install + (QStringLiteral("/") + standInClientName())), "new client");
    // The updater at the top of the package is skipped, so the installed one keeps its content,
    // while the file of the same name under plugins is copied.
    EXPECT_EQ(readAll(install + QStringLiteral("/tivoraUpdate")), "running updater");
    EXPECT_EQ(readAll(install + QStringLiteral("/plugins/tivoraUpdate")), "same name one level down");
    EXPECT_EQ(readAll(install + QStringLiteral("/plugins/deeper/libx.so")), "library");
    // The copy lays the package over the installation; a file the package does not hold stays as
    // it was.
    EXPECT_EQ(readAll(install + QStringLiteral("/user.ini")), "kept");
    // The package is gone, and so is its emptied parent, but nothing above it.
    EXPECT_FALSE(QFileInfo::exists(package));
    EXPECT_FALSE(QFileInfo::exists(sandbox.home + QStringLiteral("/unzip")));
    EXPECT_TRUE(QFileInfo::exists(sandbox.home));

    const QString written = log();
    // The folder was passed as "//unzip//3.1.0" and is logged as "/unzip/3.1.0/tivoraUpdate", so
    // the ignore entry is built from the normalized path.
    EXPECT_TRUE(written.contains(QStringLiteral("ignoreList include: ") + sandbox.home +
                                 QStringLiteral("/unzip/3.1.0/tivoraUpdate")))
        << written.toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("UpdateThread::killTaskl: processId: %1,err: 0").arg(clientPid)));
    EXPECT_TRUE(written.contains(QStringLiteral("UpdateThread::killTaskl:result: 1")));
    EXPECT_TRUE(written.contains(QStringLiteral("\r\n")));
}

// A package's dot-files are part of it: they are copied, and nothing of the package is left when success is logged.
TEST_F(UpdateThreadTest, WithoutARunningClientTheRunGoesOnAndDotFilesAreCopied)
{
    writeFile(package + (QStringLiteral("/") + standInClientName()), "new client");
    writeFile(package + QStringLiteral("/.hidden"), "hidden file");
    writeFile(package + QStringLiteral("/.config/settings.ini"), "in a hidden folder");
    writeFile(package + QStringLiteral("/lib/.version"), "hidden one level down");

    runUpdate(package, install);

    EXPECT_EQ(percents(), (std::vector<int>{10, 30, 50, 99, 100}));
    const QString written = log();
    // Result 0 stands for a run that found no client to end, against 1 in the test above. The
    // percentages are the same in both cases.
    EXPECT_TRUE(written.contains(QStringLiteral("UpdateThread::killTaskl:result: 0")));
    EXPECT_EQ(readAll(install + QStringLiteral("/.hidden")), "hidden file");
    EXPECT_EQ(readAll(install + QStringLiteral("/.config/settings.ini")), "in a hidden folder");
    EXPECT_EQ(readAll(install + QStringLiteral("/lib/.version")), "hidden one level down");
    EXPECT_FALSE(QFileInfo::exists(package));
    EXPECT_TRUE(written.contains(QStringLiteral("UpdateThread::_deleteDirectory sourceDir: %1 success").arg(package)));
    // Checked beside the success line, so that a removal which left a hidden file behind could not
    // pass as complete.
    EXPECT_FALSE(written.contains(QStringLiteral("failed: something is left")));
}

// Covers links on both sides: one in the package to a folder outside, one in the package to a
// neighbouring file, and one already in the installation where a package folder has to go.
TEST_F(UpdateThreadTest, FollowsNoLinkWhenCopyingOrRemoving)
{
    const QString outside = sandbox.path(QStringLiteral("outside/secret"));
    writeFile(outside, "outside");
    const QString outsideFolder = QFileInfo(outside).absolutePath();
    writeFile(package + (QStringLiteral("/") + standInClientName()), "new client");
    ASSERT_TRUE(QFile::link(outsideFolder, package + QStringLiteral("/linkedFolder")));
    // This link holds a bare file name, so what it points at depends on the folder it lies in.
    ASSERT_TRUE(QFile::link(standInClientName(), package + QStringLiteral("/clientLink")));
    // A link in the installation where a package folder goes is replaced, not written through.
    QDir().mkpath(package + QStringLiteral("/data"));
    writeFile(package + QStringLiteral("/data/file"), "data");
    ASSERT_TRUE(QFile::link(outsideFolder, install + QStringLiteral("/data")));

    runUpdate(package, install);

    EXPECT_EQ(last().percent, 100);
    EXPECT_EQ(QFile::symLinkTarget(install + QStringLiteral("/linkedFolder")), outsideFolder);
    // The copied link resolves to the client in the installation, not to the one in the package,
    // so its relative target was kept when it was copied.
    EXPECT_EQ(QFileInfo(install + QStringLiteral("/clientLink")).symLinkTarget(),
              install + (QStringLiteral("/") + standInClientName()));
    EXPECT_FALSE(QFileInfo(install + QStringLiteral("/data")).isSymLink());
    EXPECT_EQ(readAll(install + QStringLiteral("/data/file")), "data");
    // Had the copy written through the installed link "data", the package's data/file would have
    // landed here as "file".
    EXPECT_FALSE(QFileInfo::exists(outsideFolder + QStringLiteral("/file")));
    // Removing the package removed the links, not what they point at.
    EXPECT_EQ(readAll(outside), "outside");
    EXPECT_FALSE(QFileInfo::exists(package));
}

TEST_F(UpdateThreadTest, ATargetThatCannotBeRemovedEndsTheRunWithItsCode)
{
    // A folder where the package has a file cannot be removed as a file, whoever runs the test.
    writeFile(package + QStringLiteral("/top"), "file");
    // Writing a file below "top" makes "top" a folder in the installation, while the package has a
    // plain file of that name.
    writeFile(install + QStringLiteral("/top/inside"), "in the way");

    runUpdate(package, install);

    // The 60 report takes the place of 99 and 100, and the package stays on disk, as the check of
    // "top" below shows.
    EXPECT_EQ(percents(), (std::vector<int>{10, 30, 50, 60}));
    EXPECT_EQ(last().text, kFail1002);
    EXPECT_TRUE(QFileInfo::exists(package + QStringLiteral("/top")));
    EXPECT_TRUE(log().contains(kFail1002 + QStringLiteral(": ") + package + QStringLiteral("/top")));
}

// The blocked file lies two folders deep, so the failure has to pass from b through a up to the
// package folder. That makes three reports of 60.
TEST_F(UpdateThreadTest, AFailureInASubFolderEndsWithTheSubFolderCode)
{
    writeFile(package + QStringLiteral("/a/b/top"), "file");
    writeFile(install + QStringLiteral("/a/b/top/inside"), "in the way");

    runUpdate(package, install);

    // One report at the failing level, then one for each enclosing folder.
    EXPECT_EQ(percents(), (std::vector<int>{10, 30, 50, 60, 60, 60}));
    // The last report comes from the outermost level, which knows just that a sub-folder failed,
    // hence 1000 and not the 1002 of a blocked file at the top.
    EXPECT_EQ(last().text, kFail1000);
    EXPECT_TRUE(QFileInfo::exists(package));
}

TEST_F(UpdateThreadTest, AnInstallationFolderThatCannotBeMadeReportsTheSubFolderCode)
{
    writeFile(package + (QStringLiteral("/") + standInClientName()), "new client");
    // A plain file stands where a parent folder is needed, so making "blocker/tivora" fails
    // whatever rights the test runs with.
    const QString blocker = sandbox.path(QStringLiteral("blocker"));
    writeFile(blocker, "a file, not a folder");

    runUpdate(package, blocker + QStringLiteral("/tivora"));

    // A single 60: the failure is at the top level and no enclosing folder repeats it.
    EXPECT_EQ(percents(), (std::vector<int>{10, 30, 50, 60}));
    EXPECT_EQ(last().text, kFail1000);
    EXPECT_TRUE(QFileInfo::exists(package + (QStringLiteral("/") + standInClientName())));
}

TEST_F(UpdateThreadTest, AnExistingTargetFileFailsTheCopyWhenItMayNotBeReplaced)
{
    writeFile(package + QStringLiteral("/file"), "new");
    writeFile(install + QStringLiteral("/file"), "old");

    // Called directly on the test's thread with an empty ignore list and replacing switched off.
    // The direct connection stores the report before the call returns, so no wait is needed.
    EXPECT_FALSE(thread._copyDirectoryFiles(package, install, {}, false));

    EXPECT_EQ(last().percent, 60);
    EXPECT_EQ(last().text, kFail1003);
    EXPECT_EQ(readAll(install + QStringLiteral("/file")), "old");
    EXPECT_TRUE(log().contains(kFail1003 + QStringLiteral(": ") + package + QStringLiteral("/file => file")));
}

// Backslashes are turned first, so a doubled backslash becomes a doubled slash and is then halved.
// The slash pass does not look again at its own result: "/a///b" has its first pair replaced,
// which leaves "/a//b". Upper and lower case are kept.
TEST(UpdateThreadPaths, NormalizeReplacesBackslashesThenDoubledSlashesOnce)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("C:\\tivora\\update"), QStringLiteral("C:/tivora/update")},
        {QStringLiteral("/a//b"), QStringLiteral("/a/b")},
        {QStringLiteral("/a\\\\b"), QStringLiteral("/a/b")},
        {QStringLiteral("/a///b"), QStringLiteral("/a//b")},
        {QStringLiteral("/A/b"), QStringLiteral("/A/b")},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(UpdateThread::_normalizePath(input), expected) << input.toStdString();
}

// Values that must not start an update: the run reports 60 and ends nothing, copies nothing and
// removes nothing.
struct RefusedCase
{
    // Becomes the suffix of the test's name, so it must be unique in the table and hold letters
    // and digits.
    const char *name;
    // A function and not a string, because the table is built before any sandbox exists. A null
    // pointer means the fixture's own valid package folder.
    QString (*package)(const SetupSandbox &, const QString &install);
    QString (*install)(const SetupSandbox &, const QString &install);
    const char *client;
    const char *updater;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RefusedCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const RefusedCase &refused, std::ostream *os)
{
    *os << refused.name;
}

class RefusedUpdateTest : public UpdateThreadTest, public ::testing::WithParamInterface<RefusedCase>
{};

// Leaves the installation folder valid, so that a refusal can come from the package folder or from
// a name alone.
QString keepInstall(const SetupSandbox &, const QString &install)
{
    return install;
}

// Each row spoils one value and keeps the others usable. The folder rows matter because a finished
// update removes its package: if the package were the installation or a folder above it, that
// removal would take the installation too.
const RefusedCase kRefusedCases[] = {
    {"PackageIsTheInstallation", [](const SetupSandbox &, const QString &install) { return install; }, keepInstall,
     "tivoraClient", "tivoraUpdate"},
    {"PackageAboveTheInstallation",
     [](const SetupSandbox &box, const QString &) { return box.home + QStringLiteral("/opt"); }, keepInstall,
     "tivoraClient", "tivoraUpdate"},
    {"PackageIsHome", [](const SetupSandbox &box, const QString &) { return box.home; }, keepInstall, "tivoraClient",
     "tivoraUpdate"},
    {"PackageAboveHome", [](const SetupSandbox &box, const QString &) { return QFileInfo(box.home).absolutePath(); },
     keepInstall, "tivoraClient", "tivoraUpdate"},
    {"PackageIsRoot", [](const SetupSandbox &, const QString &) { return QStringLiteral("/"); }, keepInstall,
     "tivoraClient", "tivoraUpdate"},
    {"PackageIsRelative", [](const SetupSandbox &, const QString &) { return QStringLiteral("unzip/3.1.0"); },
     keepInstall, "tivoraClient", "tivoraUpdate"},
    {"PackageLinksAboveTheInstallation",
     [](const SetupSandbox &box, const QString &) {
         // The link's own path lies beside the installation, yet it leads to "opt", the parent of
         // "opt/tivora". Comparing the path texts would not show that.
         const QString link = box.home + QStringLiteral("/unzip/link");
         QFile::link(box.home + QStringLiteral("/opt"), link);
         return link;
     },
     keepInstall, "tivoraClient", "tivoraUpdate"},
    {"ClientNameIsAPath", nullptr, keepInstall, "../tivoraClient", "tivoraUpdate"},
    {"UpdaterNameIsAPath", nullptr, keepInstall, "tivoraClient", "bin/tivoraUpdate"},
    {"UpdaterNameIsEmpty", nullptr, keepInstall, "tivoraClient", ""},
    // Copying it would wait for a writer: the package is refused as a whole.
    {"PackageHoldsAHiddenFifo",
     [](const SetupSandbox &box, const QString &) {
         // The same folder as the fixture's package, with the pipe one level down under a dot
         // name, so the check has to descend and has to list hidden entries.
         const QString folder = box.home + QStringLiteral("/unzip/3.1.0");
         QDir().mkpath(folder + QStringLiteral("/lib"));
         ::mkfifo(QFile::encodeName(folder + QStringLiteral("/lib/.pipe")).constData(), 0600);
         return folder;
     },
     keepInstall, "tivoraClient", "tivoraUpdate"},
};

TEST_P(RefusedUpdateTest, NothingIsEndedCopiedOrRemoved)
{
    const RefusedCase &refused = GetParam();
    StandInProcess client(install + (QStringLiteral("/") + standInClientName()));
    writeFile(package + (QStringLiteral("/") + standInClientName()), "new client");
    writeFile(install + QStringLiteral("/kept"), "kept");
    const QString packageFolder = refused.package ? refused.package(sandbox, install) : package;

    // The table names the client "tivoraClient"; the run gets the stand-in's own name in its place, so an
    // update that ended processes wrongly would end the stand-in.
    const QString clientName =
        QString::fromUtf8(refused.client).replace(QStringLiteral("tivoraClient"), standInClientName());
    runUpdate(packageFolder, refused.install(sandbox, install), clientName, QString::fromUtf8(refused.updater));

    // The run stops after its first report; neither 30 nor 50 appears, so no later step was begun.
    EXPECT_EQ(percents(), (std::vector<int>{10, 60}));
    EXPECT_EQ(last().text, kRefused);
    EXPECT_TRUE(client.isRunning());
    // Signal 0 delivers nothing; the call checks that the process id exists and may be signalled.
    EXPECT_EQ(::kill(static_cast<pid_t>(client.pid()), 0), 0);
    EXPECT_EQ(readAll(package + (QStringLiteral("/") + standInClientName())), "new client");
    EXPECT_EQ(readAll(install + QStringLiteral("/kept")), "kept");
    // The client in the installation must not have been overwritten by the package's file.
    EXPECT_NE(readAll(install + (QStringLiteral("/") + standInClientName())), "new client");
    EXPECT_TRUE(log().contains(QStringLiteral("UpdateThread::run refused: ")));
}

// Names each case after its row instead of its index, so a failing row can be picked by name.
INSTANTIATE_TEST_SUITE_P(Refusals, RefusedUpdateTest, ::testing::ValuesIn(kRefusedCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
