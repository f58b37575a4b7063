import QtQuick 2.12
import TivoraService 1.0

// The container of the chat pages. Until a conversation is open it shows the loading panel while the user's
// data is loaded, then the welcome panel. The chat pages join this unit with the conversation pages.
Item {
    id: conversationContainer
    objectName: "conversationTabView"

    property bool initLoaded: AppBackstageEvents.getIsInitLoaded()

    Loader {
        anchors.fill: parent
        source: conversationContainer.initLoaded ? "qrc:/panels/WelcomePanel.qml" : "qrc:/panels/InitProgressbarPanel.qml"
    }

    Connections {
        target: AppBackstageEvents
        function onDataInitOver() {
            conversationContainer.initLoaded = true
        }
    }
}
