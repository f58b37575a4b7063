/*
 * Runs the updater's real QML page against a package folder and an empty install folder in a
 * sandbox, from loading to the closing question. The arguments are set before the page loads
 * because the page starts the update without a click. Progress is followed through the visibility
 * of the finish button, and the copied client file shows that the update really took place.
 */
#include "setup_test_env.h"

#include "updateappmodel.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using tivora::test::readAll;
using tivora::test::SetupSandbox;
using tivora::test::standInClientName;
using tivora::test::waitUntil;
using tivora::test::writeFile;

namespace {

TEST(UpdatePage, LoadsWithoutWarningsRunsTheUpdateByItselfAndOffersTheNewClient)
{
    SetupSandbox sandbox;
    QStringList warnings;
    // The "x" is a placeholder file name that absolutePath() cuts off again, leaving the folder
    // unzip/3.1.0.
    const QString package = QFileInfo(sandbox.path(QStringLiteral("unzip/3.1.0/x"))).absolutePath();
    const QString install = QFileInfo(sandbox.path(QStringLiteral("opt/tivora/x"))).absolutePath();
    writeFile(package + (QStringLiteral("/") + standInClientName()), "new client");
    registerUpdaterTypes();
    UpdateAppModel::initArguments(QStringLiteral("3.1.0"), standInClientName(), QStringLiteral("tivoraUpdate"), package,
                                  install);

    {
        // Destroyed at the end of the inner block, before the warnings are checked, so that those
        // from teardown are included.
        QQmlApplicationEngine engine;
        QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError> &errors) {
            for (const QQmlError &error : errors)
                warnings << error.toString();
        });
        engine.load(QUrl(QStringLiteral("qrc:/mainUpdate.qml")));
        ASSERT_EQ(engine.rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_EQ(window->title(), QStringLiteral("Tivora升级程序"));
        EXPECT_TRUE(window->findChild<QQuickItem *>(QStringLiteral("winWindowMenu"))->isVisible());

        auto *finishButton = window->findChild<QQuickItem *>(QStringLiteral("btnOK"));
        auto *progressBar = window->findChild<QQuickItem *>(QStringLiteral("progressBar"));
        ASSERT_TRUE(finishButton && progressBar);
        EXPECT_FALSE(finishButton->isVisible());
        // Nothing has been clicked up to here. The limit of 60 seconds leaves room for a slow
        // update, and a timeout ends the test before the installed file is read.
        ASSERT_TRUE(waitUntil([&] { return finishButton->isVisible(); }, 60000));
        EXPECT_FALSE(progressBar->isVisible());
        EXPECT_EQ(window->findChild<QObject *>(QStringLiteral("lblVersionName"))->property("text").toString(),
                  QStringLiteral("V3.1.0"));
        EXPECT_EQ(readAll(install + (QStringLiteral("/") + standInClientName())), "new client");

        // At the end the close image asks whether to close the updater; "取消" keeps it open.
        auto *dialog = window->findChild<QQuickWindow *>(QStringLiteral("messageDialog"));
        ASSERT_NE(dialog, nullptr);
        QMetaObject::invokeMethod(window, "askToClose");
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->property("titleText").toString(), QStringLiteral("升级完成!"));
        // The labels are turned round: the OK button keeps the updater open and the cancel button
        // closes it.
        EXPECT_EQ(dialog->property("buttonOkText").toString(), QStringLiteral("取消"));
        EXPECT_EQ(dialog->property("buttonCancelText").toString(), QStringLiteral("关闭程序"));
        // Therefore accept() just hides the dialog, and the finish button must still be there.
        QMetaObject::invokeMethod(dialog, "accept");
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_TRUE(finishButton->isVisible());
    }
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

} // namespace
