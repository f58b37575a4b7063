import QtQuick 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0

// Shown while the user's data is loaded after a login: a banner, "用户资料获取中" with cycling dots and the
// progress of the loading.
Rectangle {
    id: root
    objectName: "initProgressbarPanel"

    property int progressValue: 0

    color: "#FFFFFF"

    Component.onDestruction: console.log("InitProgressbarPanel onDestruction")

    Column {
        anchors.centerIn: parent
        spacing: 16 * Theme.dp

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 200 * Theme.dp
            height: 120 * Theme.dp
            source: "qrc:/images/ico_init_banner.svg"
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter

            Text {
                text: "用户资料获取中"
                color: "#070707"
                font.pixelSize: 14 * Theme.dp
            }

            Text {
                id: txtDots
                textFormat: Text.PlainText
                width: 20 * Theme.dp
                text: "."
                color: "#070707"
                font.pixelSize: 14 * Theme.dp
            }
        }

        Rectangle {
            id: progressBar
            objectName: "initProgressBar"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 240 * Theme.dp
            height: 6 * Theme.dp
            radius: height / 2
            color: "#e6e6e6"

            Rectangle {
                width: parent.width * Math.max(0, Math.min(100, root.progressValue)) / 100
                height: parent.height
                radius: parent.radius
                color: Theme.bgColor
            }
        }
    }

    Timer {
        interval: 500
        repeat: true
        running: root.visible
        onTriggered: txtDots.text = txtDots.text.length >= 3 ? "." : txtDots.text + "."
    }

    Connections {
        target: AppBackstageEvents
        function onDataInitProgressBarValue(value, text) {
            console.log("======onDataInitProgressBarValue=======", value, text)
            root.progressValue = value
        }
    }
}
