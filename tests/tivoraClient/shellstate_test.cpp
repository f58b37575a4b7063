// The app-wide QML state objects: the screen's scale rate, photo addresses and the background state rules.
// Each case runs in a process of its own, so every singleton starts fresh.
#include "clienttest_support.h"

#include "shell/appbackstageevents.h"
#include "shell/appcommon.h"

#include "tivorainfrastructure.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>

#include <gtest/gtest.h>

using tivora::test::HomeSandbox;

namespace {

// One row of the table: a logical DPI and the scale rate expected for it.
struct DpiCase
{
    double dpi;
    double rate;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DpiCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const DpiCase &c, std::ostream *os)
{
    *os << c.dpi << " dpi";
}

class DpiRateTest : public ::testing::TestWithParam<DpiCase>
{};

TEST_P(DpiRateTest, RateOfLogicalDpi)
{
    EXPECT_DOUBLE_EQ(AppCommon::rateOfDpi(GetParam().dpi), GetParam().rate) << "dpi " << GetParam().dpi;
}

// Rates go in quarter steps over 96 DPI, and the pairs pin where they change: 105 / 96 is about
// 1.09 and stays at 1.0, while 106 / 96 is about 1.10 and already gives 1.25. Likewise 173 / 96,
// about 1.80, goes up to 2.0.
INSTANTIATE_TEST_SUITE_P(Table, DpiRateTest,
                         ::testing::Values(DpiCase{96, 1.0}, DpiCase{105, 1.0}, DpiCase{106, 1.25}, DpiCase{120, 1.25},
                                           DpiCase{144, 1.5}, DpiCase{168, 1.75}, DpiCase{173, 2.0}, DpiCase{192, 2.0}),
                         [](const ::testing::TestParamInfo<DpiCase> &info) {
                             // Test names must be unique and hold only letters, digits and
                             // underscores, so the DPI is cut to a whole number. Two rows with the
                             // same whole part would collide.
                             return "Dpi" + std::to_string(static_cast<int>(info.param.dpi));
                         });

TEST(AppCommonTest, DpiRateFollowsThePrimaryScreen)
{
    const double rate = AppCommon::instance()->getDpiRate();
    // The expected value is worked out from the screen at hand, so the test holds on machines with
    // different displays.
    EXPECT_DOUBLE_EQ(rate, AppCommon::rateOfDpi(QGuiApplication::primaryScreen()->logicalDotsPerInch()));
}

struct PhotoCase
{
    const char *photo;
    const char *expected; // "{base}" stands for the file server's address
};

// The quotes keep the case with the empty photo name visible in the test output.
void PrintTo(const PhotoCase &c, std::ostream *os)
{
    *os << '"' << c.photo << '"';
}

class UserPhotoPathTest : public ::testing::TestWithParam<PhotoCase>
{
protected:
    void SetUp() override
    {
        // The variable has to name the file before initGlobalConfig runs, as that call loads the
        // file server's address used by the cases.
        qputenv("TIVORA_SERVER_CONFIG", (sandbox.home + "/server.ini").toUtf8());
        ASSERT_TRUE(tivora::test::writeFile(sandbox.home + "/server.ini",
                                            "[Server]\nfileServerUrl=https://files.example.test/bucket\n"));
        TivoraInfrastructure::instance()->initGlobalConfig();
    }
    HomeSandbox sandbox;
};

TEST_P(UserPhotoPathTest, PhotoNameBecomesAnAddress)
{
    QString expected = QString::fromUtf8(GetParam().expected);
    // The address has no slash at its end, so the one in "{base}/a.jpg" is the only one at the
    // joint.
    expected.replace(QStringLiteral("{base}"), QStringLiteral("https://files.example.test/bucket"));
    EXPECT_EQ(AppCommon::instance()->getUserPhotoPath(QString::fromUtf8(GetParam().photo)), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, UserPhotoPathTest,
    ::testing::Values(PhotoCase{"", "qrc:/images/ico_default_head.svg"},
                      PhotoCase{"https://cdn.example.test/a.jpg", "https://cdn.example.test/a.jpg"},
                      PhotoCase{"qrc:/images/x.svg", "qrc:/images/x.svg"},
                      PhotoCase{":/images/x.png", ":/images/x.png"}, PhotoCase{"a.jpg", "{base}/a.jpg"},
                      PhotoCase{"Chat/a.jpg", "{base}/Chat/a.jpg"},
                      PhotoCase{"10000/HeadPortrait/a.jpg", "{base}/HeadPortrait/a.jpg"},
                      PhotoCase{"10000/Chat/10000/b.jpg", "{base}/Chat/b.jpg"}),
    [](const ::testing::TestParamInfo<PhotoCase> &info) { return "Case" + std::to_string(info.index); });

class BackstageTest : public ::testing::Test
{
protected:
    // This is the process-wide object, not one per test, so the tests first set the flags they
    // depend on.
    AppBackstageEvents *events = AppBackstageEvents::instance();
};

TEST_F(BackstageTest, FifthOfflineReportGivesUpTheReconnectingIndicator)
{
    events->setIsOnline(true); // clears the counter
    // Each round raises the indicator again before the offline report, so a report that cleared it
    // too early would be noticed in its own round.
    for (int report = 1; report <= 4; ++report) {
        events->updateConnetionStatus(true);
        events->setIsOnline(false);
        EXPECT_TRUE(events->reConnection()) << "after offline report " << report;
    }
    events->updateConnetionStatus(true);
    // The spy starts after the indicator was raised, so the single change it counts is the fifth
    // report clearing it.
    QSignalSpy changed(events, &AppBackstageEvents::isReConnetionChanged);
    events->setIsOnline(false);
    EXPECT_FALSE(events->reConnection());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(events->isOnline());

    // The count starts again after the fifth.
    events->updateConnetionStatus(true);
    // This is the first report of a new count, so the indicator stays up.
    events->setIsOnline(false);
    EXPECT_TRUE(events->reConnection());
}

TEST_F(BackstageTest, OnlineReportClearsTheIndicatorAndClosesTheBanner)
{
    // Builds the state to be cleared: offline, banner open, indicator up. The spies come
    // afterwards and see only the changes made by the online report.
    events->setIsOnline(false);
    events->setIsClose(false);
    events->updateConnetionStatus(true);
    QSignalSpy online(events, &AppBackstageEvents::isOnlineChanged);
    QSignalSpy closed(events, &AppBackstageEvents::isCloseChanged);
    events->setIsOnline(true);
    EXPECT_FALSE(events->reConnection());
    EXPECT_TRUE(events->isClose());
    EXPECT_EQ(online.count(), 1);
    EXPECT_EQ(closed.count(), 1);

    // The stored value again: no change signal.
    events->setIsOnline(true);
    EXPECT_EQ(online.count(), 1);
}

// The banner opens whenever the connection goes, stays closed by its × for the rest of that loss, and closes when
// the connection is back.
TEST_F(BackstageTest, LosingTheConnectionOpensTheBannerAgain)
{
    // Starting online makes the next offline report a real change of state, which is what opens
    // the banner.
    events->setIsOnline(true);
    ASSERT_TRUE(events->isClose());
    events->setIsOnline(false);
    EXPECT_FALSE(events->isClose()) << "the loss is shown";
    events->setIsClose(true); // its ×
    // The state is offline already, so this report is no new loss and must not undo the user's
    // closing.
    events->setIsOnline(false);
    EXPECT_TRUE(events->isClose()) << "another offline report of the same loss";
    events->setIsOnline(true);
    EXPECT_TRUE(events->isClose());
    events->setIsOnline(false);
    EXPECT_FALSE(events->isClose()) << "the next loss";
    // Leaves the shared object online for whatever test runs next in the same process.
    events->setIsOnline(true);
}

TEST_F(BackstageTest, PropertySetterOfReConnectionEmitsNothing)
{
    QSignalSpy changed(events, &AppBackstageEvents::isReConnetionChanged);
    // Goes through the declared property's setter, which stores the value silently. A misspelt
    // name would create a dynamic property instead and never reach the setter.
    events->setProperty("reConnection", true);
    EXPECT_TRUE(events->reConnection());
    EXPECT_EQ(changed.count(), 0);
    events->updateConnetionStatus(false);
    // updateConnetionStatus does announce a change: going from true to false is the one signal
    // counted.
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(BackstageTest, FlagsChangeOnlyOnADifferentValue)
{
    // Both off, as a process starts, whatever an earlier test of the process left.
    events->setIsStopTaskbarFlashing(false);
    events->setIsActiveOfMainWindow(false);
    QSignalSpy flashing(events, &AppBackstageEvents::isStopTaskbarFlashingChanged);
    QSignalSpy active(events, &AppBackstageEvents::isActiveOfMainWindowChanged);
    events->setIsStopTaskbarFlashing(false);
    events->setIsActiveOfMainWindow(false);
    // Both counts are zero or more, so a sum of 0 means that neither signal was emitted.
    EXPECT_EQ(flashing.count() + active.count(), 0);
    events->setIsStopTaskbarFlashing(true);
    events->setIsActiveOfMainWindow(true);
    ASSERT_EQ(flashing.count(), 1);
    ASSERT_EQ(active.count(), 1);
    // The signal carries the new value as its argument.
    EXPECT_TRUE(flashing.at(0).at(0).toBool());
    EXPECT_TRUE(active.at(0).at(0).toBool());
}

TEST_F(BackstageTest, DataInitOverOncePerLogin)
{
    QSignalSpy over(events, &AppBackstageEvents::dataInitOver);
    QSignalSpy progress(events, &AppBackstageEvents::dataInitProgressBarValue);
    EXPECT_FALSE(events->getIsInitLoaded());

    // Emitted on an engine thread, delivered on the GUI thread.
    tivora::test::onWorkerThread([this] {
        emit events->initProgressBarValue(40, QStringLiteral("loading"));
        emit events->initProgressBarValue(100, QStringLiteral("done"));
        emit events->initProgressBarValue(100, QStringLiteral("reconnected"));
    });
    // The deliveries are queued to the GUI thread, so the event loop has to run until all three
    // have arrived before anything is counted.
    ASSERT_TRUE(tivora::test::waitUntil([&] { return progress.count() == 3; }));
    // The value 100 arrived twice, but only the first ends the load; the second finds it already
    // over.
    EXPECT_EQ(over.count(), 1);
    EXPECT_TRUE(events->getIsInitLoaded());
    EXPECT_EQ(progress.at(0).at(0).toInt(), 40);

    // The logout, then the next login: its main page waits behind the mask again until its load is over.
    events->endLogin();
    // endLogin takes the loaded flag back, which lets the next 100 announce the end of a load
    // again, so the count below reaches 2.
    EXPECT_FALSE(events->getIsInitLoaded());
    emit events->initProgressBarValue(100, QStringLiteral("done"));
    ASSERT_TRUE(tivora::test::waitUntil([&] { return over.count() == 2; }));
    EXPECT_TRUE(events->getIsAutoReconnected());
    EXPECT_TRUE(events->getIsInitLoaded());
}

TEST_F(BackstageTest, QuestionnaireFlagIsKeptBesideTheProgram)
{
    const QString path = AppBackstageEvents::questionnaireFilePath();
    // The flag lives in this file and outlasts the process, so it is removed first to start from
    // "not set" and again at the end to leave nothing for later runs.
    QFile::remove(path);
    EXPECT_FALSE(events->getQuestionnaireStatus());
    events->setQuestionnaireStatus();
    EXPECT_TRUE(events->getQuestionnaireStatus());
    QFile::remove(path);
}

TEST_F(BackstageTest, WindowRequestsBecomeSignals)
{
    QSignalSpy drawer(events, &AppBackstageEvents::signal_openDrawer);
    QSignalSpy dialog(events, &AppBackstageEvents::signal_openDialog);
    events->openDrawer(QStringLiteral("qrc:/pages/x.qml"), QVariant(7));
    // An empty QVariant is a valid argument here. The four values are passed on in order, so index
    // 3 below is the 200.
    events->openMainWindowDialog(QStringLiteral("qrc:/pages/y.qml"), QVariant(), 300, 200);
    ASSERT_EQ(drawer.count(), 1);
    ASSERT_EQ(dialog.count(), 1);
    EXPECT_EQ(drawer.at(0).at(0).toString(), QStringLiteral("qrc:/pages/x.qml"));
    EXPECT_EQ(dialog.at(0).at(3).toInt(), 200);
}

} // namespace
