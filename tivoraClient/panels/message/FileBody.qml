import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "qrc:/js/MessageText.js" as MessageText

// A file: its icon by extension, name, size and progress; a click opens it. A file that was cleaned away says so.
MessageFrame {
    id: body
    objectName: "fileBody"

    mediaBody: true
    menuKinds: ["retract", "saveAs", "forward", "open", "redownload", "resend", "receive", "delete", "multi"]
    readonly property var fileContent: bodyContent()
    readonly property string fileName: String(fileContent.fileName || "")
    readonly property real fileSize: Number(fileContent.fileSize || 0)

    // The size the message records; none for a file that was gone before it could be read.
    function sizeText() {
        if (!(fileSize > 0))
            return ""
        if (typeof ConversationService.formatFileSize === "function")
            return ConversationService.formatFileSize(fileSize)
        return fileSize + "B"
    }

    Item {
        width: 240 * Theme.dp
        height: 52 * Theme.dp

        Image {
            id: icon
            objectName: "fileIcon"
            x: 0
            anchors.verticalCenter: parent.verticalCenter
            width: 40 * Theme.dp
            height: 40 * Theme.dp
            source: MessageText.fileIcon(body.fileName)
        }
        Text {
            id: nameText
            objectName: "fileName"
            textFormat: Text.PlainText
            anchors.left: icon.right
            anchors.leftMargin: 8 * Theme.dp
            anchors.right: parent.right
            y: 6 * Theme.dp
            elide: Text.ElideMiddle
            text: MessageText.shownFileName(body.fileName)
            font.pixelSize: 14 * Theme.dp
        }
        Text {
            objectName: "fileSize"
            textFormat: Text.PlainText
            anchors.left: nameText.left
            anchors.top: nameText.bottom
            anchors.topMargin: 4 * Theme.dp
            text: body.sizeText()
            color: "#999999"
            font.pixelSize: 12 * Theme.dp
        }
        Text {
            objectName: "fileCleaned"
            visible: !body.isFileExist
            textFormat: Text.PlainText
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            text: "文件已被清理"
            color: "#FF3E3D"
            font.pixelSize: 12 * Theme.dp
        }
        Image {
            objectName: "fileDownload"
            visible: body.isFileExist && body.undelivered
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            width: 20 * Theme.dp
            height: 20 * Theme.dp
            source: "qrc:/images/file/ico_file_down.svg"
        }
        ProgressBar {
            objectName: "fileProgress"
            visible: body.processValues > 0 && body.processValues < 100
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            from: 0
            to: 100
            value: body.processValues
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: {
                if (body.undelivered)
                    body.redownload()
                else
                    body.openMessageFile()
            }
        }
    }
}
