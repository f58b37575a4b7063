import QtQuick 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0

// A video: its preview with the play mark; a click plays it, or pauses and resumes its upload while it is sent.
MessageFrame {
    id: body
    objectName: "vedioBody"

    mediaBody: true
    bubbled: false
    menuKinds: ["retract", "saveAs", "forward", "open", "redownload", "resend", "receive", "delete", "multi"]
    fileSource: body.field("thumbnailFilePath", "") === "" ? ""
                : "image://syncMessageImage/" + body.field("thumbnailFilePath", "")
    property bool uploadPaused: false
    readonly property bool uploading: body.msgState === MsgState.SENDING

    function clicked() {
        if (uploading) {
            // The service and the engine know a running upload by its message's id; "running" tells the engine
            // to pause it, otherwise it resumes.
            var running = !uploadPaused
            uploadPaused = running
            body.serviceCall("stopUploadVideo", [body.msgId, running])
            return
        }
        body.openMessageFile()
    }

    Item {
        width: 200 * Theme.dp
        height: 140 * Theme.dp
        Rectangle {
            anchors.fill: parent
            color: "#222222"
        }
        Image {
            id: preview
            objectName: "videoPreview"
            anchors.fill: parent
            asynchronous: true
            fillMode: Image.PreserveAspectFit
            sourceSize: Qt.size(400, 280)
            source: body.fileSource
        }
        Image {
            anchors.centerIn: parent
            width: 40 * Theme.dp
            height: 40 * Theme.dp
            source: preview.status === Image.Error ? "qrc:/images/icon_error.svg" : "qrc:/images/icon_video_menu_play.svg"
        }
        MediaProgress {
            anchors.centerIn: parent
            active: body.uploading && body.processValues > 0 && body.processValues < 100
            value: body.processValues
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: body.clicked()
        }
        ReloadMark {
            visible: body.msgState === MsgState.DownloadFail
            anchors.centerIn: parent
            onReload: body.redownload()
        }
    }
}
