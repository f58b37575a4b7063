import QtQuick 2.12
import TivoraService 1.0
import TivoraUIEvents 1.0
import "qrc:/js/MergedForward.js" as MergedForward

// A picture inside a merged forward: its thumbnail (else the picture itself), from the user's folders or, in a
// group's bundle, from the storage. A finished download of the message redraws it; a click opens the picture.
MergeBodyFrame {
    id: body
    objectName: "mergeImageBody"

    readonly property string picturePath: messageModel && messageModel.thumbnailFilePath
                                          ? String(messageModel.thumbnailFilePath)
                                          : (messageModel && messageModel.localFilePath
                                             ? String(messageModel.localFilePath) : "")
    readonly property string fullPath: messageModel && messageModel.localFilePath
                                       ? String(messageModel.localFilePath) : picturePath

    Image {
        id: picture
        objectName: "mergeImagePicture"
        width: 200 * Theme.dp
        height: 160 * Theme.dp
        fillMode: Image.PreserveAspectFit
        horizontalAlignment: Image.AlignLeft
        asynchronous: true
        cache: false
        sourceSize: Qt.size(400, 400)
        source: MergedForward.pictureSource(body.picturePath)

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: ConversationService.openFile(body.fullPath, "", body.msgId, MsgType.IMAGE)
        }
        MergeMediaMenu {
            filePath: body.fullPath
            msgId: body.msgId
            msgType: MsgType.IMAGE
            openable: false
        }
    }

    Connections {
        target: ConversationService
        function onSigUpdateMessageStatus(conversationId, msgId, msgStatus) {
            if (msgId !== body.msgId || msgId === "")
                return
            picture.source = ""
            picture.source = Qt.binding(function() { return MergedForward.pictureSource(body.picturePath) })
        }
    }
}
