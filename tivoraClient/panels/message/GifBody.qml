import QtQuick 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0

// An animated picture, playing once its size is known to be within the bound (no frames kept); "重新加载" when
// it cannot be loaded or is too large to play.
MessageFrame {
    id: body
    objectName: "gifBody"

    mediaBody: true
    bubbled: false
    menuKinds: ["retract", "forward", "redownload", "resend", "receive", "delete", "multi"]
    readonly property string localFile: String(body.field("localFilePath", ""))
    fileSource: localFile === "" ? "" : FileUrls.toUrl(localFile)
    onMsgStateChanged: bound.recheck()
    property bool loadFailed: animation.status === Image.Error || bound.refused
                              || body.msgState === MsgState.DownloadFail

    Item {
        width: body.loadFailed ? 120 * Theme.dp : Math.max(40 * Theme.dp, animation.paintedWidth)
        height: body.loadFailed ? 90 * Theme.dp : Math.max(40 * Theme.dp, animation.paintedHeight)
        AnimatedImage {
            id: animation
            objectName: "gifAnimation"
            visible: !body.loadFailed
            width: 200 * Theme.dp
            height: 200 * Theme.dp
            fillMode: Image.PreserveAspectFit
            // Drawn from the top left corner, so that the row's size is the drawn size.
            horizontalAlignment: Image.AlignLeft
            verticalAlignment: Image.AlignTop
            playing: visible
            cache: false
            source: bound.playable ? body.fileSource : ""
            AnimationBound {
                id: bound
                path: body.localFile
            }
        }
        ReloadMark {
            visible: body.loadFailed
            onReload: body.redownload()
        }
    }
}
