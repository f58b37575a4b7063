import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraService 1.0
import TivoraUIEvents 1.0

// The grid of the 16 built-in GIFs with their captions; a click hands back the GIF file's local path.
Item {
    id: gifToolBar

    // The program's emoji folder as a file URL, for the animations.
    property string emojiPath: FileUrls.toUrl(emojiFolder) + "/"
    // The emoji folder itself, as the service gives it (the program's folder followed by "/emoji/").
    property string emojiFolder: ConversationService.getEmojiPath().replace(/\/+$/, "")

    signal emojiInput(string emojiName)

    GridView {
        id: gifGrid
        objectName: "gifGrid"
        anchors.fill: parent
        clip: true
        cellWidth: 84 * Theme.dp
        cellHeight: 96 * Theme.dp
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        model: GifListModel {}
        delegate: Item {
            width: gifGrid.cellWidth
            height: gifGrid.cellHeight

            GifButton {
                id: gifButton
                anchors.horizontalCenter: parent.horizontalCenter
                y: 4 * Theme.dp
                width: 72 * Theme.dp
                height: 72 * Theme.dp
                emojiName: model.name
                emojiPortrait: model.portrait
                emojiGifSource: gifToolBar.emojiFolder !== "" ? gifToolBar.emojiPath + model.gifSource : ""
                onClicked: gifToolBar.emojiInput(gifToolBar.emojiFolder + "/" + model.gifSource)
            }

            Text {
                anchors.top: gifButton.bottom
                anchors.horizontalCenter: parent.horizontalCenter
                text: model.name
                textFormat: Text.PlainText
                color: "#666666"
                font.pixelSize: 12 * Theme.dp
            }
        }
    }
}
