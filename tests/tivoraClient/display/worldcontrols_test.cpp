// Controls of the real window on the loopback world that change what the server keeps, each reached by the clicks a
// person makes: clearing the chat history, "移至黑名单" in a friend's drawer, the friend request of the find dialog,
// the black list's removal, the settings, the nickname and remark of a group, the friend card's remark and the file
// helper. Each shows what the server answered, a refusal with its reason; what a change did is checked against what
// the world keeps, and what outlives a restart after logging out and in again.

#include "confirmedclick.h"
#include "widgettexts.h"
#include "worldloginwindow.h"

#include "conversationservice/conversationservice.h"
#include "program_paths.h"
#include "qhotkey.h"
#include "setting/settingservice.h"
#include "tivorainfrastructure.h"
#include "widgets/systemsetdlg.h"

#include "pushbodies.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QJsonArray>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QQuickItem>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>

using tivora::test::findItem;
using tivora::test::waitUntil;
using tivora::test::WorldLoginFixture;

namespace {

class WorldControls : public WorldLoginFixture
{
protected:
    QString chatKey(const char *peerId) const { return QStringLiteral("0_%1_%2").arg(ownId(), peerId); }
    QString groupKey(const char *groupId) const { return QStringLiteral("1_%1_%2").arg(ownId(), groupId); }

    // The gear at the navigation's foot: the settings window, on the tab of the label.
    SystemSetDlg *openSettings(const char *tab = nullptr)
    {
        SystemSetDlg *dialog = SettingService::instance()->dialog();
        clickNamed("navSetting");
        EXPECT_TRUE(waitUntil([&] { return dialog->isVisible(); })) << "the settings window";
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog->windowHandle()));
        QTest::qWait(200);
        if (tab)
            QTest::mouseClick(dialog->findChild<QLabel *>(QString::fromLatin1(tab)), Qt::LeftButton);
        return dialog;
    }

    void clickConfirmed(QWidget *button) { EXPECT_TRUE(tivora::test::clickConfirmed(button)) << "the confirmation"; }

    // "退出登录" of the settings, then the stored account's "登录" in a new window: the program as it starts again,
    // with what the engine and the world kept.
    void restart()
    {
        SystemSetDlg *dialog = openSettings();
        clickConfirmed(dialog->findChild<QPushButton *>(QStringLiteral("logOutButton")));
        ASSERT_TRUE(waitUntil([&] { return item("mainPage") == nullptr && shown(item("btnLogin")); }, 20000))
            << "the login page after the logout";
        closeWindow();
        openWindow();
        logInByClick();
    }

    // The rows of the open chat.
    int shownMessages() const
    {
        QQuickItem *list = item("messageList");
        return list ? list->property("count").toInt() : -1;
    }

    static bool saveWidget(QWidget *widget, const char *file)
    {
        const QString folder = QString::fromStdString(tivora::test::besideProgram(TIVORA_ARTIFACTS_DIR));
        QDir().mkpath(folder);
        return widget->grab().save(folder + QLatin1Char('/') + QString::fromLatin1(file));
    }

    // The text of the shown tip (a PopupDialog) of the name, in any window; "" while none shows.
    QString tipText(const char *name) const
    {
        QQuickItem *tip = inAnyWindow(QString::fromLatin1(name));
        return shown(tip) ? tip->property("text").toString() : QString();
    }

    // The find-new-friend dialog, opened by "+" → 查找 → 网络查找, with the user of the number found.
    QWidget *findUserByNumber(const QString &number)
    {
        pickFromAddMenu(QStringLiteral("查      找"));
        QQuickItem *page = nullptr;
        EXPECT_TRUE(waitUntil([&] { return shown(page = item("searchPage")); })) << "the search page";
        QQuickItem *field = findItem(page, QStringLiteral("txtSearch"));
        window->requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        click(field);
        EXPECT_TRUE(waitUntil([&] { return field->hasActiveFocus() && QGuiApplication::focusObject(); }));
        QInputMethodEvent typed;
        typed.setCommitString(number);
        QCoreApplication::sendEvent(QGuiApplication::focusObject(), &typed);
        QQuickItem *network = nullptr;
        EXPECT_TRUE(waitUntil([&] { return shown(network = findItem(page, QStringLiteral("findFriendRow"))); }));
        click(network);
        QWidget *dialog = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (top->inherits("findNewFriendDlg") && top->isVisible())
                    dialog = top;
            return dialog != nullptr;
        })) << "the find-new-friend dialog";
        if (!dialog)
            return nullptr;
        auto *input = dialog->findChild<QLineEdit *>(QStringLiteral("inputFindEdit"));
        input->setText(number);
        QTest::keyClick(input, Qt::Key_Return);
        auto *button = dialog->findChild<QPushButton *>(QStringLiteral("addBookButton"));
        EXPECT_TRUE(waitUntil([&] { return button->isVisible() && button->text() == QStringLiteral("添加通讯录"); }))
            << button->text().toStdString();
        return dialog;
    }

    // "添加通讯录" of the find dialog, then "确定" of the add-friend dialog it opens.
    void askToAdd(QWidget *dialog)
    {
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("addBookButton")), Qt::LeftButton);
        clickInAnyWindow("btnOk");
    }

    std::vector<std::string> worldBlacklist() const { return world->blacklistIds(); }
    bool worldHasFriend(const std::string &userId) const
    {
        const std::vector<std::string> ids = world->friendIds();
        return std::find(ids.begin(), ids.end(), userId) != ids.end();
    }
};

