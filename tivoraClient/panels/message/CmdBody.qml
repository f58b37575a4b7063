import QtQuick 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "qrc:/js/CmdNotice.js" as CmdNotice
import "qrc:/js/Units.js" as Units

// A notice of the service (friend added, refused, members joined, removed or invited, ...): one centred grey line
// made of plain pieces, the people in it links. A name opens the add-friend dialog ("<userId>,100") or the user's
// card ("<userId>,101"), "去确认" the approval of an invitation; nothing in a notice reaches the browser. A recalled
// message shows its notice text.
MessageFrame {
    id: body
    objectName: "cmdBody"

    centred: true
    bubbled: false
    readonly property var ext: parseObject(bodyContent().ext, "command ext")
    readonly property string command: String(ext.command || "")
    readonly property var pieces: msgState === MsgState.FAILUNNORMAL
                                  ? (msgContent !== "" ? [{"text": msgContent, "link": ""}] : [])
                                  : CmdNotice.pieces(command, ext, msgContent, AccountSerivce.getLoginUserId())
    readonly property string noticeText: CmdNotice.plainText(pieces)

    function handleLink(link, name) {
        var target = CmdNotice.linkTarget(link)
        switch (target.kind) {
        case "friend":
            return Units.create("CmdBody", "qrc:/panels/contact/AddFriendDialog.qml", body,
                                {"friendId": target.userId, "friendName": name,
                                 "text": qsTr("我是") + AccountSerivce.getLoginName()})
        case "card":
            return Units.create("CmdBody", "qrc:/panels/cards/FriendCardPopup.qml", body, {"userId": target.userId})
        case "invite":
            return Units.create("CmdBody", "qrc:/panels/message/InviteJoinGroupView.qml", body,
                                {"groupId": body.groupId, "fromId": String(body.ext.fromId || ""),
                                 "userName": String(body.ext.fromUserName || ""),
                                 "userIdList": CmdNotice.invitedIds(body.ext),
                                 "groupInviterBatch": String(body.ext.groupInviterBatch || ""), "msgId": body.msgId})
        default:
            console.warn("CmdBody: link not opened:", link)
            return null
        }
    }

    FontMetrics {
        id: metrics
        font.pixelSize: 12 * Theme.dp
    }

    Flow {
        objectName: "cmdText"
        // The line's own width (a pixel a piece for their rounding), up to the chat's: longer notices wrap between
        // their pieces.
        width: Math.min(Math.ceil(metrics.advanceWidth(body.noticeText)) + body.pieces.length + 2,
                        body.width - 40 * Theme.dp)

        Repeater {
            model: body.pieces
            delegate: Text {
                objectName: modelData.link !== "" ? "cmdLink" : "cmdPiece"
                readonly property string link: modelData.link
                text: modelData.text
                textFormat: Text.PlainText
                width: Math.min(implicitWidth, parent.width)
                wrapMode: Text.Wrap
                color: link !== "" ? Theme.fontSedColor : "#999999"
                font.pixelSize: 12 * Theme.dp
                font.underline: link !== "" && linkArea.containsMouse

                MouseArea {
                    id: linkArea
                    anchors.fill: parent
                    enabled: parent.link !== ""
                    hoverEnabled: enabled
                    cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: body.handleLink(parent.link, parent.text)
                }
            }
        }
    }
}
