import QtQuick 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0

// A picture: its thumbnail; a click opens the picture. A thumbnail that cannot be loaded shows the error
// picture and "重新加载".
MessageFrame {
    id: body
    objectName: "imageBody"

    mediaBody: true
    bubbled: false
    menuKinds: ["retract", "saveAs", "forward", "open", "redownload", "resend", "receive", "delete", "multi"]
    fileSource: body.field("thumbnailFilePath", "") === "" ? ""
                : "image://syncMessageImage/" + body.field("thumbnailFilePath", "")
    property bool loadFailed: thumbnail.status === Image.Error || body.msgState === MsgState.DownloadFail

    Item {
        width: body.loadFailed ? 120 * Theme.dp : Math.max(40 * Theme.dp, thumbnail.paintedWidth)
        height: body.loadFailed ? 90 * Theme.dp : Math.max(40 * Theme.dp, thumbnail.paintedHeight)

        Image {
            id: thumbnail
            objectName: "imageThumbnail"
            visible: !body.loadFailed
            asynchronous: true
            fillMode: Image.PreserveAspectFit
            // The picture is drawn from the top left corner, so that the row's size is the drawn size.
            horizontalAlignment: Image.AlignLeft
            verticalAlignment: Image.AlignTop
            width: 200 * Theme.dp
            height: 200 * Theme.dp
            sourceSize: Qt.size(400, 400)
            source: body.fileSource
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: body.openMessageFile()
            }
        }
        ReloadMark {
            visible: body.loadFailed
            errorPicture: "qrc:/images/icon_error.svg"
            onReload: body.redownload()
        }
        MediaProgress {
            anchors.centerIn: parent
            active: body.msgState === MsgState.SENDING && body.processValues > 0 && body.processValues < 100
            value: body.processValues
        }
    }
}
