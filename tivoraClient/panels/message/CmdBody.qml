import QtQuick 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "qrc:/js/MessageText.js" as MessageText
import "qrc:/js/Units.js" as Units

// A notice of the service (friend added, refused, members joined or removed, ...): one centred grey line. Its
// links open only the add-friend dialog ("<userId>,100"), a user card ("<userId>,101") or the group invitation
// ("invite"); nothing in a notice reaches the browser.
MessageFrame {
    id: body
    objectName: "cmdBody"

    centred: true
    bubbled: false
    readonly property var ext: parseObject(bodyContent().ext, "command ext")
    readonly property string command: String(ext.command || "")

    function handleLink(link) {
        var parts = String(link).split(",")
        if (parts.length === 2 && parts[1] === "100")
            return Units.create("CmdBody", "qrc:/panels/contact/AddFriendDialog.qml", body,
                                {"friendId": parts[0], "text": "我是" + AccountSerivce.getLoginName()})
        if (parts.length === 2 && parts[1] === "101")
            return Units.create("CmdBody", "qrc:/panels/cards/FriendCardPopup.qml", body, {"userId": parts[0]})
        if (link === "invite")
            return Units.create("CmdBody", "qrc:/panels/message/InviteJoinGroupView.qml", body,
                                {"groupId": body.groupId, "msgId": body.msgId})
        console.warn("CmdBody: link not opened:", link)
        return null
    }

    Text {
        objectName: "cmdText"
        textFormat: Text.StyledText
        text: MessageText.escapeHtml(body.msgContent)
        width: Math.min(implicitWidth, body.width - 40 * Theme.dp)
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        color: "#999999"
        font.pixelSize: 12 * Theme.dp
        onLinkActivated: body.handleLink(link)
    }
}
