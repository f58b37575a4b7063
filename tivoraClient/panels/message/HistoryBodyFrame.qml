import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraService 1.0
import TivoraUIEvents 1.0
import "qrc:/js/PhotoSource.js" as PhotoSource
import "qrc:/js/MsgContextMenuScript.js" as MenuScript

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

    function openMenu(x, y) {
        var message = {"isSelfMsg": isSelfMsg, "msgState": msgState,
                       "msgTime": messageModel ? messageModel.msgTime : 0}
        MenuScript.clearMenu(historyMenu)
        historyMenu.copyActionEnabled = menuKinds.indexOf("copy") >= 0
        for (var i = 0; i < menuKinds.length; ++i) {
            var kind = menuKinds[i]
            if (kind === "forward") MenuScript.addForwardMenuAction(historyMenu, historyBody)
            else if (kind === "open") MenuScript.addOpenMenuAction(historyMenu, historyBody)
            else if (kind === "receive" && MenuScript.redownloadApplies(message))
                MenuScript.addReceiveAgainMenuAction(historyMenu, historyBody)
            else if (kind === "redownload" && MenuScript.redownloadApplies(message))
                MenuScript.addRedownloadMenuAction(historyMenu, historyBody)
            else if (kind === "resend" && MenuScript.resendApplies(message))
                MenuScript.addResendMenuAction(historyMenu, historyBody)
            else if (kind === "retract" && MenuScript.retractApplies(message))
                MenuScript.addRetractMenuAction(historyMenu, historyBody)
            else if (kind === "saveAs") MenuScript.addSaveAsMenuAction(historyMenu, historyBody)
            else if (kind === "delete") MenuScript.addDeleteMenuAction(historyMenu, historyBody)
        }
        historyMenu.popup(historyBody, x, y)
    }

    width: parent ? parent.width : 300
    height: Math.max(contentText.visible ? contentText.implicitHeight : 0,
                     contentPicture.visible ? contentPicture.height : 0) + 8

    Text {
        id: contentText
        width: parent.width
        visible: historyBody.text !== ""
        text: historyBody.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: "#333333"
        font.pixelSize: 14 * Theme.dp
    }

    Image {
        id: contentPicture
        visible: historyBody.picture !== ""
        width: Math.min(160 * Theme.dp, historyBody.width)
        height: visible ? 120 * Theme.dp : 0
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        sourceSize: Qt.size(width, height)
        source: historyBody.picture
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
