#pragma once

// The contacts tab as the main page places it, for the window tests of its pages: the list on the left, the
// container on the right; and the making of a test window from a unit or a text.

#include "app/qmlregistration.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace tivora::test {

inline const char kContactsHost[] = R"(
import QtQuick 2.12
import QtQuick.Window 2.12
Window {
    width: 860
    height: 694
    color: "#FFFFFF"
    Loader { x: 0; width: 280; height: parent.height; source: "qrc:/pages/ContactsListPage.qml" }
    Loader { x: 281; width: 579; height: parent.height; source: "qrc:/pages/container/ContactTabView.qml" }
}
)";

// A window made in engine (given the client's image providers) from the unit at url or, with data, from that
// text under the name url; shown and exposed. Null, with the failure reported, when it cannot be made.
inline QQuickWindow *showWindow(QQmlEngine &engine, std::unique_ptr<QObject> &object, const QString &url,
                                const char *data = nullptr)
{
    ClientQml::addImageProviders(&engine);
    QQmlComponent component(&engine);
    if (data)
        component.setData(data, QUrl(url));
    else
        component.loadUrl(QUrl(url));
    object.reset(component.create());
    EXPECT_TRUE(object) << component.errorString().toStdString();
    auto *window = qobject_cast<QQuickWindow *>(object.get());
    if (!window)
        return nullptr;
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    return window;
}

} // namespace tivora::test
