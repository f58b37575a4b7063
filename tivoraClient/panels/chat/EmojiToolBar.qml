import QtQuick 2.12
import TivoraUIEvents 1.0

// The grid of the 100 built-in emoji; a click hands back the emoji's code.
Item {
    id: emojiToolBar

    signal emojiInput(string emojiName)

    GridView {
        id: emojiGrid
        objectName: "emojiGrid"
        anchors.fill: parent
        anchors.rightMargin: 10 * Theme.dp
        clip: true
        cellWidth: 38 * Theme.dp
        cellHeight: 38 * Theme.dp
        boundsBehavior: Flickable.StopAtBounds
        model: EmojiListModel {}
        delegate: EmojiButton {
            objectName: "emojiButton" + index
            width: emojiGrid.cellWidth - 2 * Theme.dp
            height: emojiGrid.cellHeight - 2 * Theme.dp
            emojiName: model.name
            emojiPortrait: model.portrait
            onClicked: emojiToolBar.emojiInput("[" + model.name + "]")
        }
    }

    EmojiScrollHandle {
        anchors.right: parent.right
        flickable: emojiGrid
    }
}