// "清空聊天记录": the engine lets go of the history (the account is logged out), the data folder is emptied and the
// login page says so; the next login, and the one after a restart, show every chat empty.
TEST_F(WorldControls, ClearingTheHistoryLogsOutEmptiesEveryChatAndARestartShowsNoneOfTheOldMessages)
{
    openAndLogIn();
    openConversation(chatKey("20016"));
    ASSERT_TRUE(waitUntil([&] { return shownMessages() > 5; })) << "王芳's history";
    // The files of the account's history before the clearing (its store, the files of its messages, the pictures
    // shown), the process's logs apart.
    const QString dataFolder = TivoraInfrastructure::getDataPath();
    const auto historyFiles = [&] {
        QStringList files;
        for (QDirIterator it(dataFolder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString file = QDir(dataFolder).relativeFilePath(it.next());
            if (!file.contains(QLatin1String("Log/")))
                files << file;
        }
        return files;
    };
    const QStringList before = historyFiles();
    ASSERT_TRUE(std::any_of(before.begin(), before.end(), [](const QString &file) { return file.endsWith(".db"); }))
        << before.join(QLatin1Char(' ')).toStdString();

    SystemSetDlg *dialog = openSettings("storageManageLabel");
    const QDateTime clearing = QDateTime::currentDateTime().addSecs(-1);
    clickConfirmed(dialog->findChild<QPushButton *>(QStringLiteral("cleanCacheSizeButton")));
    ASSERT_TRUE(waitUntil([&] { return item("mainPage") == nullptr && shown(item("loginNotice")); }, 20000))
        << "the login page with the clearing's notice";
    EXPECT_EQ(item("loginNoticeText")->property("text").toString(), QStringLiteral("聊天记录已清除"));
    EXPECT_FALSE(item("loginNotice")->property("failure").toBool());
    EXPECT_FALSE(AccountSerivce::instance()->isLogined());
    screenshot("world-history-cleared.png");
    // None of them is left (the login page fetches the account's photo anew).
    QStringList left;
    for (const QString &file : before) {
        const QFileInfo info(dataFolder + QLatin1Char('/') + file);
        if (info.exists() && info.lastModified() < clearing)
            left << file;
    }
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();

    logInByClick();
    for (const char *peer : {"20016", "20011", "20010"}) {
        SCOPED_TRACE(peer);
        openConversation(chatKey(peer));
        QTest::qWait(500);
        EXPECT_EQ(shownMessages(), 0);
    }
    openConversation(groupKey("30001"));
    QTest::qWait(500);
    EXPECT_EQ(shownMessages(), 0);
    screenshot("world-history-cleared-chat.png");

    ASSERT_NO_FATAL_FAILURE(restart());
    openConversation(chatKey("20016"));
    QTest::qWait(500);
    EXPECT_EQ(shownMessages(), 0) << "the old messages after a restart";
}

// "移至黑名单" in a friend's chat drawer puts the friend on the black list; a refusal says why, inside the drawer,
// and changes nothing. The drawer then offers "移出黑名单", which makes him a friend again.
TEST_F(WorldControls, MoveToBlacklistInAFriendsDrawerPutsTheFriendOnTheWorldsBlackListOrSaysWhyNot)
{
    openAndLogIn();
    openConversation(chatKey("20011"));
    clickNamed("chatSettingButton");
    ASSERT_TRUE(waitShown("chatSettingPage")) << "the drawer";
    QTest::qWait(300);

    world->refuse("/v3/friendship/addBlackList", 30110, "黑名单已满");
    clickNamed("settingBlacklist");
    clickInAnyWindow("btnOk");
    ASSERT_TRUE(waitUntil([&] { return !tipText("chatSettingTip").isEmpty(); })) << "the refusal";
    EXPECT_EQ(tipText("chatSettingTip"), QStringLiteral("移至黑名单失败：黑名单已满（30110）"));
    const auto sceneRect = [](QQuickItem *shown) {
        return shown->mapRectToScene(QRectF(0, 0, shown->width(), shown->height()));
    };
    EXPECT_TRUE(sceneRect(item("chatSettingPage")).contains(sceneRect(item("chatSettingTip"))))
        << "the tip is " << item("chatSettingTip")->width() << " wide, the drawer " << item("chatSettingPage")->width();
    EXPECT_EQ(worldBlacklist(), std::vector<std::string>{"20031"});
    screenshot("world-blacklist-refused.png");

    world->allow("/v3/friendship/addBlackList");
    ASSERT_TRUE(waitUntil([&] { return tipText("chatSettingTip").isEmpty(); })) << "the refusal's tip fades";
    clickNamed("settingBlacklist");
    clickInAnyWindow("btnOk");
    ASSERT_TRUE(waitUntil([&] { return tipText("chatSettingTip") == QStringLiteral("已移至黑名单"); }));
    const std::vector<std::string> black = worldBlacklist();
    EXPECT_NE(std::find(black.begin(), black.end(), "20011"), black.end()) << "张伟 on the world's black list";
    EXPECT_FALSE(worldHasFriend("20011"));
    const auto asked = requestsOn("/v3/friendship/addBlackList");
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().value("toId").toArray(), QJsonArray{"20011"});
    EXPECT_TRUE(waitUntil([&] { return item("settingBlacklist")->property("text") == QStringLiteral("移出黑名单"); }))
        << "the drawer offers no way back";
    screenshot("world-blacklist-moved.png");

    ASSERT_TRUE(waitUntil([&] { return tipText("chatSettingTip").isEmpty(); }));
    clickNamed("settingBlacklist");
    clickInAnyWindow("btnOk");
    ASSERT_TRUE(waitUntil([&] { return tipText("chatSettingTip") == QStringLiteral("已移出黑名单"); }));
    EXPECT_TRUE(worldHasFriend("20011")) << "张伟 a friend again";
    EXPECT_EQ(worldBlacklist(), std::vector<std::string>{"20031"});
    EXPECT_EQ(item("settingBlacklist")->property("text").toString(), QStringLiteral("移至黑名单"));
}

