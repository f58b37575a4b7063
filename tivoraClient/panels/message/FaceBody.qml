import QtQuick 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0

// A sticker: its thumbnail until the full-size picture is there and known to be within the bound, then that
// picture playing (no frames kept). A failed download
// offers "重新加载"; a received sticker that is not in the collection can be added to it.
MessageFrame {
    id: body
    objectName: "faceBody"

    mediaBody: true
    bubbled: false
    // The sticker's data text ("data" of the content): a JSON object whose "data" describes the sticker.
    readonly property string messageContent: String(bodyContent().data || "")
    readonly property var faceData: parseObject(messageContent, "sticker data").data || {}
    readonly property string originalMD5: String(faceData.originalMD5 || "")
    property string localFaceDir: ""
    readonly property string localFile: String(body.field("localFilePath", ""))
    readonly property bool hasOriginal: localFile !== "" && localFile.indexOf("://") < 0
                                        && body.msgState !== MsgState.UnDownload
                                        && body.msgState !== MsgState.DownloadFail

    newStyleMenu: true
    menuKinds: ["toFace", "forward", "multi", "retract", "resend", "delete"]

    // "添加到表情" for a received sticker that is not in the collection yet.
    function toFaceApplies() {
        return !selfMsg && originalMD5 !== "" && body.serviceCall("isFaceExisted", [originalMD5]) === false
    }

    function addToFaceMenuActionFunction() {
        body.serviceCall("addToFace", [messageContent])
    }

    onMsgStateChanged: bound.recheck()

    function reload() {
        body.serviceCall("receiveDownloadFace", [String(body.field("conversationId", "")), body.localMsgId,
                                                 String(faceData.originalUrl || "")])
    }

    Connections {
        target: ConversationService
        ignoreUnknownSignals: true
        function onSigUpdateFaceMessgeThumbStatus(conversationId, msgId, msgStatus) {
            if (msgId === body.localMsgId || msgId === body.msgId)
                body.msgState = msgStatus
        }
        function onSigUpdateFaceMessageOriginalStatus(conversationId, msgId, msgStatus) {
            if (msgId === body.localMsgId || msgId === body.msgId)
                body.msgState = msgStatus
        }
    }

    Item {
        width: 120 * Theme.dp
        height: 120 * Theme.dp
        Image {
            objectName: "faceThumbnail"
            anchors.fill: parent
            visible: !original.visible && body.msgState !== MsgState.DownloadFail
            asynchronous: true
            fillMode: Image.PreserveAspectFit
            source: body.field("thumbnailFilePath", "") === "" ? ""
                    : "image://syncMessageImage/" + body.field("thumbnailFilePath", "")
        }
        AnimatedImage {
            id: original
            objectName: "faceOriginal"
            anchors.fill: parent
            visible: body.hasOriginal && bound.playable
            fillMode: Image.PreserveAspectFit
            playing: visible
            cache: false
            source: visible ? FileUrls.toUrl(body.localFile) : ""
            AnimationBound {
                id: bound
                path: body.hasOriginal ? body.localFile : ""
            }
        }
        ReloadMark {
            visible: body.msgState === MsgState.DownloadFail
            anchors.fill: parent
            onReload: body.reload()
        }
    }
}
