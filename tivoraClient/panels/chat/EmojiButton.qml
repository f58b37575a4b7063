import QtQuick 2.12
import TivoraUIEvents 1.0

// One built-in emoji of the grid, drawn by the emoji image provider from its code.
Rectangle {
    id: emojiButton

    property string emojiName: ""
    property string emojiPortrait: ""

    signal hovered()
    signal clicked()

    color: mouseArea.containsMouse ? "#D2DBE7" : "transparent"
    radius: 4 * Theme.dp

    Image {
        anchors.centerIn: parent
        width: 28 * Theme.dp
        height: width
        sourceSize: Qt.size(width, height)
        source: "image://syncEmojiImage/[" + emojiButton.emojiName + "]"
    }

    MouseArea {
        id: mouseArea
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onEntered: emojiButton.hovered()
        onClicked: emojiButton.clicked()
    }
}
