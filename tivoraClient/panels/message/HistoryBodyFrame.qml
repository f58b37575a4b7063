import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraService 1.0
import TivoraUIEvents 1.0
import "qrc:/js/PhotoSource.js" as PhotoSource
import "qrc:/js/MsgContextMenuScript.js" as MenuScript
import "qrc:/js/MessageText.js" as MessageText

// A message in the history drawer: a short text or a picture, and a menu of the actions this kind offers
// (menuKinds). The history units are this frame with their kind's content.
Item {
    id: historyBody

    property var messageModel: null
    property string itemKey: ""
    property int msgState: messageModel ? messageModel.msgState : 0
    property int processValue: 0
    property string text: ""
    property string picture: ""
    property bool isSelfMsg: messageModel ? messageModel.isSelfMsg : false
    // Of "forward", "open", "receive", "redownload", "resend", "retract", "saveAs", "delete", "copy".
    property var menuKinds: []

    signal sigForward(int operationType, string localMsgId)

    function localId() { return messageModel ? messageModel.localMsgId : "" }

    // The message's file as it was when the row was made (the model does not announce changes of it).
    property string localFile: ""
    Component.onCompleted: localFile = messageModel ? String(messageModel.localFilePath || "") : ""

    function forwardMenuActionFuntion() { sigForward(0, localId()) }
    function openMenuActionFuntion() {
        ConversationService.openFile(messageModel.localFilePath, itemKey, localId(), messageModel.msgType)
    }
    function receiveAgainMenuActionFuntion() {
        ConversationService.receiveAgainMessage(itemKey, localId(), messageModel.msgType)
    }
    function redownloadMenuActionFuntion() {
        ConversationService.receiveAgainDownloadFile(itemKey, localId(), messageModel.msgType)
    }
    function redsendMenuActionFuntion() {
        ConversationService.resendMessage(localId(), messageModel.to, messageModel.chatMode, messageModel.msgType)
    }
    function retractActionFuntion() {
        ConversationService.retractMessage(messageModel.chatType, localId(), messageModel.from, messageModel.to)
    }
    function saveAsMenuActionFuntion() { ConversationService.saveHistoryAsFile(messageModel.localFilePath) }
    function deleteMenuActionFuntion() { ConversationService.deleteMessage(itemKey, localId()) }

    // Whether the menu offers an entry of this kind for the message as it is now.
    function menuApplies(kind) {
        var message = {"isSelfMsg": isSelfMsg, "msgState": msgState,
                       "msgTime": messageModel ? messageModel.msgTime : 0}
        if (kind === "receive" || kind === "redownload")
            return MenuScript.redownloadApplies(message)
        if (kind === "resend")
            return MenuScript.resendApplies(message)
        if (kind === "retract")
            return MenuScript.retractApplies(message)
        return true
    }

    function openMenu(x, y) {
        historyMenu.copyActionEnabled = menuKinds.indexOf("copy") >= 0
        MenuScript.buildMenu(historyMenu, historyBody, menuKinds, historyBody.menuApplies, false)
        historyMenu.popup(historyBody, x, y)
    }

    // The kind's content: a text (converted as the chat converts it when richText is set), a picture (with the
    // play mark over a video's preview), a file (its icon, name and size), and a link under it (actionText).
    property bool richText: false
    property bool playMark: false
    property string fileName: ""
    property real fileSize: 0
    property string actionText: ""
    signal actionClicked()

    // The first body's content of the message (an object; a text is parsed).
    function content() {
        var bodies = messageModel ? messageModel.msgBody : []
        if (!bodies || bodies.length === undefined || bodies.length === 0)
            return {}
        var value = bodies[0].msgContent
        if (typeof value === "object" && value !== null)
            return value
        try {
            var parsed = JSON.parse(String(value || ""))
            return parsed && typeof parsed === "object" ? parsed : {}
        } catch (error) {
            console.warn("HistoryBodyFrame: the content of message " + localId() + " is no JSON:", error)
            return {}
        }
    }

    width: parent ? parent.width : 300
    height: Math.max(contentText.visible ? contentText.height : 0,
                     contentPicture.visible ? contentPicture.height : 0,
                     fileCard.visible ? fileCard.height : 0)
            + (actionLink.visible ? actionLink.height + 4 * Theme.dp : 0) + 8

    Text {
        id: contentText
        objectName: "historyText"
        width: parent.width
        visible: historyBody.text !== "" && !fileCard.visible
        text: historyBody.richText ? MessageText.convertText(historyBody.text, EmojiMap.emojiNames, 24, false)
                                   : historyBody.text
        textFormat: historyBody.richText ? Text.RichText : Text.PlainText
        wrapMode: Text.Wrap
        color: "#333333"
        font.pixelSize: 14 * Theme.dp
        onLinkActivated: MessageText.openLink(link)
    }

    Image {
        id: contentPicture
        objectName: "historyPicture"
        visible: historyBody.picture !== ""
        width: Math.min(160 * Theme.dp, historyBody.width)
        height: visible ? 120 * Theme.dp : 0
        fillMode: Image.PreserveAspectFit
        horizontalAlignment: Image.AlignLeft
        asynchronous: true
        sourceSize: Qt.size(width, height)
        source: historyBody.picture

        Image {
            objectName: "historyPlayMark"
            visible: historyBody.playMark
            x: (contentPicture.paintedWidth - width) / 2
            anchors.verticalCenter: parent.verticalCenter
            width: 36 * Theme.dp
            height: width
            source: visible ? "qrc:/images/icon_video_menu_play.svg" : ""
        }
    }

    Item {
        id: fileCard
        objectName: "historyFile"
        visible: historyBody.fileName !== ""
        width: Math.min(240 * Theme.dp, historyBody.width)
        height: visible ? 48 * Theme.dp : 0
        Image {
            id: fileIcon
            objectName: "historyFileIcon"
            anchors.verticalCenter: parent.verticalCenter
            width: 36 * Theme.dp
            height: width
            source: fileCard.visible ? MessageText.fileIcon(historyBody.fileName) : ""
        }
        Text {
            id: fileNameText
            anchors.left: fileIcon.right
            anchors.leftMargin: 8 * Theme.dp
            anchors.right: parent.right
            y: 4 * Theme.dp
            elide: Text.ElideMiddle
            textFormat: Text.PlainText
            text: MessageText.shownFileName(historyBody.fileName)
            font.pixelSize: 13 * Theme.dp
        }
        Text {
            objectName: "historyFileSize"
            anchors.left: fileNameText.left
            anchors.top: fileNameText.bottom
            anchors.topMargin: 2 * Theme.dp
            textFormat: Text.PlainText
            text: historyBody.fileSize > 0 ? MessageText.formatFileSize(historyBody.fileSize) : ""
            color: "#999999"
            font.pixelSize: 12 * Theme.dp
        }
    }

    Text {
        id: actionLink
        objectName: "historyAction"
        visible: historyBody.actionText !== ""
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 4
        textFormat: Text.PlainText
        text: historyBody.actionText
        color: "#3D7EFF"
        font.pixelSize: 12 * Theme.dp
        MouseArea {
            anchors.fill: parent
            anchors.margins: -4 * Theme.dp
            cursorShape: Qt.PointingHandCursor
            onClicked: historyBody.actionClicked()
        }
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onClicked: historyBody.openMenu(mouse.x, mouse.y)
    }

    MsgContextMenu {
        id: historyMenu
        onCopyAction: {
            if (historyBody.messageModel)
                ConversationService.copyMessage(historyBody.itemKey, historyBody.localId())
        }
    }
}