// A refused 置顶 says why and leaves the switch off: the switch shows what is held, not what was clicked. Once the
// world takes it, the switch turns on.
TEST_F(WorldControls, ARefusedPinSaysWhyAndLeavesTheSwitchOff)
{
    openAndLogIn();
    openConversation(chatKey("20011"));
    clickNamed("chatSettingButton");
    ASSERT_TRUE(waitShown("chatSettingPage")) << "the drawer";
    QTest::qWait(300);
    QQuickItem *top = item("settingTop");
    ASSERT_NE(top, nullptr);
    ASSERT_FALSE(top->property("checked").toBool());

    tivora::peers::WebFault refusal;
    refusal.code = 30130;
    refusal.error = "置顶的会话已达上限";
    refusal.times = 1;
    web.setFault("/v3/msgService/setConversationList", refusal);
    click(top);
    ASSERT_TRUE(waitUntil([&] { return !tipText("chatSettingTip").isEmpty(); })) << "the refusal";
    EXPECT_EQ(tipText("chatSettingTip"), QStringLiteral("置顶失败：置顶的会话已达上限（30130）"));
    EXPECT_FALSE(top->property("checked").toBool()) << "the switch stays off";
    // The white knob stands at the off end (the left) of the track.
    const auto knobAtLeft = [&] {
        QQuickItem *track = top->property("indicator").value<QQuickItem *>();
        const QImage shot = window->grabWindow();
        const qreal ratio = shot.width() / qreal(window->width());
        const QRectF scene = track->mapRectToScene(QRectF(0, 0, track->width(), track->height()));
        const QRect area = QRectF(scene.topLeft() * ratio, scene.size() * ratio).toRect();
        const auto whiteIn = [&](const QRect &half) {
            int white = 0;
            for (int y = half.top(); y <= half.bottom(); ++y)
                for (int x = half.left(); x <= half.right(); ++x)
                    white += qGray(shot.pixel(x, y)) >= 250;
            return white;
        };
        const int left = whiteIn(QRect(area.left(), area.top(), area.width() / 2, area.height()));
        const int right = whiteIn(QRect(area.left() + area.width() / 2, area.top(), area.width() / 2, area.height()));
        return left > 2 * right;
    };
    EXPECT_TRUE(knobAtLeft()) << "the switch is drawn off";
    EXPECT_FALSE(rowOf(chatKey("20011"))->property("isShowTopTip").toBool()) << "nor is the row pinned";
    screenshot("world-pin-refused.png");

    ASSERT_TRUE(waitUntil([&] { return tipText("chatSettingTip").isEmpty(); })) << "the refusal's tip fades";
    click(top);
    ASSERT_TRUE(waitUntil([&] { return top->property("checked").toBool(); })) << "taken, the switch turns on";
    EXPECT_TRUE(waitUntil([&] { return !knobAtLeft(); })) << "and is drawn on";
    EXPECT_EQ(requestsOn("/v3/msgService/setConversationList").size(), 2u);
}

