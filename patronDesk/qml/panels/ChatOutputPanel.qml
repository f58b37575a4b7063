import QtQuick 2.12
import QtQuick.Window 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "qrc:/controls"
import "qrc:/js/WebReply.js" as WebReply
import "qrc:/js/WindowPlace.js" as WindowPlace

// The desk's chat output panel: the client's panel with the agent's transfer of the conversation to another
// agent online and the end of the customer's session in its title bar, the quick-reply drawer beside it, and
// order cards among the messages.
ClientChatOutputPanel {
    id: deskChatOutputPanel
    objectName: "chatOutputPanel"

    property var transferDialog: null
    property var transferTips: null
    // How long the tip of an accepted transfer request waits for the other agent's answer.
    property int answerWaitMs: 5000
    // What the customer-service web API said to the last request of this panel: {"code", "message"}.
    property var lastReply: ({})
    // The conversation is with a customer: not with a colleague (a contact), the agent himself or a group. Only a
    // customer's conversation is handed over or ended, and it gets the desk's drawer instead of the client's chat
    // settings (which offer groups and the black list).
    readonly property bool customerChat: chatMode === ChatMode.SINGLE && DeskConversations.isCustomer(friendId)
    // Moves on when the service changes the conversation's session, which the two below read again.
    property int sessionRevision: 0
    // The agent the conversation was handed to ("" while it is this agent's).
    readonly property string handedOverTo: sessionRevision >= 0 && itemKey !== ""
                                           ? DeskConversations.handedOverTo(itemKey) : ""
    // The customer's session is this agent's and in progress: only then is it handed over or ended.
    readonly property bool sessionOpen: sessionRevision >= 0 && itemKey !== "" && DeskConversations.inSession(itemKey)
    // 结束会话 asked and not answered yet: it is not asked twice.
    property bool stopping: false

    // The body unit of a message type: the order card for orders, the client's bodies otherwise.
    function bodyUrl(msgType, mode) {
        if (msgType === MsgType.Order)
            return "qrc:/panels/message/OrderBody.qml"
        if (mode === ChatMode.ROTBOT && msgType === MsgType.TEXT)
            return "qrc:/panels/message/RobotTextBody.qml"
        if (mode === ChatMode.ROTBOT && msgType === MsgType.IMAGE)
            return "qrc:/panels/message/RobotImageBody.qml"
        return bodyUrls[msgType] || ""
    }

    function createWindow(url, properties) {
        var component = Qt.createComponent(url)
        if (component.status !== Component.Ready) {
            console.warn("ChatOutputPanel: " + url + " could not be created:", component.errorString())
            return null
        }
        return component.createObject(deskChatOutputPanel, properties || {})
    }

    // "转移": the agents online, then the request to the chosen one while a tip stands for the wait.
    function openTransfer() {
        var account = AccountSerivce.getLoginAccount()
        console.log("ChatOutputPanel transfer account:", account.userName, "role:", account.role)
        if (!transferDialog) {
            transferDialog = createWindow("qrc:/panels/cards/TransferListDialog.qml", {"itemKey": itemKey})
            if (!transferDialog)
                return
            transferDialog.sigOk.connect(requestTransfer)
        }
        WindowPlace.showOver(transferDialog, deskChatOutputPanel.Window.window)
    }

    function requestTransfer(userId) {
        console.log("SelectCardDialog userId:", userId)
        if (!transferTips)
            transferTips = createWindow("qrc:/panels/cards/TransferTipsPopup.qml", {})
        if (transferTips) {
            transferTips.contentTips = "会话转移中…"
            transferTips.tipsShowMs = 1500
            WindowPlace.showOver(transferTips, deskChatOutputPanel.Window.window)
        }
        CustomerMannager.applyTransferConversation(userId, itemKey)
    }

    // The session ended at the service: the conversation leaves 会话中 for the offline group, where a new session
    // of the customer brings it back. Without an answer nobody knows whether it ended: the agent reads so, and the
    // conversation stays where it is.
    function sessionStopped(code, reason) {
        stopping = false
        if (code !== 1) {
            var said = WebReply.noAnswer(code) ? "结束会话未获应答：" + WebReply.refusal(code, lastReply, reason)
                                                 + "，会话是否结束未知，可稍后再试"
                                               : "结束会话失败：" + WebReply.refusal(code, lastReply, reason)
            sessionNotice.show(said, true)
            return
        }
        DeskConversations.endSession(itemKey)
        sessionNotice.show("会话已结束，已移至已离线", false)
    }

    // "结束会话": asked first, then the customer's session ends.
    function confirmStop() {
        if (!sessionOpen || stopping)
            return
        WindowPlace.showOver(stopDialog, deskChatOutputPanel.Window.window)
    }

    function stopSession() {
        if (!sessionOpen || stopping)
            return
        stopping = true
        CustomerMannager.stopCustomConversation(friendId)
    }

    function openQuickMenu() {
        MainWindowEvents.openDrawer("qrc:/pages/drawer/QuickMenuPage.qml",
                                    {"userId": friendId, "userName": itemName, "userPhoto": itemPhoto})
    }

    // The gear: a customer's conversation opens the desk's drawer; any other the client's settings.
    function openSetting() {
        if (customerChat) {
            openQuickMenu()
            return
        }
        if (chatMode === ChatMode.GROUP) {
            if (!groupModel || groupModel.isRemoved !== true)
                MainWindowEvents.openDrawer("qrc:/pages/drawer/GroupDetailPage.qml",
                                            {"itemKey": itemKey, "groupId": friendId})
        } else if (chatMode === ChatMode.SINGLE) {
            MainWindowEvents.openDrawer("qrc:/pages/drawer/ChatSettingPage.qml",
                                        {"friendId": friendId, "friendName": title, "friendPhoto": itemPhoto})
        }
    }

    // Opened once the event loop has run: the panel of the conversation open before is destroyed then, and its
    // destruction closes the drawer.
    Component.onCompleted: {
        if (customerChat)
            Qt.callLater(openQuickMenu)
    }

    Connections {
        target: CustomerMannager
        function onSigWebReply(operation, code, jsonObject, reason) {
            if (operation !== "applyTransferConversation" && operation !== "stopCustomConversation")
                return
            deskChatOutputPanel.lastReply = {"code": code, "message": jsonObject.message || "", "reason": reason}
            if (operation === "stopCustomConversation" && deskChatOutputPanel.stopping)
                deskChatOutputPanel.sessionStopped(code, reason)
        }
        function onSigUIExecute(status) {
            console.log("=====onSigUIExecute=====", status)
            // Hidden, not closed: a window under the application-modal tip takes no close request.
            if (deskChatOutputPanel.transferDialog)
                deskChatOutputPanel.transferDialog.hide()
            var tips = deskChatOutputPanel.transferTips
            if (!tips)
                return
            // Asked: the tip stands for the wait until the other agent's answer (which the main page shows), a few
            // seconds at most. Refused: the agent reads why.
            if (status === 1) {
                tips.tipsShowMs = deskChatOutputPanel.answerWaitMs
            } else if (WebReply.noAnswer(status)) {
                // The request may have reached the service: the other agent's answer may still come.
                tips.contentTips = "会话转移未获应答：" + WebReply.refusal(status, deskChatOutputPanel.lastReply,
                                                                   deskChatOutputPanel.lastReply.reason)
                                   + "，若对方接受将另行提示"
                tips.tipsShowMs = 4000
            } else {
                tips.contentTips = "会话转移失败：" + WebReply.refusal(status, deskChatOutputPanel.lastReply,
                                                                 deskChatOutputPanel.lastReply.reason)
                tips.tipsShowMs = 3000
            }
            console.log("ChatOutputPanel transfer tip:", tips.contentTips)
            tips.closeTips()
        }
        function onSigUIApprovConversationNotify(jsonObject) {
            if (deskChatOutputPanel.transferTips)
                deskChatOutputPanel.transferTips.hide()
        }
    }

    Connections {
        target: DeskConversations
        function onSessionChanged(conversationId) {
            if (conversationId === deskChatOutputPanel.itemKey)
                deskChatOutputPanel.sessionRevision++
        }
    }

    // A conversation handed to another agent: a line at the foot of the messages says to whom.
    Rectangle {
        objectName: "handedOverLine"
        z: 6
        visible: deskChatOutputPanel.handedOverTo !== ""
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 36 * Theme.dp
        color: "#FFF4E8"

        Text {
            objectName: "handedOverText"
            anchors.centerIn: parent
            width: parent.width - 40 * Theme.dp
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            textFormat: Text.PlainText
            text: "会话已转移给" + deskChatOutputPanel.handedOverTo + "，由其继续接待"
            color: "#FF9D33"
            font.pixelSize: 13 * Theme.dp
        }
    }

    DeskNotice {
        id: sessionNotice
        objectName: "sessionNotice"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 56 * Theme.dp
    }

    Row {
        objectName: "deskActions"
        z: 5
        visible: deskChatOutputPanel.customerChat && deskChatOutputPanel.sessionOpen
        anchors.right: parent.right
        anchors.rightMargin: 56 * Theme.dp
        y: 12 * Theme.dp
        spacing: 10 * Theme.dp

        Rectangle {
            objectName: "btnTransfer"
            width: 56 * Theme.dp
            height: 24 * Theme.dp
            radius: 3 * Theme.dp
            color: "#FF9D33"
            Text {
                anchors.centerIn: parent
                text: "转移"
                color: "#FFFFFF"
                font.pixelSize: 12 * Theme.dp
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: deskChatOutputPanel.openTransfer()
            }
        }

        Rectangle {
            objectName: "btnStopSession"
            width: 72 * Theme.dp
            height: 24 * Theme.dp
            radius: 3 * Theme.dp
            color: "#FF5858"
            Text {
                anchors.centerIn: parent
                text: "结束会话"
                color: "#FFFFFF"
                font.pixelSize: 12 * Theme.dp
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: deskChatOutputPanel.confirmStop()
            }
        }
    }

    MessageDialog {
        id: stopDialog
        objectName: "stopSessionDialog"
        contentText: "你还有消息需要处理,请处理后离开!"
        buttonOkText: "强制离开"
        buttonOkColor: "#FF5858"
        onOk: deskChatOutputPanel.stopSession()
    }
}
