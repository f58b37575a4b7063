// The program on the loopback world shows the pipeline's state: when the pipeline server goes away, the open chat
// shows the network banner at once (not only when a send fails), and the banner goes when the connection is back.
// And the program's memory over many cut connections, with a chat open and without (scripts/reconnect-memory).

#include "worldwindow.h"

#include <QFile>
#include <QQuickItem>
#include <QTest>

#include <malloc.h>

#include <chrono>
#include <iostream>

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

// The process's resident size in KiB, after the allocator gave back what it can; -1 when it cannot be read.
qint64 residentKiB()
{
    malloc_trim(0);
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Cut connections with the contacts page shown, then with a chat open: each cut is answered by the engine's
// reconnection (its delays as in production: a run takes minutes) and shows and hides the chat's network banner.
// Run by scripts/reconnect-memory with the number of cuts in TIVORA_RECONNECT_MEMORY_CUTS; skipped without it.
class ReconnectMemory : public WorldConnection
{
protected:
    void SetUp() override
    {
        cuts = qEnvironmentVariableIntValue("TIVORA_RECONNECT_MEMORY_CUTS");
        if (cuts <= 0)
            GTEST_SKIP() << "run by scripts/reconnect-memory";
        WorldConnection::SetUp();
    }

    // KiB the process grew over the cuts (after a few that warm up what a reconnection makes once).
    qint64 growthOverCuts(const char *shown)
    {
        for (int i = 0; i < 3; ++i)
            cut();
        const qint64 before = residentKiB();
        for (int i = 0; i < cuts; ++i)
            cut();
        const qint64 after = residentKiB();
        std::cout << "reconnect memory, " << shown << ": " << before / 1024 << " MiB -> " << after / 1024
                  << " MiB over " << cuts << " cuts, " << (after - before) / cuts << " KiB a cut" << std::endl;
        return after - before;
    }

    // Closes the pipeline's connections and waits for the engine's next login on a new one, and for the banner to
    // go.
    void cut()
    {
        pipe.closeAll();
        EXPECT_TRUE(pipe.waitForFrame(1002, std::chrono::seconds(60), logins)) << "no login after cut " << logins;
        ++logins;
        EXPECT_TRUE(waitUntil([&] { return !shown(QStringLiteral("networkErrorView")); }, 30000));
    }

    int cuts = 0;
    std::size_t logins = 1;
};

TEST_F(ReconnectMemory, CutConnectionsCostAChatNoMoreThanTheContactsPage)
{
    ASSERT_TRUE(clickShown(QStringLiteral("navContacts")));
    const qint64 withoutChat = growthOverCuts("contacts page");
    ASSERT_TRUE(clickShown(QStringLiteral("navMessage")));
    ASSERT_TRUE(openConversation(QStringLiteral("张伟")));
    const qint64 withChat = growthOverCuts("chat with 张伟 open");
    // A reconnection costs the open chat no more than a few hundred KiB beyond what it costs the program.
    EXPECT_LT((withChat - withoutChat) / cuts, 256) << withChat << " KiB with the chat, " << withoutChat << " without";
}

} // namespace
