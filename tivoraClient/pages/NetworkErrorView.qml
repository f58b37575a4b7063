import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "../controls"

// The red network-error banner: what is happening, a link that asks to reconnect, and a close mark. Pages
// that show it bind its visibility to AppBackstageEvents.isOnline and isClose.
Rectangle {
    id: networkView
    objectName: "networkErrorView"

    readonly property bool reconnecting: AppBackstageEvents.reConnection

    color: "#FFFF2F2F"
    height: 32 * Theme.dp

    Rectangle {
        id: badge
        anchors.left: parent.left
        anchors.leftMargin: 12 * Theme.dp
        anchors.verticalCenter: parent.verticalCenter
        width: 16 * Theme.dp
        height: width
        radius: width / 2
        color: "#FFFFFF"

        Text {
            anchors.centerIn: parent
            text: "!"
            color: "#FFFF2F2F"
            font.bold: true
            font.pixelSize: 12 * Theme.dp
        }
    }

    Text {
        id: txtNetworkState
        objectName: "networkErrorText"
        anchors.left: badge.right
        anchors.leftMargin: 8 * Theme.dp
        anchors.verticalCenter: parent.verticalCenter
        textFormat: Text.PlainText
        text: networkView.reconnecting ? "正在重新连接..." : "网络连接异常"
        color: "#FFFFFF"
        font.pixelSize: 12 * Theme.dp
    }

    Text {
        id: txtReconnect
        objectName: "networkReconnectLink"
        anchors.left: txtNetworkState.right
        anchors.leftMargin: 8 * Theme.dp
        anchors.verticalCenter: parent.verticalCenter
        visible: !networkView.reconnecting
        text: "重新连接"
        font.underline: true
        color: "#FFFFFF"
        font.pixelSize: 12 * Theme.dp

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: AppBackstageEvents.updateConnetionStatus(true)
        }
    }

    CustomizingBusyIndicator {
        anchors.left: txtNetworkState.right
        anchors.leftMargin: 8 * Theme.dp
        anchors.verticalCenter: parent.verticalCenter
        width: 16 * Theme.dp
        height: 16 * Theme.dp
        running: networkView.reconnecting
        visible: networkView.reconnecting
        bLines: 8
        bLength: 3 * Theme.dp
        bWidth: 2 * Theme.dp
        bRadius: 4 * Theme.dp
        bOpacity: 1
        bColor: "#FFA0A0"
        bHighlightColor: "#FFFFFF"
        bBgColor: "transparent"
    }

    Text {
        id: txtClose
        objectName: "networkErrorClose"
        anchors.right: parent.right
        anchors.rightMargin: 12 * Theme.dp
        anchors.verticalCenter: parent.verticalCenter
        text: "×"
        color: "#FFFFFF"
        font.pixelSize: 16 * Theme.dp

        MouseArea {
            anchors.fill: parent
            anchors.margins: -6 * Theme.dp
            cursorShape: Qt.PointingHandCursor
            onClicked: AppBackstageEvents.setIsClose(true)
        }
    }
}
