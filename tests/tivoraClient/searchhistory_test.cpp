// The chat-history search window: moved by its title bar or an empty area, not by the controls that take the
// mouse themselves; Enter asks for a search, the answers fill its lists, "进入聊天" names the chosen conversation.

#include "widgets/searchhistory.h"
#include "widgettest_support.h"

#include "display/widgettexts.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using tivora::test::drag;
using tivora::test::waitUntil;

namespace {

// Each test gets a window of its own, shown for real, because dragging and visibility are checked
// on the actual widget. Answers to a search are supplied by calling the window's methods directly.
class SearchHistoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        form.move(100, 100);
        form.show();
        // The position is recorded only after the window is exposed, since the window system may
        // place it elsewhere than asked. Later checks are relative to that position.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        start = form.pos();
    }

    // Looks a widget up by type and object name and gives null when nothing matches, so renaming a
    // widget in the form breaks these tests.
    template<typename T> T *child(const char *name) { return form.findChild<T *>(QString::fromLatin1(name)); }

    SearchHistory form;
    QPoint start;
};

TEST_F(SearchHistoryTest, MovesByItsTitleBarAndEmptyAreasButNotByItsControls)
{
    // Qt::Dialog consists of several bits, one of them shared with Qt::Window, so the masked value
    // is compared in full instead of being tested for non-zero.
    EXPECT_EQ(form.windowFlags() & (Qt::Dialog | Qt::FramelessWindowHint), Qt::Dialog | Qt::FramelessWindowHint);
    EXPECT_TRUE(child<QLabel>("noticeLbl")->isHidden());

    drag(child<QLineEdit>("searchLine"), QPoint(10, 10), QPoint(70, 50));
    // A list view receives its mouse events on the viewport, so the drag has to go there.
    drag(child<QListView>("leftView")->viewport(), QPoint(10, 10), QPoint(70, 50));
    EXPECT_EQ(form.pos(), start);

    // From (300, 20) to (360, 60) is a shift of (60, 40), the same as in the drags above that had
    // to leave the window in place.
    drag(child<QWidget>("widget_2"), QPoint(300, 20), QPoint(360, 60));
    EXPECT_TRUE(waitUntil([&] { return form.pos() == start + QPoint(60, 40); }));

    drag(child<QWidget>("resultWgt"), QPoint(5, 300), QPoint(-15, 290));
    // Moves add up: (60, 40) from the title bar plus (-20, -10) from this drag gives (40, 30) from
    // the start.
    EXPECT_TRUE(waitUntil([&] { return form.pos() == start + QPoint(40, 30); }));
}

TEST_F(SearchHistoryTest, EnterAsksForTheSearchAndTheAnswersFillTheListsOrSayNothingWasFound)
{
    EXPECT_EQ(form.windowTitle(), QStringLiteral("查找聊天记录"));
    QSignalSpy asked(&form, &SearchHistory::searchRequested);
    QSignalSpy chosen(&form, &SearchHistory::conversationChosen);
    auto *field = child<QLineEdit>("searchLine");
    auto *enter = child<QPushButton>("pushButton");
    auto *result = child<QLabel>("resultLbl");
    form.setKeyword(QStringLiteral("周末"));
    QTest::keyClick(field, Qt::Key_Return);
    // Exactly one request per key press. The assertion also guards the access to the first
    // recorded signal.
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.at(0).at(0).toString(), QStringLiteral("周末"));

    // Nothing found: said so, nothing to enter.
    form.beginSearch(QStringLiteral("周末"));
    // The test plays the searching side, in the order beginSearch, addHits per conversation,
    // endSearch with the total. A total of 0 brings up the text that names the keyword.
    form.endSearch(QStringLiteral("周末"), 0);
    EXPECT_TRUE(result->isVisible());
    EXPECT_EQ(result->text(), QStringLiteral("没有找到“周末”的相关聊天记录"));
    EXPECT_FALSE(enter->isEnabled());
    EXPECT_TRUE(enter->isHidden()) << "进入聊天 is offered with nothing to enter";

    // Hits of two conversations: the first is chosen and its hits shown, newest first as given.
    form.beginSearch(QStringLiteral("周末"));
    const QVariantMap older{
        {"msgId", "m1"}, {"senderName", "李娜"}, {"msgTime", 1700000000000LL}, {"content", "周末去爬山"}};
    // Its msgTime is 100000 above the older one's. It is passed first below, and the list has to
    // keep that order.
    const QVariantMap newer{
        {"msgId", "m2"}, {"senderName", "我"}, {"msgTime", 1700000100000LL}, {"content", "周末有空一起吃饭吗"}};
    form.addHits(QStringLiteral("0_u1_u2"), QStringLiteral("李娜"), {newer, older});
    form.addHits(QStringLiteral("1_u1_g1"), QStringLiteral("周末羽毛球"), {newer});
    // The total counts hits, not conversations: two from the first and one from the second.
    form.endSearch(QStringLiteral("周末"), 3);
    EXPECT_FALSE(result->isVisible());
    QAbstractItemModel *conversations = child<QListView>("leftView")->model();
    ASSERT_EQ(conversations->rowCount(), 2);
    // The number in the label is the conversation's own two hits, not the total of three.
    EXPECT_EQ(conversations->index(0, 0).data().toString(), QStringLiteral("李娜（2条相关聊天记录）"));
    QAbstractItemModel *hits = child<QListView>("rightView")->model();
    // Nobody clicked a conversation, so these two rows show that the first one was chosen by
    // itself.
    ASSERT_EQ(hits->rowCount(), 2);
    // Only the end is compared, which leaves the part before the message text open.
    EXPECT_TRUE(hits->index(0, 0).data().toString().endsWith(QStringLiteral("：周末有空一起吃饭吗")));
    EXPECT_TRUE(child<QLabel>("noticeLbl")->isVisible());
    tivora::test::expectTextsWhole(&form);

    // "进入聊天" names the chosen conversation and puts the window away.
    ASSERT_TRUE(enter->isEnabled());
    EXPECT_FALSE(enter->isHidden());
    QTest::mouseClick(enter, Qt::LeftButton);
    ASSERT_EQ(chosen.count(), 1);
    // The signal carries the key given to addHits, not the name shown in the list.
    EXPECT_EQ(chosen.at(0).at(0).toString(), QStringLiteral("0_u1_u2"));
    EXPECT_FALSE(form.isVisible());
}

TEST_F(SearchHistoryTest, TheClearButtonEmptiesTheFieldTheCloseButtonAndEscapeHideIt)
{
    child<QLineEdit>("searchLine")->setText(QStringLiteral("周末"));
    QTest::mouseClick(child<QPushButton>("searchBtn"), Qt::LeftButton);
    EXPECT_TRUE(child<QLineEdit>("searchLine")->text().isEmpty());
    EXPECT_TRUE(form.isVisible());
    // The click on the clear button must not be taken for the start of a drag either.
    EXPECT_EQ(form.pos(), start);
    QTest::mouseClick(child<QPushButton>("closeBtn"), Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());

    // Closing only hides the window, so the same object can be shown again for the Escape check.
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
}

} // namespace
