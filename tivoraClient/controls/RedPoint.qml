import QtQuick 2.12
import TivoraUIEvents 1.0

// The round red badge of unread counts.
Rectangle {
    id: redPoint

    property alias text: txtContent.text
    property alias txtContent: txtContent

    height: 16 * Theme.dp
    width: Math.max(height, txtContent.implicitWidth + 8 * Theme.dp)
    radius: height / 2
    color: "#FF3E3D"
    border.color: "#FFFFFF"
    border.width: 1

    Text {
        id: txtContent
        objectName: "redPointText"
        textFormat: Text.PlainText
        anchors.centerIn: parent
        color: "#FFFFFF"
        font.pixelSize: 10 * Theme.dp
    }
}
