#pragma once

// The desk's real window on the logged-in engine (EngineQmlFixture): WinWindow.qml switched to the main page with
// its loading mask gone, as after an agent's login.

#include "engineqmlfixture.h"
#include "program_paths.h"
#include "quickitems.h"

#include <QDir>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

namespace desktest {

class DeskWindowFixture : public tivora::test::EngineQmlFixture
{
protected:
    void openDeskMainPage()
    {
        QQmlComponent component(engine.get(), QUrl(QStringLiteral("qrc:/WinWindow.qml")));
        window.reset(qobject_cast<QQuickWindow *>(component.create()));
        ASSERT_TRUE(window) << component.errorString().toStdString();
        window->show();
        runQml("MainWindowEvents.loginWinToMainWin()");
        runQml("AppBackstageEvents.slot_initProgressBarValue(100, \"\")");
    }

    // The first shown item of the name, or null.
    QQuickItem *shown(const char *name) const
    {
        QList<QQuickItem *> found;
        tivora::test::findAll(window->contentItem(), QString::fromLatin1(name), found);
        return found.isEmpty() ? nullptr : found.first();
    }

    // Keeps what the window shows as a PNG in the artifact folder.
    void save(const char *file)
    {
        QDir().mkpath(QString::fromStdString(tivora::test::besideProgram(TIVORA_ARTIFACTS_DIR)));
        EXPECT_TRUE(window->grabWindow().save(
            QString::fromStdString(tivora::test::besideProgram(TIVORA_ARTIFACTS_DIR "/")) + QLatin1String(file)));
    }
};

} // namespace desktest
