import QtQuick 2.12
import TivoraUIEvents 1.0

// A text message: the converted text; "链接识别中..." under it while its link is analysed.
MessageFrame {
    id: body
    objectName: "textBody"

    function selectedText() {
        return messageText.selectedText
    }

    // Sized by its parts at once (a positioner would place them only at the next polish): the row is made at its
    // height.
    Item {
        width: Math.max(messageText.width, analysing.visible ? analysing.width : 0)
        height: analysing.visible ? analysing.y + analysing.height : messageText.height
        RichMessageText {
            id: messageText
            source: body.msgContent
            maxWidth: body.maxContentWidth
        }
        Text {
            id: analysing
            objectName: "linkAnalysing"
            y: messageText.height + 4 * Theme.dp
            visible: body.field("msgLinkStatus", 0) === 1
            textFormat: Text.PlainText
            text: "链接识别中..."
            color: "#999999"
            font.pixelSize: 12 * Theme.dp
        }
    }
}
