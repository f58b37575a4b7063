import QtQuick 2.12
import TivoraUIEvents 1.0

// Shown in the conversation area while no conversation is open.
Item {
    id: welcomePanel
    objectName: "welcomePanel"

    Component.onDestruction: console.log("WelcomePanel onDestruction")

    Column {
        anchors.centerIn: parent
        spacing: 12 * Theme.dp

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 160 * Theme.dp
            height: 160 * Theme.dp
            source: "qrc:/images/ico_welcome.svg"
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "欢迎使用TivoraPC端"
            color: "#999999"
            font.pixelSize: 14 * Theme.dp
        }
    }
}
