/*
 * Loads the uninstaller's real QML page, clicks its button while another lock holder blocks the
 * uninstall, and checks that the page swaps the button for an error text. The lock is taken before
 * the click and kept until the end of the test, so the attempt cannot succeed. QML warnings are
 * gathered all the while and must be none.
 */
#include "setup_test_env.h"

#include "platform/instancelock/instancelock.h"
#include "setupnames.h"
#include "uninstallservice.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using tivora::test::SetupSandbox;
using tivora::test::waitUntil;

namespace {

// Another uninstaller holds the lock: the page shows why instead of a progress that never moves.
TEST(UninstallPage, LoadsWithoutWarningsAndShowsAFailedAttempt)
{
    SetupSandbox sandbox;
    QStringList warnings;
    tivora::platform::InstanceLock other;
    ASSERT_EQ(other.acquire(tivora::setup::kUninstallerProgram), tivora::platform::InstanceLock::Result::Acquired);
    // Has to run before the engine loads the page, which can then resolve the C++ types it uses.
    registerUninstallerTypes();

    {
        // The inner block destroys the engine before the warnings are checked, so those raised
        // during teardown count too; the list is declared outside because the handler refers to
        // it.
        QQmlApplicationEngine engine;
        QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError> &errors) {
            for (const QQmlError &error : errors)
                warnings << error.toString();
        });
        engine.load(QUrl(QStringLiteral("qrc:/mainUninstall.qml")));
        ASSERT_EQ(engine.rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_EQ(window->title(), QStringLiteral("Tivora卸载程序"));
        auto *button = window->findChild<QQuickItem *>(QStringLiteral("btnOK"));
        auto *buttonArea = window->findChild<QQuickItem *>(QStringLiteral("btnArea"));
        auto *progressBar = window->findChild<QQuickItem *>(QStringLiteral("progressBar"));
        auto *error = window->findChild<QQuickItem *>(QStringLiteral("lblError"));
        ASSERT_TRUE(button && buttonArea && progressBar && error);
        EXPECT_TRUE(button->isVisible());
        EXPECT_FALSE(progressBar->isVisible());
        EXPECT_FALSE(error->isVisible());

        // The click needs window coordinates, so the centre of the area is mapped from the item's
        // own ones.
        const QPointF centre = buttonArea->mapToScene(QPointF(buttonArea->width() / 2, buttonArea->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());

        ASSERT_TRUE(waitUntil([&] { return error->isVisible(); }));
        EXPECT_FALSE(button->isVisible());
        EXPECT_FALSE(progressBar->isVisible());
        EXPECT_FALSE(error->property("text").toString().isEmpty());
    }
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

} // namespace
