import QtQuick 2.12
import TivoraService 1.0
import TivoraUIEvents 1.0
import "qrc:/js/MergedForward.js" as MergedForward

// A video inside a merged forward: its first picture with a play mark; a click opens the downloaded video.
MergeBodyFrame {
    id: body
    objectName: "mergeVedioBody"

    readonly property string videoPath: messageModel && messageModel.localFilePath
                                        ? String(messageModel.localFilePath) : ""
    readonly property string thumbnailPath: messageModel && messageModel.thumbnailFilePath
                                            ? String(messageModel.thumbnailFilePath) : ""

    Rectangle {
        width: 200 * Theme.dp
        height: 150 * Theme.dp
        color: "#000000"

        Image {
            id: picture
            objectName: "mergeVedioPicture"
            anchors.fill: parent
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            cache: false
            sourceSize: Qt.size(400, 400)
            source: MergedForward.pictureSource(body.thumbnailPath)
        }
        Image {
            anchors.centerIn: parent
            width: 40 * Theme.dp
            height: 40 * Theme.dp
            sourceSize: Qt.size(width, height)
            source: "qrc:/images/icon_video_menu_play.svg"
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: ConversationService.openFile(body.videoPath, "", body.msgId, MsgType.VIDEO)
        }
        MergeMediaMenu {
            filePath: body.videoPath
            msgId: body.msgId
            msgType: MsgType.VIDEO
        }
    }

    Connections {
        target: ConversationService
        function onSigUpdateMessageStatus(conversationId, msgId, msgStatus) {
            if (msgId !== body.msgId || msgId === "")
                return
            picture.source = ""
            picture.source = Qt.binding(function() { return MergedForward.pictureSource(body.thumbnailPath) })
        }
    }
}
