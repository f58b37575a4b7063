import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "qrc:/controls"
import "qrc:/js/MsgMenuRules.js" as MenuRules
import "qrc:/js/MsgContextMenuScript.js" as MenuScript

// What every message body shares: the avatar and the sender's name, the bubble, the sending and failure marks,
// the selection button, and the context menu by the message's state. A body puts its own content inside.
Item {
    id: frame

    property var messageModel: ({})
    property int msgState: field("msgState", 0)
    property string msgContent: String(field("msgContent", ""))
    property int chatMode: field("chatMode", 0)
    property int chatType: field("chatType", 0)
    property string groupId: chatMode === ChatMode.GROUP ? String(field("to", "")) : ""
    property string localMsgId: String(field("localMsgId", ""))
    property string msgId: String(field("msgId", ""))
    property int msgType: field("msgType", 0)
    property bool selfMsg: field("isSelfMsg", false) === true
    property bool multipSelect: false
    property bool selected: false
    property bool isSelected: selected
    property var userCardPopup: null
    property int rowIndex: -1
    property string senderName: String(field("senderName", ""))
    property string senderPhoto: String(field("senderPhoto", ""))

    // Media bodies: progress, the file's presence, the shown source.
    property int processValues: field("processValue", 0)
    property bool isClickFileDown: false
    property bool isFileExist: msgState !== MsgState.FileExistent
    property string fileSource: ""

    // Layout of the body: centred notices have no avatar, bubble or menu of their own.
    property bool centred: false
    property bool showHeader: !centred
    property bool bubbled: true
    property bool mediaBody: false
    property bool canRetract: true
    // The menu entries of this kind of message, in order (kinds of MsgContextMenuScript.buildMenu); the state
    // rules of menuApplies pick the ones shown.
    property var menuKinds: ["retract", "forward", "resend", "delete", "multi"]
    readonly property real maxContentWidth: Math.max(80 * Theme.dp, (width - 140 * Theme.dp) * 0.75)

    default property alias content: holder.data

    signal sigCancelFocus()
    signal sigForward(var messageModel)
    signal sigMultipSelect()
    signal sigMultipSelectMsgId(var msgId, bool isSelected)

    implicitHeight: centred ? holder.height + 16 * Theme.dp
                            : Math.max(header.visible ? header.height : 0,
                                       (nameText.visible ? nameText.height + 4 * Theme.dp : 0) + bubble.height)
                              + 16 * Theme.dp

    function field(key, fallback) {
        var value = messageModel ? messageModel[key] : undefined
        return value === undefined || value === null ? fallback : value
    }

    // The kind-specific content of the message: the first body's "msgContent" (object; text parsed).
    function bodyContent() {
        var bodies = field("msgBody", [])
        if (typeof bodies === "string") {
            try {
                bodies = bodies === "" ? [] : JSON.parse(bodies)
            } catch (error) {
                console.warn("MessageFrame: msgBody of message " + localMsgId + " is no JSON:", error)
                return {}
            }
        }
        if (!bodies || bodies.length === undefined || bodies.length === 0)
            return {}
        return parseObject(bodies[0].msgContent, "msgContent")
    }

    function parseObject(value, what) {
        if (value === undefined || value === null || value === "")
            return {}
        if (typeof value === "object")
            return value
        try {
            var parsed = JSON.parse(String(value))
            return parsed && typeof parsed === "object" ? parsed : {}
        } catch (error) {
            console.warn("MessageFrame: " + what + " of message " + localMsgId + " is no JSON:", error)
            return {}
        }
    }

    // Calls a member of the conversation service; a missing one is logged, not thrown.
    function serviceCall(name, args) {
        if (typeof ConversationService[name] !== "function") {
            console.warn("MessageFrame: ConversationService." + name + " is not available")
            return undefined
        }
        return ConversationService[name].apply(ConversationService, args || [])
    }

    readonly property bool failed: MenuRules.isFailed(msgState)
    // Why an own message failed, as the service said; shown over the failure mark.
    property string failReason: ""
    onFailedChanged: readFailReason()
    Component.onCompleted: readFailReason()
    function readFailReason() {
        if (failed && selfMsg && typeof ConversationService.getSendFailReason === "function")
            failReason = ConversationService.getSendFailReason(localMsgId)
    }
    readonly property bool undelivered: MenuRules.isUndelivered(msgState)
    // What the shared menu rules read of this message.
    function menuState() {
        return {"isSelfMsg": selfMsg, "msgState": msgState, "msgTime": field("msgTime", 0)}
    }

    // Whether the menu offers an entry of this kind for the message as it is now.
    function menuApplies(kind) {
        var state = menuState()
        switch (kind) {
        case "retract": return canRetract && MenuRules.retractApplies(state)
        case "resend": return MenuRules.resendApplies(state)
        case "receive":
        case "redownload": return mediaBody && MenuRules.redownloadApplies(state)
        case "open":
        case "saveAs": return mediaBody && !undelivered && !failed
        case "forward": return !failed && (!mediaBody || !undelivered)
        case "toFace": return frame.toFaceApplies()
        default: return true
        }
    }

    // The menus of stickers, user cards and link cards have no "复制"; the others have it, enabled where the
    // message has a text or a file to copy.
    property bool newStyleMenu: false
    readonly property bool copyable: msgType === MsgType.TEXT
                                     || (mediaBody && msgType !== MsgType.FACE && !undelivered
                                         && String(field("localFilePath", "")) !== "")
    // What "复制" copies: the text chosen in the message when the menu opened, else the whole message.
    property string menuCopyText: ""
    function selectedText() {
        return ""
    }
    function copyContent() {
        if (menuCopyText !== "")
            serviceCall("copyMessage", [menuCopyText])
        else
            serviceCall("copyMessage", [String(field("conversationId", "")), localMsgId])
    }

    function retract() {
        serviceCall("retractMessage", [chatType, localMsgId, String(field("from", "")), String(field("to", ""))])
    }
    function resend() {
        serviceCall("resendMessage", [localMsgId, String(field("to", "")), chatMode, msgType])
    }
    function deleteMessage() {
        serviceCall("deleteLocalMessage", [String(field("conversationId", "")), localMsgId,
                                           String(field("from", "")), String(field("to", "")), rowIndex])
    }
    function forward() {
        frame.sigForward(messageModel)
    }
    function openMessageFile() {
        serviceCall("openFile", [String(field("localFilePath", "")), String(field("conversationId", "")),
                                 localMsgId, msgType])
    }
    function saveAs() {
        serviceCall("saveAsFile", [String(field("conversationId", "")), localMsgId])
    }
    function receiveAgain() {
        serviceCall("receiveAgainMessage", [String(field("conversationId", "")), localMsgId, msgType])
    }
    function redownload() {
        serviceCall("receiveAgainDownloadFile", [String(field("conversationId", "")), localMsgId, msgType])
    }

    // The handlers the menu script connects the entries to.
    function retractActionFuntion() { frame.retract() }
    function redsendMenuActionFuntion() { frame.resend() }
    function deleteMenuActionFuntion() { frame.deleteMessage() }
    function forwardMenuActionFuntion() { frame.forward() }
    function addMultipleMenuActionFuntion() { frame.sigMultipSelect() }
    function openMenuActionFuntion() { frame.openMessageFile() }
    function saveAsMenuActionFuntion() { frame.saveAs() }
    function receiveAgainMenuActionFuntion() { frame.receiveAgain() }
    function redownloadMenuActionFuntion() { frame.redownload() }
    function addToFaceMenuActionFunction() {}
    function toFaceApplies() { return false }

    // Builds the menu for the message as it is now and opens it at (x, y) of the body; null when it has no entry.
    function openMenu(x, y) {
        // Made on the first opening: most messages never show their menu.
        if (contextMenu === null)
            contextMenu = (newStyleMenu ? newMenuComponent : menuComponent).createObject(frame)
        frame.menuCopyText = frame.selectedText()
        var added = MenuScript.buildMenu(contextMenu, frame, menuKinds, frame.menuApplies, newStyleMenu)
        if (added === 0 && (newStyleMenu || !copyable))
            return null
        contextMenu.popup(frame, x, y)
        return contextMenu
    }

    property var contextMenu: null

    Component {
        id: menuComponent
        MsgContextMenu {
            objectName: "messageMenu"
            copyActionEnabled: frame.copyable
            onCopyAction: frame.copyContent()
        }
    }

    Component {
        id: newMenuComponent
        MsgContextNewMenu {
            objectName: "messageMenu"
        }
    }

    Connections {
        target: ConversationService
        ignoreUnknownSignals: true
        function onSigUpdateMessageStatus(conversationId, msgId, msgStatus) {
            if (msgId === frame.localMsgId || msgId === frame.msgId)
                frame.msgState = msgStatus
        }
        function onSigUpdateMemeberInfo(conversationId, userId, newName, newPhoto) {
            if (userId === String(frame.field("from", ""))) {
                frame.senderName = newName
                frame.senderPhoto = newPhoto
            }
        }
        function onSigUploadProcess(msgId, processValue) {
            if (msgId === frame.localMsgId || msgId === frame.msgId)
                frame.processValues = processValue
        }
        function onSigFileExist(msgId) {
            if (msgId === frame.localMsgId || msgId === frame.msgId)
                frame.isFileExist = false
        }
        function onSendMessageFailed(id, error) {
            if (id !== "" && (id === frame.localMsgId || id === frame.msgId))
                frame.failReason = error
        }
    }

    Image {
        id: selectButton
        objectName: "messageSelectButton"
        visible: frame.multipSelect && !frame.centred
        anchors.left: parent.left
        anchors.leftMargin: 12 * Theme.dp
        y: 12 * Theme.dp
        width: 18 * Theme.dp
        height: width
        source: !visible ? "" : frame.isSelected ? "qrc:/images/ico_list_select_nor.svg"
                                                 : "qrc:/images/ico_list_item_radio.svg"
        MouseArea {
            anchors.fill: parent
            onClicked: {
                frame.isSelected = !frame.isSelected
                frame.sigMultipSelectMsgId(frame.localMsgId, frame.isSelected)
            }
        }
    }

    MsgUserHeaderItem {
        id: header
        visible: frame.showHeader
        y: 8 * Theme.dp
        x: frame.selfMsg ? frame.width - width - 16 * Theme.dp
                         : (frame.multipSelect ? 40 * Theme.dp : 16 * Theme.dp)
        selfMsg: frame.selfMsg
        chatMode: frame.chatMode
        groupId: frame.groupId
        userId: String(frame.field("from", ""))
        userName: frame.senderName
        headPhoto: frame.senderPhoto
    }

    Text {
        id: nameText
        objectName: "messageSenderName"
        visible: frame.showHeader && !frame.selfMsg && frame.chatMode === ChatMode.GROUP
        textFormat: Text.PlainText
        text: frame.senderName
        x: header.x + header.width + 10 * Theme.dp
        y: 8 * Theme.dp
        width: frame.maxContentWidth
        elide: Text.ElideRight
        color: "#999999"
        font.pixelSize: 12 * Theme.dp
    }

    BorderImage {
        id: bubble
        objectName: "messageBubble"
        readonly property real padding: frame.bubbled ? 10 * Theme.dp : 0
        source: !frame.bubbled ? "" : (frame.selfMsg ? "qrc:/images/splash/bg_char_self_border.png"
                                                     : "qrc:/images/splash/bg_char_friend_border.png")
        border { left: 12; top: 12; right: 12; bottom: 12 }
        width: holder.width + 2 * padding
        height: holder.height + 2 * padding
        x: frame.centred ? (frame.width - width) / 2
                         : frame.selfMsg ? header.x - width - 10 * Theme.dp
                                         : header.x + header.width + 10 * Theme.dp
        y: frame.centred ? 8 * Theme.dp : (nameText.visible ? nameText.y + nameText.height + 4 * Theme.dp
                                                            : 8 * Theme.dp)

        Item {
            id: holder
            objectName: "messageContent"
            x: bubble.padding
            y: bubble.padding
            width: childrenRect.width
            height: childrenRect.height
        }

        MouseArea {
            objectName: "messageMenuArea"
            anchors.fill: parent
            acceptedButtons: Qt.RightButton
            enabled: !frame.centred
            onClicked: {
                var at = mapToItem(frame, mouse.x, mouse.y)
                frame.openMenu(at.x, at.y)
            }
        }
    }

    // Made only while the message is sent: most rows never need one.
    Loader {
        objectName: "messageSending"
        active: frame.msgState === MsgState.SENDING && !frame.centred
        sourceComponent: CustomizingBusyIndicator {
            running: true
        }
        width: 18 * Theme.dp
        height: width
        anchors.verticalCenter: bubble.verticalCenter
        x: frame.selfMsg ? bubble.x - width - 6 * Theme.dp : bubble.x + bubble.width + 6 * Theme.dp
    }

    Image {
        objectName: "messageFailed"
        visible: frame.failed && !frame.centred
        source: visible ? "qrc:/images/ico_msg_load_error.svg" : ""
        width: 18 * Theme.dp
        height: width
        anchors.verticalCenter: bubble.verticalCenter
        x: frame.selfMsg ? bubble.x - width - 6 * Theme.dp : bubble.x + bubble.width + 6 * Theme.dp
        MouseArea {
            id: failedArea
            anchors.fill: parent
            enabled: frame.selfMsg
            hoverEnabled: true
            onClicked: frame.resend()
        }
        PlainToolTip {
            visible: failedArea.containsMouse && frame.failReason !== ""
            text: frame.failReason
        }
    }
}
