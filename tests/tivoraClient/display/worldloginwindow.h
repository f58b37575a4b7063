#pragma once

// The real program's window on the loopback world: the peers serve the world of the loopback account (friends, the
// robot, 钱多多's application, 马六 on the black list, the groups 回环技术群 and 周末羽毛球, the conversations), the
// client's services and the engine start as the program starts them, and the test opens qrc:/WinWindow.qml, clicks
// the remembered account's "登录" and reaches the main page as a person does. From there every page is opened by
// real mouse and key events. Any QML error or warning, and any line of a page working on an empty key, fails the
// test. Engine state is process-wide: each test runs in a process of its own.

#include "../client_login_fixture.h"
#include "quickitems.h"

#include "app/clientstartup.h"
#include "app/qmlregistration.h"
#include "cache/dao/loginrecorddao.h"
#include "setting/settingservice.h"
#include "widgets/systemsetdlg.h"

#include "bimsdk/enginetimings.h"

#include "loopbackworld.h"
#include "objectstoragepeer.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QMutex>
#include <QPushButton>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace tivora::test {

// The lines of Qt's message output that tell of a QML fault or of a page working on an empty key; every line is
// passed on to the previous handler as well.
class WorldQmlFaultWatch
{
public:
    WorldQmlFaultWatch()
    {
        s_self = this;
        m_previous = qInstallMessageHandler(&WorldQmlFaultWatch::handle);
    }
    ~WorldQmlFaultWatch()
    {
        qInstallMessageHandler(m_previous);
        s_self = nullptr;
    }
    WorldQmlFaultWatch(const WorldQmlFaultWatch &) = delete;
    WorldQmlFaultWatch &operator=(const WorldQmlFaultWatch &) = delete;

    QStringList faults() const
    {
        QMutexLocker lock(&m_mutex);
        return m_faults;
    }

    // Lines matching the pattern are no faults: what a test provokes on purpose (its reason given where it allows
    // them).
    void allow(const QString &pattern)
    {
        QMutexLocker lock(&m_mutex);
        m_allowed << QRegularExpression(pattern);
    }

    static bool isFault(const QString &line)
    {
        static const QRegularExpression qmlLine(QStringLiteral("^(qrc|file):/[^ ]*\\.qml(:\\d+)?(:\\d+)?: "));
        static const QStringList markers = {QStringLiteral("TypeError"),
                                            QStringLiteral("ReferenceError"),
                                            QStringLiteral("is not a function"),
                                            QStringLiteral("Cannot read property"),
                                            QStringLiteral("invalid context"),
                                            QStringLiteral("Binding loop"),
                                            QStringLiteral("Unable to assign"),
                                            QStringLiteral("Cannot assign"),
                                            QStringLiteral("non-existent property"),
                                            QStringLiteral("Error transferring"),
                                            QStringLiteral("getGroupDetail \"\""),
                                            QStringLiteral("getMsgSettingStatus \"\""),
                                            QStringLiteral("setDoNotDisturb \"\""),
                                            QStringLiteral("setTopConversation \"\"")};
        if (qmlLine.match(line).hasMatch())
            return true;
        for (const QString &marker : markers)
            if (line.contains(marker))
                return true;
        return false;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        WorldQmlFaultWatch *self = s_self.load();
        if (!self)
            return;
        if (isFault(message)) {
            QMutexLocker lock(&self->m_mutex);
            const bool allowed = std::any_of(
                self->m_allowed.cbegin(), self->m_allowed.cend(),
                [&message](const QRegularExpression &pattern) { return pattern.match(message).hasMatch(); });
            if (!allowed)
                self->m_faults << message;
        }
        if (self->m_previous)
            self->m_previous(type, context, message);
    }

    static inline std::atomic<WorldQmlFaultWatch *> s_self{nullptr};
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_faults;
    QList<QRegularExpression> m_allowed;
};

class WorldLoginFixture : public ClientLoginFixture
{
protected:
    static constexpr const char *kBucket = "tivora";

    static void SetUpTestSuite()
    {
        ClientQml::initQmlResources();
        ClientQml::registerTypes();
    }

