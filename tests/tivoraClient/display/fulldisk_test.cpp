// The program on the loopback world with its data folder on a small file system that the test fills: texts typed
// while it is full stay in the chat, failed with their reason, and the person is told once that the store refuses
// them; once space returns they are in the store, on their own within seconds, or at a normal quit, so that the
// next start shows them failed with their resend. Messages the server delivers while the disk is full cannot be
// stored: the person is told once. Texts still refused at a logout get a last write before it; what the store still
// refuses then is told on the login page.

#include "confirmedclick.h"
#include "worldwindow.h"

#include "../engine_peers_support.h"

#include "conversationservice/conversationservice.h"
#include "conversationservice/conversationtexts.h"
#include "conversationservice/conversationtimings.h"
#include "model/messagemodel.h"
#include "setting/settingservice.h"
#include "tivorainfrastructure.h"
#include "widgets/systemsetdlg.h"

#include "pushbodies.h"
#include "smallfilesystem.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>

using tivora::test::waitUntil;

namespace {

const QStringList kTexts = {QStringLiteral("typed while full 1"), QStringLiteral("typed while full 2"),
                            QStringLiteral("typed while full 3")};
// What the engine says of a write its full disk refused.
const QString kDiskFull = QStringLiteral("data base error: database or disk is full");

// Room for the world's store and the logs of a start.
constexpr std::uint64_t kDiskBytes = 48u << 20;

// The program's window with its data folder (the documents' "tivora/v3") on a small file system.
class FullDiskWindow : public tivora::test::WorldWindowFixture
{
protected:
    QString ownId() const { return TivoraInfrastructure::instance()->getCurrentAccount().userId; }
    QString echoConversation() const { return QStringLiteral("0_%1_20010").arg(ownId()); }

    void typeAndSend(const QString &text)
    {
        ASSERT_TRUE(clickShown(QStringLiteral("txtMsg")));
        for (const QChar c : text)
            QTest::keyClick(window, c.toLatin1());
        QTest::keyClick(window, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return frameOf(text) != nullptr; })) << text.toStdString();
    }

    // The shown message frame whose content is the text; null when none is.
    QQuickItem *frameOf(const QString &content) const
    {
        for (QQuickItem *bubble : all(QStringLiteral("messageBubble")))
            if (bubble->parentItem()->property("msgContent").toString() == content)
                return bubble->parentItem();
        return nullptr;
    }

    // The failure mark beside the message, while it is shown.
    QQuickItem *failureMark(const QString &content) const
    {
        QQuickItem *frame = frameOf(content);
        QQuickItem *mark = frame ? tivora::test::findItem(frame, QStringLiteral("messageFailed")) : nullptr;
        return mark && mark->isVisible() ? mark : nullptr;
    }

    bool allShownFailed() const
    {
        return std::all_of(kTexts.cbegin(), kTexts.cend(),
                           [&](const QString &text) { return failureMark(text) != nullptr; });
    }

    // Fills the disk, types the three texts into the open chat and waits until each shows failed: the engine's
    // reason is shown once, over the chat, whatever the number of texts it refused.
    void sendWhileFull(const std::function<bool()> &fill)
    {
        QSignalSpy failures(ConversationService::instance(), &ConversationService::sendMessageFailed);
        ASSERT_TRUE(fill()) << "the small file system did not fill";
        for (const QString &text : kTexts)
            ASSERT_NO_FATAL_FAILURE(typeAndSend(text));
        ASSERT_TRUE(waitUntil([&] { return allShownFailed(); }, 30000)) << "the three texts shown failed";
        ASSERT_TRUE(waitUntil([&] { return failures.count() >= kTexts.size(); }));
        QStringList shownTexts;
        for (const QList<QVariant> &failure : qAsConst(failures))
            if (!failure.at(1).toString().isEmpty())
                shownTexts << failure.at(1).toString();
        ASSERT_EQ(shownTexts, QStringList{kDiskFull}) << "told once";
        for (const QString &text : kTexts)
            ASSERT_EQ(
                ConversationService::instance()->getSendFailReason(frameOf(text)->property("localMsgId").toString()),
                kDiskFull)
                << "each keeps its reason";
    }

    // The messages of the conversation in the store, newest first: their ids with their states.
    QMap<QString, int> storedStates(const QString &conversationId)
    {
        struct Answer
        {
            std::atomic<bool> done{false};
            QByteArray data;
        };
        auto answer = std::make_shared<Answer>();
        Brevanto::IM::BIMManager().getConversationMessage(
            conversationId.toStdString(), 50, 0,
            Brevanto::IM::BIMCommCallback(
                [answer](int, const char *, const char *data, const void *) {
                    answer->data = QByteArray(data ? data : "");
                    answer->done = true;
                },
                nullptr));
        QMap<QString, int> states;
        if (!waitUntil([&] { return answer->done.load(); }))
            return states;
        std::function<void(const QJsonValue &)> walk = [&](const QJsonValue &value) {
            if (value.isArray()) {
                for (const QJsonValue &element : value.toArray())
                    walk(element);
                return;
            }
            const QJsonObject object = value.toObject();
            if (object.contains(QStringLiteral("msgId")) && object.contains(QStringLiteral("msgState")))
                states.insert(object.value(QStringLiteral("msgId")).toString(),
                              object.value(QStringLiteral("msgState")).toInt());
            for (const QJsonValue &member : object)
                if (member.isArray() || member.isObject())
                    walk(member);
        };
        walk(QJsonDocument::fromJson(answer->data).object());
        return states;
    }
};

