#pragma once

// The desk's real window on the logged-in engine (EngineQmlFixture): WinWindow.qml switched to the main page with
// its loading mask gone, as after an agent's login.

#include "engineqmlfixture.h"

#include <QQmlComponent>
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
};

} // namespace desktest