    void SetUp() override
    {
        ClientLoginFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The program's font, set at its start before any window is made (a test process starts with the
        // desktop's).
        m_fontBefore = QApplication::font();
        ClientStartup::setApplicationFont();
        // The settings window is made at the program's start, before anything asks for it.
        SettingService::instance();
        if (remembersAccount())
            rememberAccount();
    }

    // Whether an earlier login left the account's record, so that the login page offers it (else the QR code).
    virtual bool remembersAccount() const { return true; }

    void TearDown() override
    {
        closeWindow();
        QApplication::setFont(m_fontBefore);
        ClientLoginFixture::TearDown();
        const QStringList faults = watch.faults();
        EXPECT_TRUE(faults.isEmpty()) << "QML faults:\n" << faults.join(QLatin1Char('\n')).toStdString();
    }

    void scriptPeers() override
    {
        ASSERT_TRUE(EngineDeployment::instance().start(storage));
        world = std::make_unique<tivora::peers::WorldSkill>(worldToServe(), skill);
        world->apply(web, pipe, storage, kBucket);
        // The account's own photo, which every page of the account shows.
        QImage photo(48, 48, QImage::Format_RGB32);
        photo.fill(QColor(QStringLiteral("#3D7EFF")));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        photo.save(&buffer, "PNG");
        storage.putObject(kBucket, skill.account().userPhoto, png.toStdString(), "image/png");
    }

    // The world the peers serve: the loopback account's, unless a test changes it.
    virtual tivora::peers::LoopbackWorld worldToServe() const { return tivora::peers::loopbackWorld(skill.account()); }

    QString deploymentExtras() const override
    {
        return QStringLiteral("fileServerUrl=%1/%2\nossEndpoint=%1\nossBucket=%2\n")
            .arg(QString::fromStdString(storage.baseUrl()), QString::fromLatin1(kBucket));
    }

    QJsonObject engineExtras() const override
    {
        return QJsonObject{{QStringLiteral("sdk_config_oss_endpoint"), QString::fromStdString(storage.baseUrl())},
                           {QStringLiteral("sdk_config_oss_bucket"), QString::fromLatin1(kBucket)}};
    }

    // The account as its earlier login left it, so that the login page offers it.
    void rememberAccount()
    {
        LoginRecordEntity record;
        record.setUserId(ownId());
        record.setUserName(QString::fromStdString(skill.account().userName));
        record.setUserPhoto(QString::fromStdString(skill.account().userPhoto));
        record.setUserSex(1);
        record.setLastLoginTime(QDateTime::currentDateTime());
        ASSERT_TRUE(LoginRecordDao().saveLoginRecord(record));
    }

    QString ownId() const { return QString::fromStdString(skill.account().userId); }