// The data folder on a small file system of the test's own.
class FullDiskWorld : public FullDiskWindow
{
protected:
    void SetUp() override
    {
        if (!disk.usable())
            GTEST_SKIP() << disk.whyNot();
        FullDiskWindow::SetUp();
    }

    void beforeStart() override { putDataFolderOn(QString::fromStdString(disk.str())); }

    tivora::test::SmallFileSystem disk{kDiskBytes};
};

// While the disk is full the three texts fail and two deliveries cannot be stored, each told once; once space
// returns the texts are in the store, failed, within seconds, with no quit and no further send.
TEST_F(FullDiskWorld, TextsTypedWhileFullAreStoredSoonAfterSpaceReturnsAndRefusedDeliveriesAreTold)
{
    ASSERT_TRUE(openConversation(QStringLiteral("回声")));
    ASSERT_NO_FATAL_FAILURE(sendWhileFull([&] { return disk.fill(); }));

    QSignalSpy notKept(ConversationService::instance(), &ConversationService::receivedMessagesNotKept);
    for (int n = 1; n <= 2; ++n) {
        tivora::peers::PushedMessage pushed;
        pushed.msgId = "fulldisk-delivery-" + std::to_string(n);
        pushed.fromId = "20011";
        pushed.toId = ownId().toStdString();
        pushed.msgTime = QDateTime::currentMSecsSinceEpoch();
        pushed.sequence = 1000 + n;
        pushed.text = std::string(4000, 'd');
        ASSERT_TRUE(pipe.sendFrame(1103, tivora::peers::newMessagePush(pushed)));
    }
    ASSERT_TRUE(waitUntil([&] { return notKept.count() > 0; })) << "the refused deliveries are told";
    QQuickItem *notice = shownItem(QStringLiteral("storeNotice"));
    ASSERT_NE(notice, nullptr) << "the notice shows over the main page";
    EXPECT_EQ(notice->property("text").toString(), ConversationTexts::receivedNotKept());
    EXPECT_TRUE(screenshot(QStringLiteral("fulldisk-told.png"), 0));
    tivora::test::settle(1000);
    EXPECT_EQ(notKept.count(), 1) << "once, not once per delivery";
    for (const QString &text : kTexts)
        EXPECT_TRUE(failureMark(text)) << text.toStdString();

    disk.release();
    QElapsedTimer sinceRelease;
    sinceRelease.start();
    const auto keptFailed = [&] {
        const QMap<QString, int> stored = storedStates(echoConversation());
        return std::all_of(kTexts.cbegin(), kTexts.cend(), [&](const QString &text) {
            QQuickItem *frame = frameOf(text);
            return frame && stored.value(frame->property("localMsgId").toString(), -1) == MsgStateClass::FAIL;
        });
    };
    ASSERT_TRUE(waitUntil(keptFailed, 15000)) << "the three texts in the store, failed";
    std::printf("full disk: the three failed texts were in the store %lld ms after space returned\n",
                static_cast<long long>(sinceRelease.elapsed()));
    EXPECT_TRUE(screenshot(QStringLiteral("fulldisk-kept.png")));
}

