// The chat-history search form: moved by its title bar or an empty area, not by the controls that take the
// mouse themselves; its buttons do nothing.

#include "widgets/searchhistory.h"
#include "widgettest_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using tivora::test::drag;
using tivora::test::waitUntil;

namespace {

class SearchHistoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        form.move(100, 100);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        start = form.pos();
    }

    template<typename T> T *child(const char *name) { return form.findChild<T *>(QString::fromLatin1(name)); }

    SearchHistory form;
    QPoint start;
};

TEST_F(SearchHistoryTest, MovesByItsTitleBarAndEmptyAreasButNotByItsControls)
{
    EXPECT_EQ(form.windowFlags() & (Qt::Dialog | Qt::FramelessWindowHint), Qt::Dialog | Qt::FramelessWindowHint);
    EXPECT_TRUE(child<QLabel>("noticeLbl")->isHidden());

    drag(child<QLineEdit>("searchLine"), QPoint(10, 10), QPoint(70, 50));
    drag(child<QListView>("leftView")->viewport(), QPoint(10, 10), QPoint(70, 50));
    EXPECT_EQ(form.pos(), start);

    drag(child<QWidget>("widget_2"), QPoint(300, 20), QPoint(360, 60));
    EXPECT_TRUE(waitUntil([&] { return form.pos() == start + QPoint(60, 40); }));

    drag(child<QWidget>("resultWgt"), QPoint(5, 300), QPoint(-15, 290));
    EXPECT_TRUE(waitUntil([&] { return form.pos() == start + QPoint(40, 30); }));
}

TEST_F(SearchHistoryTest, ItsButtonsChangeNothingAndEscapeHidesIt)
{
    child<QLineEdit>("searchLine")->setText(QStringLiteral("周末"));
    for (const char *name : {"minBtn", "closeBtn", "searchBtn", "pushButton"}) {
        QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton);
        EXPECT_TRUE(form.isVisible()) << name;
        EXPECT_FALSE(form.isMinimized()) << name;
    }
    EXPECT_EQ(child<QLineEdit>("searchLine")->text(), QStringLiteral("周末"));
    EXPECT_EQ(form.pos(), start);

    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
}

} // namespace
