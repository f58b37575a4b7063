// The program on the loopback world shows the pipeline's state: when the pipeline server goes away, the open chat
// shows the network banner at once (not only when a send fails), and the banner goes when the connection is back.

#include "worldwindow.h"

#include <QQuickItem>
#include <QTest>

using tivora::test::waitUntil;

namespace {

class WorldConnection : public tivora::test::WorldWindowFixture
{};

TEST_F(WorldConnection, ALostPipelineIsShownInTheOpenChatUntilItIsBack)
{
    ASSERT_TRUE(openConversation(QStringLiteral("张伟")));
    EXPECT_FALSE(shown(QStringLiteral("networkErrorView"))) << "online";

    pipe.stopListening();
    pipe.closeAll();
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("networkErrorView")); }, 15000))
        << "the banner while the pipeline is down";
    const QString text = shownItem(QStringLiteral("networkErrorText"))->property("text").toString();
    EXPECT_TRUE(text == QStringLiteral("网络连接异常") || text == QStringLiteral("正在重新连接..."))
        << text.toStdString();
    EXPECT_TRUE(shown(QStringLiteral("navigationNetworkButton"))) << "the navigation's network button";
    EXPECT_TRUE(screenshot(QStringLiteral("world-pipeline-down.png")));

    ASSERT_TRUE(pipe.resumeListening());
    EXPECT_TRUE(waitUntil([&] { return !shown(QStringLiteral("networkErrorView")); }, 60000))
        << "the banner once the connection is back";
}

} // namespace