    // The main window as the program shows it at its start: the login page.
    void openWindow()
    {
        qml = std::make_unique<QQmlApplicationEngine>();
        ClientQml::addImageProviders(qml.get());
        ClientQml::setNetworkAccess(qml.get());
        qml->load(QUrl(QStringLiteral("qrc:/WinWindow.qml")));
        ASSERT_FALSE(qml->rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow *>(qml->rootObjects().first());
        ASSERT_NE(window, nullptr);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    void closeWindow()
    {
        window = nullptr;
        qml.reset();
    }

    // A click on the remembered account's "登录"; the peers' phone confirms; the main page opens with the world's
    // conversations listed.
    void logInByClick()
    {
        ASSERT_TRUE(waitShown("btnLogin", 30000)) << "the login page offers the remembered account";
        QTest::qWait(200);
        click(item("btnLogin"));
        ASSERT_TRUE(waitUntil([&] { return item("mainPage") != nullptr; }, 30000)) << "the main page";
        ASSERT_TRUE(waitUntil([&] { return rowOf(QStringLiteral("1_%1_30002").arg(ownId())) != nullptr; }, 30000))
            << "the conversation list";
        ASSERT_TRUE(waitUntil([&] { return item("initProgressbarPanel") == nullptr; }, 30000))
            << "the loading mask goes";
        QTest::qWait(300);
    }

    void openAndLogIn()
    {
        openWindow();
        if (HasFatalFailure())
            return;
        logInByClick();
    }

    QQuickItem *item(const QString &name) const { return window ? findItem(window->contentItem(), name) : nullptr; }
    QQuickItem *item(const char *name) const { return item(QString::fromLatin1(name)); }

    // The first shown item for which the test holds, along the visual tree.
    QQuickItem *itemWhere(const std::function<bool(QQuickItem *)> &test) const
    {
        return window ? find(window->contentItem(), test) : nullptr;
    }

    // The first shown item with the name in any shown window of the program (dialogs are windows of their own).
    static QQuickItem *inAnyWindow(const QString &name)
    {
        for (QWindow *top : QGuiApplication::topLevelWindows()) {
            auto *quick = qobject_cast<QQuickWindow *>(top);
            if (!quick || !quick->isVisible())
                continue;
            if (QQuickItem *found =
                    find(quick->contentItem(), [&](QQuickItem *candidate) { return candidate->objectName() == name; }))
                return found;
        }
        return nullptr;
    }

    // Waits for the item with the name in any window, then clicks it.
    void clickInAnyWindow(const char *name)
    {
        QQuickItem *target = nullptr;
        ASSERT_TRUE(waitUntil([&] { return shown(target = inAnyWindow(QString::fromLatin1(name))); })) << name;
        QTest::qWait(100);
        click(target);
    }

    // The gear at the navigation's foot, then 查看黑名单 of the settings: the black list's first "移出" button once it
    // shows (null when it does not).
    QQuickItem *blacklistRemoveButton()
    {
        SystemSetDlg *dialog = SettingService::instance()->dialog();
        clickNamed("navSetting");
        if (!waitUntil([&] { return dialog->isVisible(); }))
            return nullptr;
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("viewBlacklistButton")), Qt::LeftButton);
        dialog->close();
        QQuickItem *remove = nullptr;
        if (!waitUntil([&] { return shown(remove = inAnyWindow(QStringLiteral("blacklistRemoveButton"))); }))
            return nullptr;
        QTest::qWait(200);
        return remove;
    }

    // Calls the engine and waits for its completion; the completion's data parsed, or an empty object.
    QJsonObject engineAnswer(const std::function<void(const Brevanto::IM::BIMCommCallback &)> &call)
    {
        struct Answer
        {
            std::atomic<bool> done{false};
            QByteArray data;
        };
        auto answer = std::make_shared<Answer>();
        call(Brevanto::IM::BIMCommCallback(
            [answer](int, const char *, const char *data, const void *) {
                answer->data = QByteArray(data ? data : "");
                answer->done = true;
            },
            nullptr));
        EXPECT_TRUE(waitUntil([&] { return answer->done.load(); })) << "the engine's completion";
        return QJsonDocument::fromJson(answer->data).object();
    }

    // The next request on the path is done by the world, whose answer then comes only after the engine stopped
    // waiting for it (its web time-out made short): an answer lost on its way back.
    void loseNextAnswer(const std::string &path)
    {
        Brevanto::IM::engineTimings().webApiTimeout = std::chrono::milliseconds(1500);
        tivora::peers::WebFault late;
        late.kind = tivora::peers::WebFault::Kind::Late;
        late.delay = std::chrono::milliseconds(5000);
        late.times = 1;
        web.setFault(path, late);
    }

