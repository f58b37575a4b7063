import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraUIEvents 1.0

// The "表情" popup over the chat page's tool bar: the built-in emoji, the user's custom stickers and the
// built-in GIFs, one tab at a time. A choice is handed on with its kind (imgType 0 emoji, 1 custom sticker,
// 2 GIF) and closes the popup.
Popup {
    id: emojiPopup
    objectName: "emojiPopup"

    property int selecteIndexs: 0

    signal emojiInput(string emojiName, int imgType)

    function choose(emojiName, imgType) {
        console.log("onEmojiInput,emojiName: " + emojiName)
        if (imgType === 2)
            console.log("EmojiPageView:gif:path:" + emojiName)
        emojiPopup.emojiInput(emojiName, imgType)
        emojiPopup.close()
    }

    width: 420 * Theme.dp
    height: 300 * Theme.dp
    padding: 1
    background: BorderImage {
        source: "qrc:/images/gif/emojibg.png"
        border { left: 2; top: 2; right: 2; bottom: 2 }
    }

    contentItem: Item {
        EmojiToolBar {
            id: emojiBar
            objectName: "emojiBar"
            anchors.fill: parent
            anchors.margins: 6 * Theme.dp
            anchors.bottomMargin: tabRow.height + 6 * Theme.dp
            visible: emojiPopup.selecteIndexs === 0
            onEmojiInput: emojiPopup.choose(emojiName, 0)
        }

        CustomerToolBar {
            id: customerBar
            objectName: "customerBar"
            anchors.fill: emojiBar
            visible: emojiPopup.selecteIndexs === 1
            onEmojiInput: emojiPopup.choose(emojiName, 1)
        }

        GifToolBar {
            id: gifBar
            objectName: "gifBar"
            anchors.fill: emojiBar
            visible: emojiPopup.selecteIndexs === 2
            onEmojiInput: emojiPopup.choose(emojiName, 2)
        }

        Row {
            id: tabRow
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            height: 36 * Theme.dp

            Repeater {
                model: ["qrc:/images/emojis/weixiao.png", "qrc:/images/gif/icon_custom expression2x.png",
                    "qrc:/images/gif/titel.png"]
                delegate: Rectangle {
                    objectName: "emojiTab" + index
                    width: 48 * Theme.dp
                    height: tabRow.height
                    color: emojiPopup.selecteIndexs === index ? "#D2DBE7" : "transparent"

                    Image {
                        anchors.centerIn: parent
                        width: 22 * Theme.dp
                        height: width
                        sourceSize: Qt.size(width, height)
                        source: modelData
                    }

                    MouseArea {
                        anchors.fill: parent
                        onClicked: emojiPopup.selecteIndexs = index
                    }
                }
            }
        }
    }
}
