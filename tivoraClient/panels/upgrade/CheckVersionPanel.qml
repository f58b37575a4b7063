import QtQuick 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "../../controls"

// Shown while the version check runs; the check starts when the panel is made.
CustomStackViewItem {
    id: checkVersionPanel
    objectName: "checkVersionPanel"

    Component.onCompleted: {
        console.log("Component.onCompleted CheckVersionPanel")
        ClientUpgrade.checkAppVersion()
    }

    Column {
        anchors.centerIn: parent
        spacing: 16 * Theme.dp

        CustomizingBusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 40 * Theme.dp
            height: 40 * Theme.dp
            running: true
            bColor: "white"
            bHighlightColor: "#7B756B"
            bBgColor: "#53535E"
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter

            Text {
                text: "检测新版本"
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
    }

    Timer {
        interval: 500
        repeat: true
        running: true
        onTriggered: txtDots.text = txtDots.text.length >= 3 ? "." : txtDots.text + "."
    }
}