// The settings' "退出登录", confirmed, brings the login page back; the stored account's "登录" then logs in again and
// the main page shows the world's conversations.
class FullDiskLogout : public FullDiskWorld
{
protected:
    void logOut()
    {
        SystemSetDlg *dialog = SettingService::instance()->dialog();
        ASSERT_TRUE(clickShown(QStringLiteral("navSetting")));
        ASSERT_TRUE(waitUntil([&] { return dialog->isVisible(); })) << "the settings window";
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog->windowHandle()));
        // The confirmation runs modally inside the click: its "确认退出" is clicked as soon as it shows.
        ASSERT_TRUE(tivora::test::clickConfirmed(dialog->findChild<QPushButton *>(QStringLiteral("logOutButton"))));
        ASSERT_TRUE(
            waitUntil([&] { return !shown(QStringLiteral("mainPage")) && shown(QStringLiteral("btnLogin")); }, 30000))
            << "the login page after the logout";
    }

    void logInAgain()
    {
        ASSERT_TRUE(clickShown(QStringLiteral("btnLogin")));
        ASSERT_TRUE(waitUntil([&] { return conversationRows().size() == 7 && !shown(QStringLiteral("mainMask")); },
                              kLoginWaitMs))
            << "the main page again";
        activateMainWindowAlone();
    }

    // The text of the login page's notice; "" while none shows.
    QString loginNotice() const
    {
        QQuickItem *notice = shownItem(QStringLiteral("loginNotice"));
        return notice ? tivora::test::findItem(notice, QStringLiteral("loginNoticeText"))->property("text").toString()
                      : QString();
    }
};

// Texts the full disk refused get their last write before the engine logs out: once space returned (the retry far
// away), the logout writes them and the next login shows them failed with their resend; while the disk is still
// full, the login page says how many could not be kept.
TEST_F(FullDiskLogout, TextsTheStoreRefusedAreWrittenAtTheLogoutOrToldOnTheLoginPage)
{
    ConversationTimings::instance().keepRetryIntervalMs = 10 * 60 * 1000;
    ASSERT_TRUE(openConversation(QStringLiteral("回声")));
    ASSERT_NO_FATAL_FAILURE(sendWhileFull([&] { return disk.fill(); }));
    disk.release();
    QStringList ids;
    for (const QString &text : kTexts)
        ids << frameOf(text)->property("localMsgId").toString();
    const QMap<QString, int> before = storedStates(echoConversation());
    for (const QString &id : qAsConst(ids))
        ASSERT_FALSE(before.contains(id)) << "stored before the logout";

    ASSERT_NO_FATAL_FAILURE(logOut());
    EXPECT_EQ(loginNotice(), QString()) << "nothing was lost";
    ASSERT_NO_FATAL_FAILURE(logInAgain());
    const QMap<QString, int> stored = storedStates(echoConversation());
    for (const QString &id : qAsConst(ids))
        EXPECT_EQ(stored.value(id, -1), MsgStateClass::FAIL) << id.toStdString();
    ASSERT_TRUE(openConversation(QStringLiteral("回声")));
    ASSERT_TRUE(waitUntil([&] { return allShownFailed(); })) << "the three texts, failed, after the next login";
    EXPECT_TRUE(screenshot(QStringLiteral("fulldisk-logout-kept.png")));

    // Full again: a text fails and the store still refuses it at the logout.
    ASSERT_TRUE(disk.fill());
    ASSERT_NO_FATAL_FAILURE(typeAndSend(QStringLiteral("typed before the logout")));
    ASSERT_TRUE(waitUntil([&] { return failureMark(QStringLiteral("typed before the logout")) != nullptr; }, 30000));
    ASSERT_NO_FATAL_FAILURE(logOut());
    ASSERT_TRUE(waitUntil([&] { return !loginNotice().isEmpty(); })) << "the loss is told";
    EXPECT_EQ(loginNotice(), ConversationTexts::failedTextsNotKept(1));
    EXPECT_TRUE(shownItem(QStringLiteral("loginNotice"))->property("failure").toBool());
    EXPECT_TRUE(screenshot(QStringLiteral("fulldisk-logout-told.png")));
}

// Started by TextsTypedWhileFullAreThereAfterAQuitAndAStart in a process of its own: the program's first start in
// that test's home, on that test's small file system. The disk is filled, the three texts fail, space returns and
// the person quits by the window's close button: the records are written by the quit alone (the retry would come
// only minutes later). Says "first start done" once everything before the quit held.
class FullDiskFirstStart : public FullDiskWindow
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("TIVORA_FULLDISK_HOME") ||
            qEnvironmentVariableIsEmpty("TIVORA_FULLDISK_FOLDER"))
            GTEST_SKIP() << "started only by TextsTypedWhileFullAreThereAfterAQuitAndAStart";
        FullDiskWindow::SetUp();
    }

    void beforeStart() override
    {
        tivora::test::HomeSandbox::useHome(qEnvironmentVariable("TIVORA_FULLDISK_HOME"));
        putDataFolderOn(folder());
    }

    static QString folder() { return qEnvironmentVariable("TIVORA_FULLDISK_FOLDER"); }
};

