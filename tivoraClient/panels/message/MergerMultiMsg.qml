import QtQuick 2.12
import TivoraService 1.0
import TivoraUIEvents 1.0
import "qrc:/js/MergedForward.js" as MergedForward

// A merged forward in the chat: the card "聊天记录" with the bundle's title and summary; a click shows its
// messages.
MessageFrame {
    id: body
    objectName: "mergerMultiMsg"

    bubbled: false
    readonly property var messageContent: bodyContent()
    readonly property var data: parseObject(messageContent.data, "merged forward data")
    property int multiMsgId: MergedForward.transmitIdOf(data)
    property int multiMsgType: Number(data.multiMsgType || 0)
    property string title: String(data.title || "")
    property string body: String(data.content || "")

    CardFrame {
        heading: "聊天记录"
        fallbackPicture: ""
        title: body.title
        detail: body.body
        onClicked: MergedForward.openWindow("MergerMultiMsg", body.chatMode, body.multiMsgId, body.groupId !== ""
                                            ? body.groupId : String(body.field("to", "")))
    }
}
