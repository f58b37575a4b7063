import QtQuick 2.12
import TivoraService 1.0
import TivoraUIEvents 1.0

// The grid of the user's custom stickers, greatest `top` first; a click hands back the sticker's attribute text
// that the input box's sticker element carries.
Item {
    id: customerToolBar

    property string emojiDir: ConversationService.getFacePath()

    signal emojiInput(string emojiName)

    // The sticker's fields as name="value" pairs in their fixed order, separated by single spaces; quotes and
    // ampersands in a value are written as entities so that the element's attributes read back unchanged.
    function attributeText(row) {
        var keys = ["faceId", "faceName", "thumbUrl", "originalUrl", "thumbMD5", "originalMD5", "localThumbUrl",
                    "localOriginalUrl", "width", "height", "top", "delFlag", "type"]
        var parts = []
        for (var i = 0; i < keys.length; ++i) {
            var value = row[keys[i]] === undefined || row[keys[i]] === null ? "" : String(row[keys[i]])
            value = value.replace(/&/g, "&amp;").replace(/"/g, "&quot;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
            parts.push(keys[i] + "=\"" + value + "\"")
        }
        return parts.join(" ")
    }

    GridView {
        id: customerGrid
        objectName: "customerGrid"
        anchors.fill: parent
        anchors.rightMargin: 10 * Theme.dp
        clip: true
        cellWidth: 72 * Theme.dp
        cellHeight: 72 * Theme.dp
        boundsBehavior: Flickable.StopAtBounds
        model: ConversationService.getCustomerExpressSortModel()
        delegate: CustomerButton {
            objectName: "customerButton" + index
            width: customerGrid.cellWidth - 4 * Theme.dp
            height: customerGrid.cellHeight - 4 * Theme.dp
            faceId: model.faceId
            faceName: model.faceName
            originalUrl: model.originalUrl
            originalMD5: model.originalMD5
            originalWidth: model.width
            originalHeight: model.height
            localThumbUrl: model.localThumbUrl
            localOriginalUrl: model.localOriginalUrl
            onClicked: customerToolBar.emojiInput(customerToolBar.attributeText(model))
            onDeleteExpress: {
                console.log("onDeleteExpress,originalMD5: " + originalMD5)
                ConversationService.deleteExpress(originalMD5)
            }
            onMoveToForward: {
                console.log("onMoveToForward,originalMD5: " + originalMD5)
                ConversationService.setExpressTop(originalMD5)
            }
        }
    }

    EmojiScrollHandle {
        anchors.right: parent.right
        flickable: customerGrid
    }
}