TEST_F(FullDiskFirstStart, DISABLED_TextsTypedWhileFullThenAQuit)
{
    ConversationTimings::instance().keepRetryIntervalMs = 10 * 60 * 1000;
    ASSERT_TRUE(openConversation(QStringLiteral("回声")));
    const std::filesystem::path filler = folder().toStdString() + "/.filler-first-start";
    ASSERT_NO_FATAL_FAILURE(sendWhileFull([&] { return tivora::test::SmallFileSystem::fillWith(filler); }));
    EXPECT_TRUE(screenshot(QStringLiteral("fulldisk-first-start.png")));
    std::filesystem::remove(filler);
    ASSERT_FALSE(HasFailure());
    std::fputs("first start done\n", stdout);
    std::fflush(stdout);
    // The process ends without unwinding: its own sandbox goes now (the shared home stays).
    QDir(sandbox.home).removeRecursively();
    // The close button ends the process.
    ASSERT_TRUE(clickShown(QStringLiteral("imgWinCloseWindow")));
    tivora::test::settle(5000);
    ADD_FAILURE() << "the program still runs after its close button";
}

// The first start runs in a process of its own before this one's program starts in the same home.
class FullDiskRestart : public FullDiskWorld
{
protected:
    void beforeStart() override
    {
        FullDiskWorld::beforeStart();
        QProcess first;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TIVORA_FULLDISK_HOME"), sandbox.home);
        environment.insert(QStringLiteral("TIVORA_FULLDISK_FOLDER"), QString::fromStdString(disk.str()));
        first.setProcessEnvironment(environment);
        first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        first.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=FullDiskFirstStart.DISABLED_TextsTypedWhileFullThenAQuit"),
                     QStringLiteral("--gtest_also_run_disabled_tests")});
        ASSERT_TRUE(first.waitForFinished(150000)) << "the first start did not end";
        const QByteArray out = first.readAllStandardOutput();
        std::fputs(out.constData(), stdout);
        ASSERT_TRUE(out.contains("first start done")) << "the first start failed";
        ASSERT_EQ(first.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(first.exitCode(), 0);
        // The log, on the same disk, kept what it was told while the disk was full, and its last lines at the quit.
        const QString log = logText(QString::fromStdString(disk.str()));
        EXPECT_EQ(log.count(QStringLiteral("the store refused the failed message")), kTexts.size()) << "once each";
        EXPECT_TRUE(log.contains(QStringLiteral("the store takes writes again: 3 failed messages written")));
    }

    // Every log file below the data folder, joined.
    static QString logText(const QString &dataFolder)
    {
        QString text;
        QDirIterator files(dataFolder, {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            text += QString::fromUtf8(tivora::test::readAll(files.next()));
        return text;
    }

    // The login page offers the account the first start logged in.
    void passLoginPage() override { ASSERT_TRUE(clickShown(QStringLiteral("btnLogin"), 30000)); }
};

// Typed while full, failed, then space returns and the person quits: at the next start the three are in the
// chat, failed, and each goes out again from its failure mark.
TEST_F(FullDiskRestart, TextsTypedWhileFullAreThereAfterAQuitAndAStart)
{
    ASSERT_TRUE(openConversation(QStringLiteral("回声")));
    ASSERT_TRUE(waitUntil([&] { return allShownFailed(); })) << "the three texts, failed, after the start";
    EXPECT_TRUE(screenshot(QStringLiteral("fulldisk-second-start.png")));

    QTest::mouseMove(window, centreOf(failureMark(kTexts.at(1))));
    QTest::qWait(50);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(failureMark(kTexts.at(1))));
    ASSERT_TRUE(
        waitUntil([&] { return frameOf(kTexts.at(1))->property("msgState").toInt() == MsgStateClass::SUCCESS; }, 30000))
        << "sent again from its failure mark";
    int written = 0;
    for (const QJsonObject &record : tivora::test::writtenBodies(pipe, 1103))
        written += record.value(QStringLiteral("msgBody"))
                       .toArray()
                       .first()
                       .toObject()
                       .value(QStringLiteral("msgContent"))
                       .toObject()
                       .value(QStringLiteral("text"))
                       .toString() == kTexts.at(1);
    EXPECT_EQ(written, 1);
    EXPECT_TRUE(failureMark(kTexts.at(0)));
    EXPECT_TRUE(failureMark(kTexts.at(2)));
    EXPECT_TRUE(screenshot(QStringLiteral("fulldisk-resent.png")));
}

} // namespace
