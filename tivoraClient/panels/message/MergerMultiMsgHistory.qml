import QtQuick 2.12
import "qrc:/js/MergedForward.js" as MergedForward

// A merged forward in the history: a click shows its messages.
HistoryBodyFrame {
    id: mergeBody
    text: "聊天记录"
    MouseArea {
        anchors.fill: parent
        onClicked: {
            var bodies = mergeBody.messageModel ? mergeBody.messageModel.msgBody : []
            var data = {}
            try {
                var content = bodies && bodies.length > 0 ? bodies[0]["msgContent"] : {}
                if (typeof content === "string")
                    content = content === "" ? {} : JSON.parse(content)
                data = content && content["data"] ? content["data"] : {}
                if (typeof data === "string")
                    data = data === "" ? {} : JSON.parse(data)
            } catch (error) {
                console.warn("MergerMultiMsgHistory: unreadable content of " + mergeBody.localId() + ": " + error)
            }
            MergedForward.openWindow("MergerMultiMsgHistory", mergeBody.messageModel.chatMode,
                                     MergedForward.transmitIdOf(data), mergeBody.messageModel.to)
        }
    }
}
