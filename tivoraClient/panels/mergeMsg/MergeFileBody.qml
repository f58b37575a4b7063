import QtQuick 2.12
import TivoraService 1.0
import TivoraUIEvents 1.0
import "qrc:/js/MessageText.js" as MessageText

// A file inside a merged forward: its icon by extension, name and size; a click opens the downloaded file.
MergeBodyFrame {
    id: body
    objectName: "mergeFileBody"

    readonly property string fileName: bodyContent.fileName !== undefined ? String(bodyContent.fileName) : ""
    readonly property real fileSize: Number(bodyContent.fileSize || 0)
    readonly property string filePath: messageModel && messageModel.localFilePath
                                       ? String(messageModel.localFilePath) : ""

    Rectangle {
        width: 240 * Theme.dp
        height: 64 * Theme.dp
        border.color: "#E5E5E5"
        radius: 4 * Theme.dp

        Image {
            id: icon
            objectName: "mergeFileIcon"
            x: 10 * Theme.dp
            anchors.verticalCenter: parent.verticalCenter
            width: 40 * Theme.dp
            height: 40 * Theme.dp
            sourceSize: Qt.size(width, height)
            source: MessageText.fileIcon(body.fileName)
        }
        Text {
            id: nameText
            objectName: "mergeFileName"
            textFormat: Text.PlainText
            anchors.left: icon.right
            anchors.leftMargin: 8 * Theme.dp
            anchors.right: parent.right
            anchors.rightMargin: 8 * Theme.dp
            y: 12 * Theme.dp
            elide: Text.ElideMiddle
            text: MessageText.shownFileName(body.fileName)
            font.pixelSize: 14 * Theme.dp
        }
        Text {
            objectName: "mergeFileSize"
            textFormat: Text.PlainText
            anchors.left: nameText.left
            anchors.top: nameText.bottom
            anchors.topMargin: 4 * Theme.dp
            text: ConversationService.formatFileSize(body.fileSize)
            color: "#999999"
            font.pixelSize: 12 * Theme.dp
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: ConversationService.openFile(body.filePath, "", body.msgId, MsgType.FILES)
        }
        MergeMediaMenu {
            filePath: body.filePath
            msgId: body.msgId
            msgType: MsgType.FILES
        }
    }
}
