// The tray icon's flashing rule, its icon from tick to tick, activation and tooltips.
#include "clienttest_support.h"

#include "shell/appbackstageevents.h"
#include "shell/appsystemtrayicon.h"

#include <QIcon>
#include <QImage>
#include <QQuickWindow>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

namespace {

using Step = AppSystemTrayIcon::FlashStep;

// One row of the rule's truth table: the two inputs of flashStep, then the three fields expected
// in the step it returns.
struct FlashCase
{
    bool isStopTaskbarFlashing;
    bool blankShown;
    bool alert;
    Step::Icon icon;
    // The step's blankShown is the input for the next tick, so two rows can be chained into a
    // sequence.
    bool blankAfter;
};

void PrintTo(const FlashCase &c, std::ostream *os)
{
    *os << (c.isStopTaskbarFlashing ? "stopped" : "flashing") << (c.blankShown ? ", blank shown" : ", icon shown");
}

class FlashRuleTest : public ::testing::TestWithParam<FlashCase>
{};

TEST_P(FlashRuleTest, OneTick)
{
    const FlashCase c = GetParam();
    const Step step = AppSystemTrayIcon::flashStep(c.isStopTaskbarFlashing, c.blankShown);
    EXPECT_EQ(step.alertTaskbar, c.alert);
    EXPECT_EQ(step.icon, c.icon);
    EXPECT_EQ(step.blankShown, c.blankAfter);
}

// The four rows cover both values of both inputs. While flashing, the first two rows feed each
// other: blankShown goes false, true, false. Once stopped, a blank icon is replaced by the normal
// one, and a normal icon is kept.
INSTANTIATE_TEST_SUITE_P(Table, FlashRuleTest,
                         ::testing::Values(FlashCase{false, false, true, Step::BlankIcon, true},
                                           FlashCase{false, true, true, Step::NormalIcon, false},
                                           FlashCase{true, true, false, Step::NormalIcon, false},
                                           FlashCase{true, false, false, Step::KeepIcon, false}),
                         [](const ::testing::TestParamInfo<FlashCase> &info) {
                             return std::string(info.param.isStopTaskbarFlashing ? "Stopped" : "Flashing") +
                                    (info.param.blankShown ? "BlankShown" : "IconShown");
                         });

// Blank means that no pixel is visible. An icon that yields no image at all counts as blank too.
bool isBlank(const QIcon &icon)
{
    // Converted to a format with an alpha channel, so the check below does not depend on the
    // pixmap's own format.
    const QImage image = icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    if (image.isNull())
        return true;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
        }
    }
    return true;
}

// The window is new for each test, but tray and events come from instance() and are shared, so a
// flashing state or tooltip set by one test can still be there in the next.
class TrayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.setTitle(QStringLiteral("tray test"));
        tray->init(&window);
        ASSERT_NE(tray->trayIcon(), nullptr);
    }

    // Calls the slot by name, so a test steps through the blinking without waiting for a timer.
    // The assertion fails if no such slot can be invoked.
    void tick() { ASSERT_TRUE(QMetaObject::invokeMethod(tray, "slot_changeIcon")); }

    QQuickWindow window;
    AppSystemTrayIcon *tray = AppSystemTrayIcon::instance();
    AppBackstageEvents *events = AppBackstageEvents::instance();
};

TEST_F(TrayTest, IconBlinksWhileFlashingAndNeverStaysBlank)
{
    EXPECT_FALSE(isBlank(tray->trayIcon()->icon()));
    EXPECT_EQ(tray->trayIcon()->toolTip(), QStringLiteral("Tivora"));

    events->setIsStopTaskbarFlashing(false);
    std::vector<bool> blank;
    // Four ticks are two full blink periods, starting from the normal icon.
    for (int i = 0; i < 4; ++i) {
        tick();
        blank.push_back(isBlank(tray->trayIcon()->icon()));
    }
    EXPECT_EQ(blank, (std::vector<bool>{true, false, true, false}));

    tick(); // blank again
    ASSERT_TRUE(isBlank(tray->trayIcon()->icon()));
    // Stopped while the blank is up, the case in which simply ceasing to blink would leave no
    // visible icon.
    events->setIsStopTaskbarFlashing(true);
    tick();
    EXPECT_FALSE(isBlank(tray->trayIcon()->icon()));
    // A further tick after the stop takes the KeepIcon row and must not bring the blank back.
    tick();
    EXPECT_FALSE(isBlank(tray->trayIcon()->icon()));
}

TEST_F(TrayTest, ClickAndDoubleClickShowTheWindowAContextRequestDoesNot)
{
    auto activate = [this](QSystemTrayIcon::ActivationReason reason) {
        ASSERT_TRUE(QMetaObject::invokeMethod(tray, "slot_systemTrayIconActivated",
                                              Q_ARG(QSystemTrayIcon::ActivationReason, reason)));
    };
    activate(QSystemTrayIcon::Context);
    EXPECT_FALSE(window.isVisible());
    activate(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(window.isVisible());
    // Hidden again, so the double click has to show the window by itself.
    window.hide();
    activate(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(window.isVisible());
}

TEST_F(TrayTest, LogoutPutsTheProductNameBack)
{
    tray->trayIcon()->setToolTip(QStringLiteral("Tivora\nsomeone"));
    tray->slot_logout();
    EXPECT_EQ(tray->trayIcon()->toolTip(), QStringLiteral("Tivora"));
}

} // namespace