// "添加通讯录" of the find dialog: a refusal gives the button back and says why under it; a request the world takes
// makes the user a friend, and the button offers the chat.
TEST_F(WorldControls, AFriendRequestTheWorldRefusesSaysWhyAndOneItTakesMakesAFriend)
{
    openAndLogIn();
    world->refuse("/v3/friendship/addFriend", 30120, "对方拒绝被添加");
    QWidget *dialog = findUserByNumber(QStringLiteral("13800020040"));
    ASSERT_NE(dialog, nullptr);
    auto *button = dialog->findChild<QPushButton *>(QStringLiteral("addBookButton"));
    auto *tip = dialog->findChild<QLabel *>(QStringLiteral("addFriendTipLabel"));
    askToAdd(dialog);
    ASSERT_TRUE(waitUntil([&] { return !tip->text().isEmpty(); })) << "the refusal";
    EXPECT_EQ(tip->text(), QStringLiteral("添加失败：对方拒绝被添加（30120）"));
    EXPECT_EQ(button->text(), QStringLiteral("添加通讯录"));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(worldHasFriend("20040"));
    saveWidget(dialog, "world-add-friend-refused.png");
    // The add-friend dialog said it too, and stays until the person puts it away.
    QQuickItem *answer = inAnyWindow(QStringLiteral("addFriendAnswer"));
    ASSERT_TRUE(shown(answer));
    EXPECT_EQ(answer->property("text").toString(), QStringLiteral("添加失败：对方拒绝被添加（30120）"));
    clickInAnyWindow("btnEsc");
    ASSERT_TRUE(waitUntil([&] { return !shown(inAnyWindow(QStringLiteral("addFriendAnswer"))); }));

    world->allow("/v3/friendship/addFriend");
    askToAdd(dialog);
    ASSERT_TRUE(waitUntil([&] { return button->text() == QStringLiteral("发起聊天"); }))
        << button->text().toStdString();
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(tip->text().isEmpty());
    EXPECT_TRUE(worldHasFriend("20040")) << "高远 is the account's friend in the world";
    saveWidget(dialog, "world-add-friend-taken.png");
    dialog->close();
}

// The black list's removal button: a refusal says why in the window and the user stays.
TEST_F(WorldControls, ARefusedRemovalFromTheBlackListSaysWhyAndKeepsTheUser)
{
    openAndLogIn();
    world->refuse("/v3/friendship/deleteBlackList", 30130, "操作太频繁");
    QQuickItem *remove = blacklistRemoveButton();
    ASSERT_NE(remove, nullptr) << "the black list";
    click(remove);
    clickInAnyWindow("btnOk");
    ASSERT_TRUE(waitUntil([&] { return !tipText("blacklistRefusal").isEmpty(); })) << "the refusal";
    EXPECT_EQ(tipText("blacklistRefusal"), QStringLiteral("移出黑名单失败：操作太频繁（30130）"));
    EXPECT_TRUE(shown(inAnyWindow(QStringLiteral("blacklistName")))) << "马六 stays listed";
    EXPECT_EQ(worldBlacklist(), std::vector<std::string>{"20031"});
    screenshot("world-blacklist-removal-refused.png", inAnyWindow(QStringLiteral("blacklistName"))->window());
}

