#pragma once

// The program as scripts/run starts it on the loopback world, in the test's process: the peers serve the world
// (the account, its friends, groups and conversations, the answering friend), the client starts through
// ClientStartup::start with a deployment file for their ports, the peers' phone scans and confirms the QR code,
// and the main window shows the conversation list. Tests drive that window with real mouse and key events.
// Every QML warning or error printed during a test fails it. Engine state is process-wide: each test runs in a
// process of its own.

#include "accountserivce/logintimings.h"
#include "app/clientstartup.h"
#include "quickitems.h"

#include "bimsdk/bimcallback.h"
#include "bimsdk/bimmanager.h"

#include "loginskill.h"
#include "loopbackworld.h"
#include "objectstoragepeer.h"
#include "pipelinepeer.h"
#include "qt_test_env.h"
#include "webapipeer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMutex>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

namespace tivora::test {

class WorldWindowFixture : public ::testing::Test
{
protected:
    static constexpr int kLoginWaitMs = 60000;

    void SetUp() override
    {
        startOnTheWorld();
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_TRUE(waitUntil([&] { return conversationRows().size() == 7 && !shown(QStringLiteral("mainMask")); },
                              kLoginWaitMs))
            << "no main page with the world's seven conversations after the QR login";
        activateMainWindowAlone();
    }

    // The peers serving the world, the deployment file naming them (with the lines given besides, for peers of a
    // test's own, which prepare makes ready), and the program started on it.
    void startOnTheWorld(const QString &moreConfig = QString(), const std::function<void()> &prepare = {})
    {
        {
            QMutexLocker locker(&problemsMutex());
            problems().clear();
        }
        m_previousHandler = qInstallMessageHandler(&recordMessage);

        const QString runtime = sandbox.home + QStringLiteral("/run");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
        // The panels poll the QR code's state often, so that the phone's confirmation is seen at once.
        LoginTimings::instance()->qrPollIntervalMs = 100;

        ASSERT_TRUE(web.start() && pipe.start() && storage.start());
        world = tivora::peers::serveLoopbackWorld(login, web, pipe, storage, "tivora", worldToServe());

        // The deployment file scripts/run writes for the peers.
        const QString config = sandbox.home + QStringLiteral("/server.ini");
        const QString storageUrl = QStringLiteral("http://127.0.0.1:%1").arg(storage.port());
        ASSERT_TRUE(writeFile(config, QStringLiteral("[Server]\napiHost=127.0.0.1:%1\nfileServerUrl=%2/tivora\n"
                                                     "appSecret=loopback-secret\nossEndpoint=%2\nossBucket=tivora\n"
                                                     "ossKeyId=loopback\nossKeySecret=loopback-secret\n%3")
                                          .arg(web.port())
                                          .arg(storageUrl, moreConfig)
                                          .toUtf8()));
        qputenv("TIVORA_SERVER_CONFIG", config.toUtf8());
        if (prepare)
            prepare();
        beforeStart();
        if (HasFatalFailure() || IsSkipped())
            return;

        qml = ClientStartup::start(*qobject_cast<QApplication *>(QCoreApplication::instance()));
        ASSERT_TRUE(qml) << "the main window did not load";
        window = qobject_cast<QQuickWindow *>(qml->rootObjects().first());
        ASSERT_TRUE(window);
        passLoginPage();
    }

    void TearDown() override
    {
        // As the program ends: its windows go, the engine logs out, the peers stop.
        for (QWindow *other : QGuiApplication::topLevelWindows())
            if (other != window && other->isVisible())
                other->close();
        qml.reset();
        Brevanto::IM::BIMManager engine;
        engine.logout(Brevanto::IM::BIMCommCallback());
        if (pipe.openConnectionCount() > 0)
            pipe.waitForDisconnect(static_cast<int>(pipe.connectionCount()), std::chrono::seconds(2));
        world.reset();
        pipe.stop();
        web.stop();
        storage.stop();
        engine.uninit();
        qInstallMessageHandler(m_previousHandler);
        QMutexLocker locker(&problemsMutex());
        EXPECT_TRUE(problems().isEmpty()) << "QML warnings or errors:\n"
                                          << problems().join(QLatin1Char('\n')).toStdString();
    }

    // The world the peers serve: the loopback world, or one a test changed.
    virtual tivora::peers::LoopbackWorld worldToServe() const { return tivora::peers::loopbackWorld(login.account()); }

    // Runs once the peers serve the world and the deployment file is written, before the program starts: a test
    // prepares the program's home here.
    virtual void beforeStart() {}
    // Runs once the window shows its login page. A first start's page shows the QR code, which the peers' phone
    // scans and confirms; a home that remembers the account offers its "登录", which a test clicks here.
    virtual void passLoginPage() {}

