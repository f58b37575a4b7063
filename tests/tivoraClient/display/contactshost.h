#pragma once

// The contacts tab as the main page places it, for the window tests of its pages: the list on the left, the
// container on the right.

namespace tivora::test {

inline const char kContactsHost[] = R"(
import QtQuick 2.12
import QtQuick.Window 2.12
Window {
    width: 860
    height: 600
    color: "#FFFFFF"
    Loader { x: 0; width: 280; height: parent.height; source: "qrc:/pages/ContactsListPage.qml" }
    Loader { x: 281; width: 579; height: parent.height; source: "qrc:/pages/container/ContactTabView.qml" }
}
)";

} // namespace tivora::test