// A setting the world refuses goes back to what it keeps and the window says why; one it takes is what the next
// login shows.
TEST_F(WorldControls, ARefusedSettingIsTakenBackAndSaidAndATakenOneIsWhatTheNextLoginShows)
{
    openAndLogIn();
    SystemSetDlg *dialog = openSettings("storageManageLabel");
    auto *autoDownload = dialog->findChild<QCheckBox *>(QStringLiteral("isAutoDowndCheckBox"));
    auto *tip = dialog->findChild<QLabel *>(QStringLiteral("settingsRefusalTip"));
    ASSERT_TRUE(autoDownload->isChecked());

    world->refuse("/v3/account/setUserInfo", 30140, "设置服务维护中");
    QTest::mouseClick(autoDownload, Qt::LeftButton, Qt::NoModifier, QPoint(8, autoDownload->height() / 2));
    ASSERT_TRUE(waitUntil([&] { return tip->isVisible(); })) << "the refusal";
    EXPECT_EQ(tip->text(), QStringLiteral("设置未保存：设置服务维护中（30140）"));
    EXPECT_TRUE(autoDownload->isChecked()) << "back to what the server keeps";
    EXPECT_TRUE(TivoraInfrastructure::instance()->getCurrentAccount().isAutoDown);
    saveWidget(dialog, "world-setting-refused.png");

    world->allow("/v3/account/setUserInfo");
    QTest::mouseClick(autoDownload, Qt::LeftButton, Qt::NoModifier, QPoint(8, autoDownload->height() / 2));
    ASSERT_TRUE(waitUntil([&] { return world->customItem("is_auto_down_file") == "0"; })) << "the world keeps it";
    EXPECT_FALSE(autoDownload->isChecked());
    dialog->close();

    // The box is put back by hand, storing nothing: the next login shows the server's value again.
    {
        const QSignalBlocker quiet(autoDownload);
        autoDownload->setChecked(true);
    }
    ASSERT_NO_FATAL_FAILURE(restart());
    EXPECT_TRUE(waitUntil([&] { return !autoDownload->isChecked(); })) << "the stored setting after the restart";
    EXPECT_FALSE(TivoraInfrastructure::instance()->getCurrentAccount().isAutoDown);
}

// "在本群的昵称" shows the nickname set, after the members are read again and in the drawer opened anew; the remark
// typed and left by the drawer's × is kept.
TEST_F(WorldControls, TheNicknameSetShowsAndARemarkClosedWithTheCrossIsKept)
{
    openAndLogIn();
    openConversation(groupKey("30001"));
    const qreal narrow = window->contentItem()->width();
    clickNamed("chatSettingButton");
    ASSERT_TRUE(waitShown("groupDetailPage"));
    ASSERT_TRUE(waitUntil([&] { return item("groupMemberGridVew")->property("count").toInt() >= 5; }));
    QTest::qWait(300);

    click(item("txtGroupItemNick"));
    ASSERT_TRUE(waitUntil([&] { return item("txtGroupItemNick")->hasActiveFocus(); }));
    type(QStringLiteral("小回"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !requestsOn("/v3/group/updateGroupMember").empty(); }));
    EXPECT_EQ(requestsOn("/v3/group/updateGroupMember").back().value("groupMemberName").toString(),
              QStringLiteral("小回"));

    click(item("txtGroupItemRemark"));
    ASSERT_TRUE(waitUntil([&] { return item("txtGroupItemRemark")->hasActiveFocus(); }));
    type(QStringLiteral("技术组"));
    // The drawer's × while the field still has the focus.
    QQuickItem *cross = item("drawerClose");
    ASSERT_NE(cross, nullptr);
    click(cross);
    ASSERT_TRUE(waitUntil([&] { return !shown(item("groupDetailPage")); })) << "the drawer closes";
    ASSERT_TRUE(waitUntil([&] { return !requestsOn("/v3/group/alterGroupRemark").empty(); })) << "the remark is sent";
    EXPECT_EQ(requestsOn("/v3/group/alterGroupRemark").back().value("groupRemark").toString(),
              QStringLiteral("技术组"));

    // The window narrows by the drawer's width once the X server has resized it: the button is clicked where it
    // stands then.
    ASSERT_TRUE(waitUntil([&] { return window->contentItem()->width() == narrow; })) << "the window narrows again";
    clickNamed("chatSettingButton");
    ASSERT_TRUE(waitShown("groupDetailPage"));
    EXPECT_TRUE(waitUntil([&] {
        return item("txtGroupItemNick")->property("text").toString() == QStringLiteral("小回");
    })) << item("txtGroupItemNick")->property("text").toString().toStdString();
    EXPECT_TRUE(waitUntil([&] {
        return item("txtGroupItemRemark")->property("text").toString() == QStringLiteral("技术组");
    })) << item("txtGroupItemRemark")->property("text").toString().toStdString();
    screenshot("world-group-nickname-remark.png");
}

