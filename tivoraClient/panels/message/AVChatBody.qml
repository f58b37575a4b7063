import QtQuick 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "qrc:/js/MessageText.js" as MessageText

// A call record: the hang-up mark and the call text.
MessageFrame {
    id: body
    objectName: "avChatBody"

    menuKinds: ["delete", "multi"]

    Text {
        objectName: "avChatText"
        textFormat: Text.RichText
        text: (body.selfMsg ? "<img src=\"qrc:/images/multip/icon_hanup_self.svg\" width=\"24\" height=\"18\"/>"
                            : "<img src=\"qrc:/images/multip/icon_hanup.svg\" width=\"24\" height=\"18\"/>")
              + " " + MessageText.escapeHtml(ConversationService.convertRichtext(body.msgContent))
        font.pixelSize: 14 * Theme.dp
    }
}