    // The program's data folder in the current home becomes the folder (one on a small file system): called before
    // the start.
    static void putDataFolderOn(const QString &folder)
    {
        const QString parent =
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/tivora");
        ASSERT_TRUE(QDir().mkpath(parent));
        const QString data = parent + QStringLiteral("/v3");
        if (QFileInfo(data).symLinkTarget() != folder) {
            ASSERT_TRUE(QFile::link(folder, data)) << data.toStdString();
        }
    }

    // Puts away the other windows (the version check's answer comes up as a window of its own) and activates the
    // main one, so that key presses reach it.
    void activateMainWindowAlone()
    {
        QTest::qWait(300);
        for (QWindow *other : QGuiApplication::topLevelWindows())
            if (other != window && other->isVisible())
                other->close();
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    QQuickItem *item(const QString &name) const { return findItem(window->contentItem(), name); }

    // The first item with the name that is shown (pages of other modules hold items of the same names).
    QQuickItem *shownItem(const QString &name) const
    {
        QList<QQuickItem *> found;
        findAll(window->contentItem(), name, found);
        return found.isEmpty() ? nullptr : found.first();
    }

    bool shown(const QString &name) const { return shownItem(name) != nullptr; }

    QList<QQuickItem *> all(const QString &name) const
    {
        QList<QQuickItem *> found;
        findAll(window->contentItem(), name, found);
        return found;
    }

    QList<QQuickItem *> conversationRows() const { return all(QStringLiteral("conversationItem")); }

    // The conversation row showing the name; null when there is none.
    QQuickItem *conversationRow(const QString &name) const
    {
        for (QQuickItem *row : conversationRows())
            if (row->property("userOrGroupName").toString() == name)
                return row;
        return nullptr;
    }

    // The middle of an item in the window's coordinates.
    static QPoint centreOf(QQuickItem *target)
    {
        return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    }

    void click(QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseMove(window, at);
        QTest::qWait(30);
        QTest::mouseClick(window, button, Qt::NoModifier, at);
    }

    // Waits until the named item is shown, then clicks its middle; false when it never shows.
    bool clickShown(const QString &name, int timeoutMs = 5000)
    {
        if (!waitUntil([&] { return shown(name); }, timeoutMs))
            return false;
        QTest::qWait(50);
        click(centreOf(shownItem(name)));
        return true;
    }

    // A click into the open chat's input; false when there is none.
    bool focusInput()
    {
        if (!clickShown(QStringLiteral("txtMsg")))
            return false;
        QTest::qWait(50);
        return true;
    }

    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(window, key, modifiers); }

    // Opens the conversation by a click on its row and waits for its chat panel; false when it does not open.
    // The list reorders its rows as messages arrive: the row is looked for again until it stands still, and the
    // chat must be that conversation's, whichever row item shows it by then.
    bool openConversation(const QString &name)
    {
        QQuickItem *row = nullptr;
        QPoint at;
        const bool resting = waitUntil([&] {
            QQuickItem *now = conversationRow(name);
            const QPoint centre = now ? centreOf(now) : QPoint();
            const bool still = now && now == row && centre == at;
            row = now;
            at = centre;
            QTest::qWait(100);
            return still;
        });
        if (!resting)
            return false;
        const QString key = row->property("conversationKey").toString();
        click(at);
        return waitUntil([&] {
            QQuickItem *panel = item(QStringLiteral("chatOutputPanel"));
            return panel && panel->property("itemKey").toString() == key;
        });
    }

    // Keeps what the window shows as a PNG in the artifact folder.
    bool screenshot(const QString &fileName, int settleMs = 500) { return saveScreenshot(window, fileName, settleMs); }

    // Qt's messages of QML units (a location in a "qrc:" file, or a message naming one) that are warnings or worse.
    static void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        static const QRegularExpression qmlLocation(QStringLiteral("(qrc|file):/\\S*\\.(qml|js):\\d+"));
        const bool fromQml =
            (context.file && QByteArray(context.file).startsWith("qrc:")) || qmlLocation.match(message).hasMatch();
        if (type != QtDebugMsg && type != QtInfoMsg && fromQml) {
            QMutexLocker locker(&problemsMutex());
            problems().append(message);
        }
        fprintf(stderr, "%s\n", qUtf8Printable(message));
    }

    static QMutex &problemsMutex()
    {
        static QMutex mutex;
        return mutex;
    }

    static QStringList &problems()
    {
        static QStringList list;
        return list;
    }

    HomeSandbox sandbox;
    tivora::peers::WebApiPeer web;
    tivora::peers::PipelinePeer pipe;
    tivora::peers::ObjectStoragePeer storage;
    tivora::peers::LoginSkill login;
    std::unique_ptr<tivora::peers::WorldSkill> world;
    std::unique_ptr<QQmlApplicationEngine> qml;
    QQuickWindow *window = nullptr;

private:
    QtMessageHandler m_previousHandler = nullptr;
};

} // namespace tivora::test