// The friend card's remark is saved with Enter and when the card closes.
TEST_F(WorldControls, TheFriendCardsRemarkIsSavedWithEnterAndWhenTheCardCloses)
{
    openAndLogIn();
    openConversation(chatKey("20016"));
    clickNamed("chatSettingButton");
    ASSERT_TRUE(waitShown("chatSettingPage"));
    QTest::qWait(300);
    QQuickItem *photo = item("settingFriendPhoto");
    ASSERT_NE(photo, nullptr);
    const auto remarks = [&] {
        QStringList sent;
        for (const QJsonObject &request : requestsOn("/v3/friendship/updateFriend"))
            for (const QJsonValue &entry : request.value("data").toArray())
                for (const QJsonValue &standard : entry.toObject().value("standardItem").toArray())
                    sent << standard.toObject().value("value").toString();
        return sent;
    };
    for (const bool withEnter : {true, false}) {
        SCOPED_TRACE(withEnter ? "Enter" : "closed");
        click(photo);
        ASSERT_TRUE(waitShown("friendCardRemark")) << "the card";
        QTest::qWait(200);
        click(item("friendCardRemark"));
        ASSERT_TRUE(waitUntil([&] { return item("friendCardRemark")->hasActiveFocus(); }));
        press(Qt::Key_End);
        type(withEnter ? QStringLiteral("同事") : QStringLiteral("王"));
        // A press outside the card closes it.
        const auto closeCard = [&] {
            click(item("chatOutputPanel"), Qt::LeftButton, QPointF(40, 80));
            return waitUntil([&] { return !shown(item("friendCardRemark")); });
        };
        if (withEnter)
            press(Qt::Key_Return);
        else
            ASSERT_TRUE(closeCard()) << "the card closes";
        ASSERT_TRUE(waitUntil([&] { return remarks().size() == (withEnter ? 1 : 2); })) << remarks().size();
        if (withEnter) {
            EXPECT_EQ(remarks().last(), QStringLiteral("同事"));
            ASSERT_TRUE(closeCard()) << "the card closes";
        } else {
            EXPECT_EQ(remarks().last(), QStringLiteral("同事王"));
        }
    }
    EXPECT_EQ(remarks().size(), 2) << "an unchanged remark sends nothing";
}

// The conversation with oneself is the file helper, under its name, before and after a restart.
TEST_F(WorldControls, TheFileHelperKeepsItsNameAfterARestart)
{
    openAndLogIn();
    clickNamed("navContacts");
    ASSERT_TRUE(waitShown("contactsListPage"));
    QTest::qWait(300);
    clickNamed("contactFileHelper");
    ASSERT_TRUE(waitShown("fileHelperPage"));
    clickNamed("fileHelperSend");
    const QString key = chatKey(ownId().toLatin1().constData());
    ASSERT_TRUE(waitUntil([&] {
        QQuickItem *panel = item("chatOutputPanel");
        return shown(panel) && panel->property("itemKey").toString() == key;
    })) << "the file helper's chat";
    clickNamed("txtMsg");
    QTest::qWait(100);
    type(QStringLiteral("memo"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return shown(rowOf(key)); })) << "the file helper's row";
    EXPECT_EQ(rowOf(key)->property("userOrGroupName").toString(), QStringLiteral("文件小助手"));

    ASSERT_NO_FATAL_FAILURE(restart());
    QQuickItem *row = nullptr;
    ASSERT_TRUE(waitUntil([&] { return shown(row = rowOf(key)); })) << "the file helper's row after the restart";
    EXPECT_EQ(row->property("userOrGroupName").toString(), QStringLiteral("文件小助手"));
    openConversation(key);
    EXPECT_EQ(item("chatOutputPanel")->property("chatType").toInt(), ChatTypeClass::FILEHELPER);
    screenshot("world-file-helper-restart.png");

    // Its drawer shows the file helper, its name whole, and its switches; nobody to put on the black list.
    clickNamed("chatSettingButton");
    ASSERT_TRUE(waitShown("chatSettingPage")) << "the drawer";
    QQuickItem *name = item("settingFriendName");
    EXPECT_EQ(name->property("text").toString(), QStringLiteral("文件小助手"));
    EXPECT_FALSE(name->property("truncated").toBool()) << "the name is cut";
    EXPECT_EQ(item("settingFriendPhoto")->parentItem()->property("source").toUrl(),
              QUrl(QStringLiteral("qrc:/images/ico_file_helper.png")));
    EXPECT_FALSE(shown(item("settingBlacklist")));
    EXPECT_TRUE(shown(item("settingTop")));
    screenshot("world-file-helper-drawer.png");
}

