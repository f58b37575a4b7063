import QtQuick 2.12
import TivoraUIEvents 1.0

// A location: a map picture of the client's own with the place's description under it.
MessageFrame {
    id: body
    objectName: "locationBody"

    bubbled: false
    readonly property var messageBody: bodyContent()

    Rectangle {
        width: 220 * Theme.dp
        height: map.height + description.height + 16 * Theme.dp
        color: "#FFFFFF"
        radius: 4 * Theme.dp
        Image {
            id: map
            width: 220 * Theme.dp
            height: 110 * Theme.dp
            source: "qrc:/images/location_map.svg"
        }
        Text {
            id: description
            objectName: "locationDescription"
            textFormat: Text.PlainText
            anchors.top: map.bottom
            anchors.topMargin: 8 * Theme.dp
            x: 8 * Theme.dp
            width: parent.width - 16 * Theme.dp
            wrapMode: Text.Wrap
            text: String(body.messageBody.description || body.msgContent)
            font.pixelSize: 13 * Theme.dp
        }
    }
}
