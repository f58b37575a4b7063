import QtQuick 2.12
import TivoraUIEvents 1.0

// One built-in GIF: its still picture, and the animation from the program's emoji folder while hovered.
Rectangle {
    id: gifButton

    property string emojiName: ""
    property string emojiPortrait: ""
    property string emojiGifSource: ""

    signal hovered()
    signal clicked()

    color: mouseArea.containsMouse ? "#D2DBE7" : "transparent"
    radius: 4 * Theme.dp

    Image {
        anchors.fill: parent
        anchors.margins: 4 * Theme.dp
        visible: !animation.visible
        fillMode: Image.PreserveAspectFit
        source: "image://syncEmojiImage/[" + gifButton.emojiPortrait + "]"
    }

    AnimatedImage {
        id: animation
        objectName: "gifAnimation"
        anchors.fill: parent
        anchors.margins: 4 * Theme.dp
        fillMode: Image.PreserveAspectFit
        visible: mouseArea.containsMouse && gifButton.emojiGifSource !== ""
        source: visible ? gifButton.emojiGifSource : ""
        playing: visible
    }

    MouseArea {
        id: mouseArea
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onEntered: gifButton.hovered()
        onClicked: gifButton.clicked()
    }
}