// An account that never stored a screenshot key: the first key typed in the settings' 快捷按键 is the one shown,
// registered and kept by the server, and a restart shows it again.
TEST_F(WorldControls, TheFirstScreenshotKeyTypedIsTheOneKept)
{
    openAndLogIn();
    ASSERT_EQ(world->customItem("screenshot_shortcuts"), "") << "no key stored yet";
    SystemSetDlg *dialog = openSettings("shortcutKeysLabel");
    auto *editor = dialog->findChild<QKeySequenceEdit *>(QStringLiteral("captureScreenEdit"));
    ASSERT_TRUE(waitUntil([&] { return editor->isVisible(); })) << "the shortcut keys tab";
    // What a window manager does for a window shown: the test's X server has none.
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    QTest::mouseClick(editor, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return editor->hasFocus(); }));
    QTest::keyClick(editor, Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier);
    // The editor ends its recording a moment after the keys are let go.
    ASSERT_TRUE(waitUntil([&] { return world->customItem("screenshot_shortcuts") == "Ctrl+Alt+Q"; }))
        << "the server keeps " << world->customItem("screenshot_shortcuts");
    EXPECT_EQ(editor->keySequence(), QKeySequence(QStringLiteral("Ctrl+Alt+Q")));
    auto *hotkey = dialog->findChild<QHotkey *>();
    ASSERT_NE(hotkey, nullptr);
    EXPECT_EQ(hotkey->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+Q")));
    saveWidget(dialog, "world-screenshot-key-first.png");
    dialog->close();

    ASSERT_NO_FATAL_FAILURE(restart());
    EXPECT_TRUE(waitUntil([&] { return editor->keySequence() == QKeySequence(QStringLiteral("Ctrl+Alt+Q")); }))
        << "the stored key after the restart";
}

// A friend with no conversation yet writes: the conversation the message makes shows it as its last message, also
// after a restart, when the row comes from the engine's store.
TEST_F(WorldControls, ANewConversationsFirstMessageIsItsLastMessageAfterARestart)
{
    openAndLogIn();
    const QString key = chatKey("20017");
    ASSERT_FALSE(rowOf(key)) << "赵敏 has a conversation already";
    tivora::peers::PushedMessage message;
    message.msgId = "first-of-zhaomin";
    message.fromId = "20017";
    message.toId = ownId().toStdString();
    message.msgTime = QDateTime::currentMSecsSinceEpoch();
    message.sequence = 9001;
    message.text = "第一次联系你";
    ASSERT_TRUE(pipe.sendFrame(1103, tivora::peers::newMessagePush(message)));
    const auto lastMessage = [&] {
        QQuickItem *row = rowOf(key);
        QQuickItem *text = shown(row) ? findItem(row, QStringLiteral("conversationMessage")) : nullptr;
        return text ? text->property("text").toString() : QString();
    };
    ASSERT_TRUE(waitUntil([&] { return lastMessage() == QStringLiteral("第一次联系你"); }))
        << lastMessage().toStdString();

    ASSERT_NO_FATAL_FAILURE(restart());
    EXPECT_TRUE(waitUntil([&] { return lastMessage() == QStringLiteral("第一次联系你"); }))
        << "the row after the restart shows \"" << lastMessage().toStdString() << "\"";
    screenshot("world-first-message-restart.png");
}

} // namespace
