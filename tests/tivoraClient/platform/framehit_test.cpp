// The frameless windows' hit test: edges, corners and the caption, and when the system keeps the press.
#include "platform/framehit/framehittest.h"

#include <gtest/gtest.h>

#include <ostream>

using tivora::platform::FrameHit;
using tivora::platform::FrameHitQuery;
using tivora::platform::frameHitTest;

namespace {

// A resizable window at (100, 50) of 400 x 300, so right = 500 and bottom = 350.
FrameHitQuery windowQuery(QPoint cursor)
{
    FrameHitQuery query;
    query.windowRect = QRect(100, 50, 400, 300);
    query.cursor = cursor;
    query.resizeable = true;
    query.minimumSize = QSize(200, 100);
    query.maximumSize = QSize(16777215, 16777215);
    query.cursorOverWindowItself = false;
    return query;
}

// One row of the table. `expected` holds the numeric value of a FrameHit, so that a hit and no hit
// compare as plain integers.
struct HitCase
{
    const char *name;
    QPoint cursor;
    int expected; // 0: left to the system
};

// googletest finds this by argument-dependent lookup, so it has to stay in HitCase's namespace. It
// prints the case's name instead of the struct's bytes.
void PrintTo(const HitCase &c, std::ostream *os)
{
    *os << c.name;
}

class FrameHitTableTest : public ::testing::TestWithParam<HitCase>
{};

TEST_P(FrameHitTableTest, AreaUnderTheCursor)
{
    // An empty result becomes 0, the table's value for no hit.
    const std::optional<FrameHit> hit = frameHitTest(windowQuery(GetParam().cursor));
    EXPECT_EQ(hit ? static_cast<int>(*hit) : 0, GetParam().expected) << GetParam().name;
}

// The points pin a band 18 px deep: on the left, x = 117 is 17 px from 100 and still hits, while
// 118 does not; on the right, 482 = 500 - 18 hits and 500 is already outside. Tests are named by
// index because the case names contain spaces and commas, which googletest does not accept in test
// names.
INSTANTIATE_TEST_SUITE_P(
    Edges, FrameHitTableTest,
    ::testing::Values(HitCase{"bottom right, 10 px inside", QPoint(490, 340), 17},
                      HitCase{"bottom left", QPoint(105, 345), 16}, HitCase{"top left", QPoint(100, 50), 13},
                      HitCase{"top right", QPoint(499, 67), 14}, HitCase{"left edge", QPoint(117, 200), 10},
                      HitCase{"right edge", QPoint(482, 200), 11}, HitCase{"top edge", QPoint(300, 55), 12},
                      HitCase{"bottom edge", QPoint(300, 349), 15},
                      HitCase{"just inside the band", QPoint(118, 200), 0},
                      HitCase{"right is one past the last pixel", QPoint(500, 200), 0},
                      HitCase{"middle", QPoint(300, 200), 0}),
    [](const ::testing::TestParamInfo<HitCase> &info) { return "Case" + std::to_string(info.index); });

TEST(FrameHitTest, FixedWidthResizesOnlyVertically)
{
    // The table's bottom right point: with minimum and maximum width both 400, only the vertical
    // half of the corner is left.
    FrameHitQuery query = windowQuery(QPoint(490, 340));
    query.minimumSize = QSize(400, 100);
    query.maximumSize = QSize(400, 16777215);
    // Stops the test before the next line dereferences an empty optional.
    ASSERT_TRUE(frameHitTest(query));
    EXPECT_EQ(*frameHitTest(query), tivora::platform::FrameHitBottom);
    query.cursor = QPoint(495, 200); // the right band, not resizable horizontally
    EXPECT_FALSE(frameHitTest(query));
}

TEST(FrameHitTest, WindowItselfIsTheCaption)
{
    FrameHitQuery query = windowQuery(QPoint(300, 200));
    // The table expects 0 at this same point, so the flag alone turns it into the caption.
    query.cursorOverWindowItself = true;
    ASSERT_TRUE(frameHitTest(query));
    EXPECT_EQ(*frameHitTest(query), tivora::platform::FrameHitCaption);
}

TEST(FrameHitTest, MaximizedOrFixedWindowsLeaveEveryPressToTheSystem)
{
    // Two corners and the middle, with the caption flag set below, so that neither an edge nor the
    // caption may be reported.
    for (const QPoint cursor : {QPoint(490, 340), QPoint(100, 50), QPoint(300, 200)}) {
        FrameHitQuery maximized = windowQuery(cursor);
        maximized.maximized = true;
        maximized.cursorOverWindowItself = true;
        EXPECT_FALSE(frameHitTest(maximized));
        FrameHitQuery fixed = windowQuery(cursor);
        fixed.resizeable = false;
        fixed.cursorOverWindowItself = true;
        EXPECT_FALSE(frameHitTest(fixed));
    }
}

} // namespace
