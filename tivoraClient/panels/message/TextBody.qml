import QtQuick 2.12
import TivoraUIEvents 1.0

// A text message: the converted text; "链接识别中..." under it while its link is analysed.
MessageFrame {
    id: body
    objectName: "textBody"

    function selectedText() {
        return messageText.selectedText
    }

    Column {
        spacing: 4 * Theme.dp
        RichMessageText {
            id: messageText
            source: body.msgContent
            maxWidth: body.maxContentWidth
        }
        Text {
            objectName: "linkAnalysing"
            visible: body.field("msgLinkStatus", 0) === 1
            textFormat: Text.PlainText
            text: "链接识别中..."
            color: "#999999"
            font.pixelSize: 12 * Theme.dp
        }
    }
}