    // The requests the web API peer received on the path, bodies parsed.
    std::vector<QJsonObject> requestsOn(const std::string &path) const
    {
        std::vector<QJsonObject> bodies;
        for (const auto &request : web.requests())
            if (request.path == path)
                bodies.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object());
        return bodies;
    }

    // The shown entry of an open menu with the text.
    QQuickItem *menuEntry(const QString &text) const
    {
        return itemWhere([&](QQuickItem *candidate) {
            return candidate->inherits("QQuickMenuItem") && candidate->property("text").toString() == text;
        });
    }

    // Opens the conversation list's "+" menu and picks the entry.
    void pickFromAddMenu(const QString &entry)
    {
        QQuickItem *add = itemWhere([](QQuickItem *candidate) {
            return candidate->objectName() == QLatin1String("searchAdd") &&
                   candidate->parentItem()->parentItem()->objectName() == QLatin1String("conversationListPage");
        });
        ASSERT_NE(add, nullptr);
        click(add);
        QQuickItem *found = nullptr;
        ASSERT_TRUE(waitUntil([&] { return shown(found = menuEntry(entry)); })) << entry.toStdString();
        ASSERT_TRUE(waitPopupOpened(found)) << "the menu opens";
        click(found);
    }

    // The row of the conversation list with the key.
    QQuickItem *rowOf(const QString &conversationKey) const
    {
        return itemWhere([&](QQuickItem *candidate) {
            return candidate->objectName() == QLatin1String("conversationItem") &&
                   candidate->property("conversationKey").toString() == conversationKey;
        });
    }

    static bool shown(QQuickItem *item)
    {
        for (QQuickItem *at = item; at; at = at->parentItem())
            if (!at->isVisible() || at->opacity() <= 0)
                return false;
        return item != nullptr;
    }

    bool waitShown(const char *name, int timeoutMs = 15000)
    {
        return waitUntil([&] { return shown(item(name)); }, timeoutMs);
    }

    // A real press and release of a mouse button in the middle of the item (or at a point of it).
    void click(QQuickItem *target, Qt::MouseButton button = Qt::LeftButton, QPointF at = QPointF(-1, -1))
    {
        ASSERT_NE(target, nullptr);
        QQuickWindow *where = target->window();
        ASSERT_NE(where, nullptr);
        if (at.x() < 0)
            at = QPointF(target->width() / 2, target->height() / 2);
        const QPoint point = target->mapToScene(at).toPoint();
        QTest::mouseMove(where, point);
        QTest::qWait(30);
        QTest::mouseClick(where, button, Qt::NoModifier, point);
    }

    void clickNamed(const char *name)
    {
        ASSERT_TRUE(waitShown(name)) << name;
        click(item(name));
    }

    // Types the text into the window that has the focus, one key event per character.
    void type(const QString &text, QQuickWindow *into = nullptr)
    {
        QQuickWindow *target = into ? into : window;
        for (const QChar character : text) {
            const Qt::Key key = character.isLetterOrNumber() && character.unicode() < 128
                                    ? Qt::Key(character.toUpper().unicode())
                                    : Qt::Key_unknown;
            QTest::sendKeyEvent(QTest::Click, target, key, QString(character), Qt::NoModifier);
        }
    }

    void press(Qt::Key key, QQuickWindow *into = nullptr) { QTest::keyClick(into ? into : window, key); }

    // Opens the conversation of the key by a click on its row.
    void openConversation(const QString &conversationKey)
    {
        QQuickItem *row = nullptr;
        ASSERT_TRUE(waitUntil([&] { return shown(row = rowOf(conversationKey)); })) << conversationKey.toStdString();
        click(row);
        ASSERT_TRUE(waitUntil([&] {
            QQuickItem *panel = item("chatOutputPanel");
            return shown(panel) && panel->property("itemKey").toString() == conversationKey;
        })) << "the chat of "
            << conversationKey.toStdString();
        QTest::qWait(200);
    }

    bool screenshot(const char *file, QQuickWindow *of = nullptr)
    {
        return saveScreenshot(of ? of : window, QString::fromLatin1(file), 500);
    }

    WorldQmlFaultWatch watch;
    tivora::peers::ObjectStoragePeer storage;
    std::unique_ptr<tivora::peers::WorldSkill> world;
    std::unique_ptr<QQmlApplicationEngine> qml;
    QQuickWindow *window = nullptr;

private:
    QFont m_fontBefore;

    static QQuickItem *find(QQuickItem *root, const std::function<bool(QQuickItem *)> &test)
    {
        if (!root || !root->isVisible())
            return nullptr;
        if (test(root))
            return root;
        for (QQuickItem *child : root->childItems())
            if (QQuickItem *found = find(child, test))
                return found;
        return nullptr;
    }
};

} // namespace tivora::test
