import QtQuick 2.12
import TivoraUIEvents 1.0

// The error picture of a media body with its "重新加载" button.
Item {
    id: mark
    objectName: "reloadMark"

    property string errorPicture: "qrc:/images/icon_error.svg"
    signal reload()

    width: 120 * Theme.dp
    height: 90 * Theme.dp

    Rectangle {
        anchors.fill: parent
        color: "#F5F6F8"
        radius: 4 * Theme.dp
    }
    Image {
        anchors.horizontalCenter: parent.horizontalCenter
        y: 10 * Theme.dp
        width: 40 * Theme.dp
        height: 40 * Theme.dp
        source: mark.errorPicture
    }
    Row {
        id: reloadButton
        objectName: "reloadButton"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8 * Theme.dp
        spacing: 4 * Theme.dp
        Image {
            width: 16 * Theme.dp
            height: 16 * Theme.dp
            source: "qrc:/images/icon_reload.svg"
        }
        Text {
            textFormat: Text.PlainText
            text: "重新加载"
            color: "#3D7EFF"
            font.pixelSize: 12 * Theme.dp
        }
    }
    MouseArea {
        anchors.fill: reloadButton
        cursorShape: Qt.PointingHandCursor
        onClicked: mark.reload()
    }
}
