import QtQuick 2.12
import TivoraService 1.0
import TivoraUIEvents 1.0
import "qrc:/js/MergedForward.js" as MergedForward

// An animated picture inside a merged forward, played from the user's folders once its size is known to be within
// the bound (an address of the storage is not played until the message's download has put it in the folders); a
// finished download of the message starts it.
MergeBodyFrame {
    id: body
    objectName: "mergeGifBody"

    readonly property string animationPath: messageModel && messageModel.localFilePath
                                            ? String(messageModel.localFilePath)
                                            : (messageModel && messageModel.thumbnailFilePath
                                               ? String(messageModel.thumbnailFilePath) : "")

    AnimatedImage {
        id: animation
        objectName: "mergeGifAnimation"
        width: 120 * Theme.dp
        height: 120 * Theme.dp
        fillMode: Image.PreserveAspectFit
        horizontalAlignment: Image.AlignLeft
        cache: false
        source: bound.playable ? MergedForward.animationSource(body.animationPath) : ""
        AnimationBound {
            id: bound
            path: MergedForward.animationSource(body.animationPath)
        }

        MergeMediaMenu {
            filePath: body.animationPath
            msgId: body.msgId
            msgType: MsgType.GIF
            openable: false
        }
    }

    Connections {
        target: ConversationService
        function onSigUpdateMessageStatus(conversationId, msgId, msgStatus) {
            if (msgId !== body.msgId || msgId === "")
                return
            animation.source = ""
            bound.path = ""
            bound.path = Qt.binding(function() { return MergedForward.animationSource(body.animationPath) })
            animation.source = Qt.binding(function() {
                return bound.playable ? MergedForward.animationSource(body.animationPath) : ""
            })
        }
    }
}
