// The desk's new-contact search in its main window on the real engine, reached as an agent reaches it ("+" → "查找")
// and driven by real clicks and keys: the agent's own number marks the row as the agent's own, a number the server
// knows nobody by shows the empty view, and a friend application sent from a found row tells its outcome.

#include "engineqmlfixture.h"
#include "peerclient_support.h"
#include "program_paths.h"
#include "quickitems.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

#include <json/value.h>

using tivora::peers::WebAnswer;
using tivora::test::findItem;
using tivora::test::waitUntil;

namespace {

class DeskSearchTest : public tivora::test::EngineQmlFixture
{
protected:
    // The first shown item with the name in any shown window.
    static QQuickItem *anywhere(const QString &name)
    {
        for (QWindow *top : QGuiApplication::topLevelWindows()) {
            auto *quick = qobject_cast<QQuickWindow *>(top);
            if (!quick || !quick->isVisible())
                continue;
            QList<QQuickItem *> found;
            tivora::test::findAll(quick->contentItem(), name, found);
            if (!found.isEmpty())
                return found.first();
        }
        return nullptr;
    }

    void click(QQuickItem *item)
    {
        ASSERT_NE(item, nullptr);
        QTest::qWait(100);
        tivora::test::clickItem(item->window(), item);
    }

    // The main window, then "+" → "查找": the search panel.
    void openSearch()
    {
        ASSERT_TRUE(tivora::test::pointClientAt(home.home, QStringLiteral("127.0.0.1:%1").arg(web.port())));
        // An agent without a photo of its own: the navigation shows the default one.
        Account agent = TivoraInfrastructure::instance()->getCurrentAccount();
        agent.userPhoto.clear();
        TivoraInfrastructure::instance()->setCurrentAccount(agent);
        QQmlComponent component(engine.get(), QUrl(QStringLiteral("qrc:/WinWindow.qml")));
        window.reset(qobject_cast<QQuickWindow *>(component.create()));
        ASSERT_TRUE(window) << component.errorString().toStdString();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        runQml("MainWindowEvents.loginWinToMainWin()");
        runQml("AppBackstageEvents.slot_initProgressBarValue(100, \"\")");
        ASSERT_TRUE(waitUntil([&] { return anywhere(QStringLiteral("searchAdd")) != nullptr; }));
        QTest::qWait(300);
        click(anywhere(QStringLiteral("searchAdd")));
        QQuickItem *find = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            find = nullptr;
            for (QWindow *top : QGuiApplication::topLevelWindows())
                if (auto *quick = qobject_cast<QQuickWindow *>(top))
                    find = find ? find : menuEntry(quick->contentItem(), QStringLiteral("查      找"));
            return find != nullptr;
        }));
        QTest::qWait(250);
        click(find);
        ASSERT_TRUE(waitUntil([&] { return anywhere(QStringLiteral("searchNewContactField")) != nullptr; }))
            << "the search panel";
    }

    static QQuickItem *menuEntry(QQuickItem *root, const QString &text)
    {
        if (!root || !root->isVisible())
            return nullptr;
        if (root->inherits("QQuickMenuItem") && root->property("text").toString() == text)
            return root;
        for (QQuickItem *child : root->childItems())
            if (QQuickItem *found = menuEntry(child, text))
                return found;
        return nullptr;
    }

    // Types the number into the search field and presses Return.
    void search(const QString &number)
    {
        QQuickItem *field = anywhere(QStringLiteral("searchNewContactField"));
        click(field);
        ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
        QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier);
        for (const QChar digit : number)
            QTest::sendKeyEvent(QTest::Click, window.get(), Qt::Key(digit.unicode()), QString(digit), Qt::NoModifier);
        QTest::keyClick(window.get(), Qt::Key_Return);
    }

    // The server finds the user of the number; the engine's profile request names the user.
    void scriptFound(const char *number, const char *userId, const char *name)
    {
        web.setAnswer("/v3/user/userByMobile", WebAnswer::envelope(0, "", Json::Value(userId)));
        Json::Value profile(Json::objectValue);
        profile["userId"] = userId;
        profile["userName"] = name;
        profile["userPhoto"] = "";
        profile["userSex"] = "1";
        Json::Value item(Json::objectValue);
        item["key"] = "custom_field_mobile";
        item["value"] = number;
        profile["customItem"].append(item);
        Json::Value data(Json::arrayValue);
        data.append(profile);
        web.setAnswer("/v3/account/getUserStandardInfo", WebAnswer::envelope(0, "", data));
    }

    void save(const char *file)
    {
        QDir().mkpath(QString::fromStdString(tivora::test::besideProgram(TIVORA_ARTIFACTS_DIR)));
        EXPECT_TRUE(window->grabWindow().save(
            QString::fromStdString(tivora::test::besideProgram(TIVORA_ARTIFACTS_DIR "/")) + QLatin1String(file)));
    }
};

} // namespace

TEST_F(DeskSearchTest, TheOwnNumberNobodyAndAnApplicationSentFromAFoundRow)
{
    ASSERT_NO_FATAL_FAILURE(openSearch());

    // The agent's own number: the row is the agent's own, with nothing to add.
    scriptFound("13800000001", "u1", "Me");
    ASSERT_NO_FATAL_FAILURE(search(QStringLiteral("13800000001")));
    QQuickItem *row = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (row = anywhere(QStringLiteral("searchNewContactItem"))) != nullptr; }));
    EXPECT_TRUE(row->property("isSelf").toBool());
    EXPECT_FALSE(findItem(row, QStringLiteral("searchNewContactAdd"))->isVisible());
    save("patrondesk-search-self.png");

    // Nobody has the number: the empty view and no row.
    web.setAnswer("/v3/user/userByMobile", WebAnswer::envelope(1, "用户不存在"));
    ASSERT_NO_FATAL_FAILURE(search(QStringLiteral("13900000000")));
    ASSERT_TRUE(waitUntil([&] { return anywhere(QStringLiteral("searchNewContactEmpty")) != nullptr; }));
    // The removed row's item goes with the next turn of the event loop.
    EXPECT_TRUE(waitUntil([&] { return anywhere(QStringLiteral("searchNewContactItem")) == nullptr; }));
    save("patrondesk-search-nobody.png");

    // Someone else: the application goes out from the row's dialog and its outcome is told.
    scriptFound("13700000007", "u7", "Seven");
    web.setAnswer("/v3/friendship/addFriend", WebAnswer::envelope(0, "", Json::Value(Json::objectValue)));
    ASSERT_NO_FATAL_FAILURE(search(QStringLiteral("13700000007")));
    ASSERT_TRUE(waitUntil([&] {
        row = anywhere(QStringLiteral("searchNewContactItem"));
        return row && row->property("itemId").toString() == QStringLiteral("u7");
    }));
    EXPECT_FALSE(row->property("isSelf").toBool());
    EXPECT_EQ(anywhere(QStringLiteral("searchNewContactEmpty")), nullptr);
    click(findItem(row, QStringLiteral("searchNewContactAdd")));
    QQuickItem *ok = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (ok = anywhere(QStringLiteral("btnOk"))) != nullptr; })) << "the dialog";
    click(ok);
    QQuickItem *tip = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        tip = anywhere(QStringLiteral("searchNewContactTip"));
        return tip && tip->property("text").toString() == QStringLiteral("好友申请已发送!");
    })) << "the outcome";
    save("patrondesk-search-applied.png");
}
