import QtQuick 2.12
import QtQuick.Layouts 1.12
import QtQuick.Window 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "../controls"
import "../panels"
import "container"
import "qrc:/js/WebReply.js" as WebReply
import "qrc:/js/WindowPlace.js" as WindowPlace

// The desk's main page: the navigation bar, the list of the chosen module and its container, the agent's name
// and status in the title bar, the customer-service settings, the new-contact search, and the transfer
// requests and answers of other agents.
Rectangle {
    id: mainPage
    objectName: "mainPage"

    // The agent's status: 1 online, 2 busy (as the status chooser reports it), as the customer-service web API
    // holds it: from the login reply, then from each change it accepted.
    property int agentStatus: 1
    // The status asked for and not yet answered (0: none); while one waits, no other is asked for.
    property int requestedStatus: 0
    // A change whose answer did not come: the service is asked what it holds (its agent record).
    property bool checkingStatus: false
    // Why the change got no answer.
    property string statusReason: ""
    property string agentName: ""
    // The open conversation's name, shown in the title bar over the conversations only.
    property string windowRemark: ""
    property string currentModule: "message"
    // The answers to a transfer request.
    readonly property int transferAccepted: 1
    readonly property int transferRefused: 0
    readonly property var moduleIndexes: ({"message": 0, "contacts": 1, "notify": 2, "setting": 3, "search": 4})
    readonly property var containerIndexes: ({"message": 0, "contacts": 1, "notify": 2, "setting": 3, "search": 0})
    readonly property var notifyIndexes: ({"privateMessages": 0, "systemNotify": 1, "privateMessageConversation": 2})
    readonly property var settingIndexes: ({"QuickReplySetting": 0, "CusterMemberMannager": 1, "ServerSetting": 2,
                                               "GeneralSettingPage": 3, "PrivacySettingPage": 4, "FeedbackPage": 5,
                                               "HotkeySetting": 6})
    property var transferPopup: null
    // This agent's answer to another agent's request, until the service confirms it: {"name", "accepted"}.
    property var transferAnswer: null
    property var tipsPopup: null

    color: "#FFFFFF"

    function display(text) {
        tooltipDialog.display(text)
    }

    // Another module: the drawer beside a conversation closes, and the title bar names no conversation there.
    function enterModule(module) {
        if (module !== "message")
            MainWindowEvents.closeDrawer()
        currentModule = module
    }

    function loadMenu(moduleName) {
        if (notifyIndexes[moduleName] !== undefined) {
            enterModule("notify")
            moduleTabView.currentIndex = moduleIndexes["notify"]
            moduleContainerTabView.currentIndex = containerIndexes["notify"]
            notifyPageTabView.currentIndex = notifyIndexes[moduleName]
            return
        }
        if (settingIndexes[moduleName] !== undefined) {
            enterModule("setting")
            moduleTabView.currentIndex = moduleIndexes["setting"]
            moduleContainerTabView.currentIndex = containerIndexes["setting"]
            settingPageTabView.currentIndex = settingIndexes[moduleName]
            return
        }
        if (moduleIndexes[moduleName] === undefined) {
            console.warn("MainPage loadMenu: no module", moduleName)
            return
        }
        enterModule(moduleName)
        moduleTabView.currentIndex = moduleIndexes[moduleName]
        moduleContainerTabView.currentIndex = containerIndexes[moduleName]
    }

    function statusText(status) {
        return status === 2 ? "忙碌" : "在线"
    }

    function openStatusDialog(x, y) {
        if (requestedStatus !== 0 || checkingStatus) {
            console.log("MainPage: a status change is still waiting for the service")
            return
        }
        statusDialog.x = x
        statusDialog.y = y
        statusDialog.customStatus = agentStatus
        statusDialog.open()
    }

    // The status shown changes once the service took it; a refusal is said. One change at a time.
    function updateStatus(status) {
        if (requestedStatus !== 0 || checkingStatus)
            return
        requestedStatus = status
        CustomerMannager.setOnlineStatus(status)
    }

    function statusAnswered(code, jsonObject, reason) {
        var status = requestedStatus
        if (code === 1) {
            requestedStatus = 0
            agentStatus = status
            console.log("MainPage status:", statusText(status))
            return
        }
        if (WebReply.noAnswer(code)) {
            // No answer: the service may have made the change all the same. What it holds is asked and shown.
            checkingStatus = true
            statusReason = WebReply.refusal(code, jsonObject, reason)
            mainNotice.show("状态更改未获应答（" + statusReason + "），正在向客服服务确认…", false)
            statusRecheck.start()
            return
        }
        requestedStatus = 0
        mainNotice.show("状态未能改为" + statusText(status) + "：" + WebReply.refusal(code, jsonObject, reason), true)
    }

    // The agent's record as the service holds it, after a change that went unanswered: asked again a few times
    // while it does not hold the change yet.
    function statusChecked(code, jsonObject, reason, last) {
        var asked = requestedStatus
        var held = code === 1 && jsonObject.data ? parseInt(jsonObject.data.status, 10) : 0
        if (held === 1 || held === 2)
            agentStatus = held
        if (held === asked) {
            statusRecheck.stop()
        } else if (statusRecheck.again()) {
            return
        }
        checkingStatus = false
        requestedStatus = 0
        if (held !== 1 && held !== 2) {
            mainNotice.show("状态未能确认：" + WebReply.refusal(code, jsonObject, reason) + "，仍显示"
                            + statusText(agentStatus), true)
            return
        }
        console.log("MainPage status held by the service:", statusText(held))
        if (held === asked)
            mainNotice.show("客服服务应答迟缓，状态已改为" + statusText(held), false)
        else
            mainNotice.show("状态未能改为" + statusText(asked) + "：" + statusReason + "，当前为" + statusText(held),
                            true)
    }

    function createWindow(url, properties) {
        var component = Qt.createComponent(url)
        if (component.status !== Component.Ready) {
            console.warn("MainPage: " + url + " could not be created:", component.errorString())
            return null
        }
        return component.createObject(mainPage, properties)
    }

    // Another agent asks to hand over a conversation: the agent accepts or refuses in a window of its own.
    function showTransferRequest(jsonObject) {
        console.log("===SigUITransferConversation=== from", jsonObject.fromId, "to", jsonObject.toId)
        var request = {"toId": String(jsonObject.toId || ""), "fromId": String(jsonObject.fromId || ""),
                       "itemKey": String(jsonObject.itemKey || ""),
                       "conversationId": String(jsonObject.conversationId || ""),
                       "userName": String(jsonObject.userName || ""),
                       "contentText": String(jsonObject.userName || "")}
        if (transferPopup)
            transferPopup.destroy()
        transferPopup = createWindow("qrc:/panels/cards/ConversationTransferPopup.qml", request)
        if (!transferPopup)
            return
        transferPopup.ok.connect(function () { answerTransfer(request, transferAccepted) })
        transferPopup.cancel.connect(function () { answerTransfer(request, transferRefused) })
        WindowPlace.showOver(transferPopup, mainPage.Window.window)
    }

    function answerTransfer(request, approvStatus) {
        transferAnswer = {"name": request.userName, "accepted": approvStatus === transferAccepted}
        CustomerMannager.approvTransferConversationApply(request.fromId, request.conversationId, approvStatus)
    }

    // The service's word on this agent's answer to another agent's request.
    function transferAnswered(code, jsonObject, reason) {
        var answer = transferAnswer
        transferAnswer = null
        if (!answer)
            return
        var what = (answer.accepted ? "接受" : "拒绝") + answer.name + "的会话转移"
        if (code === 1)
            mainNotice.show("已" + what + (answer.accepted ? "，顾客的会话将出现在会话中" : ""), false)
        else if (WebReply.noAnswer(code))
            mainNotice.show(what + "未获应答：" + WebReply.refusal(code, jsonObject, reason), true)
        else
            mainNotice.show("未能" + what + "：" + WebReply.refusal(code, jsonObject, reason), true)
    }

    // The other agent's answer to this agent's request.
    function showTransferAnswer(jsonObject) {
        var accepted = parseInt(jsonObject.approvStatus, 10) === transferAccepted
        var tips = accepted ? "会话转移成功!" : String(jsonObject.userName || "") + " 取消了本次会话转移申请"
        console.log("MainPage transfer answer:", tips)
        if (!tipsPopup)
            tipsPopup = createWindow("qrc:/panels/cards/TransferTipsPopup.qml", {})
        if (!tipsPopup)
            return
        // The conversation is the other agent's now.
        if (accepted)
            DeskConversations.handOver(String(jsonObject.conversationId || ""), String(jsonObject.userName || ""))
        tipsPopup.contentTips = tips
        tipsPopup.isVisibleLogo = accepted
        tipsPopup.btnVisible = false
        WindowPlace.showOver(tipsPopup, mainPage.Window.window)
        tipsPopup.closeTips()
    }

    Component.onCompleted: {
        var account = AccountSerivce.getLoginAccount()
        agentName = String(account.loginName || account.userName || "")
        if (account.status === 1 || account.status === 2)
            agentStatus = account.status
        console.log("MainPage status at login:", statusText(agentStatus))
        var notice = AccountSerivce.takeLoginNotice()
        if (notice !== "")
            mainNotice.show(notice, true)
        console.log("Mainpage onCompleted.")
    }

    NavigationPanel {
        id: navigationPanel
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        onLoadMenu: mainPage.loadMenu(moduleName)
    }

    StackLayout {
        id: moduleTabView
        objectName: "moduleTabView"
        anchors.left: navigationPanel.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 250 * Theme.dp

        Loader { source: "qrc:/pages/ConversationListPage.qml" }
        Loader { source: "qrc:/pages/ContactsListPage.qml" }
        Loader { source: "qrc:/pages/NotifyPage.qml" }
        Loader { source: "qrc:/pages/SettingPage.qml" }
        SearchNewContactPanel { objectName: "searchNewContactPanel" }
    }

    Rectangle {
        id: separator
        anchors.left: moduleTabView.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 1
        color: "#E7EBF4"
    }

    Item {
        id: titleBar
        anchors.left: separator.right
        anchors.right: parent.right
        anchors.top: parent.top
        height: 40 * Theme.dp

        Row {
            id: agentRow
            anchors.left: parent.left
            anchors.leftMargin: 20 * Theme.dp
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8 * Theme.dp

            Text {
                objectName: "agentName"
                anchors.verticalCenter: parent.verticalCenter
                text: mainPage.agentName
                textFormat: Text.PlainText
                color: "#070707"
                font.pixelSize: 14 * Theme.dp
            }
            Text {
                objectName: "agentStatus"
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: mainPage.statusText(mainPage.agentStatus)
                color: mainPage.agentStatus === 2 ? "#FFCE00" : "#60CB3F"
                font.pixelSize: 13 * Theme.dp
                // The status itself opens the chooser, as its arrow does.
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -4 * Theme.dp
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        var point = mapToItem(mainPage, mouse.x, mouse.y)
                        mainPage.openStatusDialog(point.x, point.y)
                    }
                }
            }
            Image {
                objectName: "statusOpen"
                anchors.verticalCenter: parent.verticalCenter
                width: 12 * Theme.dp
                height: 12 * Theme.dp
                source: "qrc:/images/ico_status_open.svg"
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -6 * Theme.dp
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        var point = mapToItem(mainPage, mouse.x, mouse.y)
                        mainPage.openStatusDialog(point.x, point.y)
                    }
                }
            }
            Text {
                objectName: "winWindowRemark"
                anchors.verticalCenter: parent.verticalCenter
                text: mainPage.currentModule === "message" ? mainPage.windowRemark : ""
                textFormat: Text.PlainText
                color: "#666666"
                elide: Text.ElideRight
                font.pixelSize: 14 * Theme.dp
            }
        }

        Row {
            id: windowButtons
            anchors.right: parent.right
            anchors.rightMargin: 8 * Theme.dp
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12 * Theme.dp

            Image {
                objectName: "imgWinMinWindow"
                width: 14 * Theme.dp
                height: 14 * Theme.dp
                source: "qrc:/images/ico_win_min.svg"
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -4 * Theme.dp
                    onClicked: MainWindowEvents.minMainWindow()
                }
            }
            Image {
                objectName: "imgWinMaxWindow"
                width: 14 * Theme.dp
                height: 14 * Theme.dp
                source: "qrc:/images/ico_win_max.svg"
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -4 * Theme.dp
                    onClicked: MainWindowEvents.maxMainWindow()
                }
            }
            Image {
                objectName: "imgWinCloseWindow"
                width: 14 * Theme.dp
                height: 14 * Theme.dp
                source: "qrc:/images/ico_win_close.svg"
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -4 * Theme.dp
                    onClicked: {
                        MainWindowEvents.closeDrawer()
                        MainWindowEvents.closeMainWindow()
                    }
                }
            }
        }
    }

    StackLayout {
        id: moduleContainerTabView
        objectName: "moduleContainerTabView"
        anchors.left: separator.right
        anchors.right: parent.right
        anchors.top: titleBar.bottom
        anchors.bottom: parent.bottom

        Loader { source: "qrc:/pages/container/ConversationTabView.qml" }
        Loader { source: "qrc:/pages/container/ContactTabView.qml" }

        StackLayout {
            id: notifyPageTabView
            objectName: "notifyPageTabView"

            Loader { source: "qrc:/pages/notify/PrivateMessagesPage.qml" }
            Loader { source: "qrc:/pages/notify/SystemNotifyPage.qml" }
            Loader { source: "qrc:/pages/container/PrivateMessageConversationTabView.qml" }
        }

        StackLayout {
            id: settingPageTabView
            objectName: "settingPageTabView"

            Loader { source: "qrc:/pages/setting/QuickReplyPage.qml" }
            Loader { source: "qrc:/pages/setting/CustomerMannagerPage.qml" }
            Loader { source: "qrc:/pages/setting/CustomerServerSettingPage.qml" }
            Loader { source: "qrc:/pages/setting/GeneralSettingPage.qml" }
            Loader { source: "qrc:/pages/setting/PrivacySettingPage.qml" }
            Loader { source: "qrc:/pages/setting/FeedbackPage.qml" }
            Loader { source: "qrc:/pages/setting/HotkeySettingPage.qml" }
        }
    }

    ServiceRecheck {
        id: statusRecheck
        readOperation: "customer"
        ask: CustomerMannager.customer
        onAnswered: mainPage.statusChecked(code, jsonObject, reason, last)
    }

    Loader {
        id: statusLoader
        source: "qrc:/controls/CustomStatusDialog.qml"
    }
    readonly property var statusDialog: statusLoader.item

    Connections {
        target: statusLoader.item
        function onSigUpdateStatus(status) {
            mainPage.updateStatus(status)
        }
    }

    // Below the chat's title bar, clear of 转移 and 结束会话; it goes by itself after a while.
    DeskNotice {
        id: mainNotice
        objectName: "mainNotice"
        seconds: 10
        anchors.horizontalCenter: moduleContainerTabView.horizontalCenter
        anchors.top: titleBar.bottom
        anchors.topMargin: 44 * Theme.dp
    }

    // Whatever module is open: delivered messages the store could not keep (a full disk), told once per run of
    // refusals. Below the place of the other notices, long enough to be read.
    DeskNotice {
        id: storeNotice
        objectName: "storeNotice"
        seconds: 5
        anchors.horizontalCenter: moduleContainerTabView.horizontalCenter
        anchors.top: titleBar.bottom
        anchors.topMargin: 92 * Theme.dp
    }

    PopupDialog {
        id: tooltipDialog
        objectName: "tooltipDialog"
        anchors.centerIn: moduleContainerTabView
        z: 10
    }

    Image {
        id: mainMask
        objectName: "mainMask"
        anchors.fill: parent
        z: 20
        fillMode: Image.Pad
        visible: !AppBackstageEvents.getIsInitLoaded()
        source: "qrc:/images/browse/loding.svg"
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onWheel: wheel.accepted = true
        }
    }

    Connections {
        target: MainPageEvents
        function onLoadSubMenu(moduleName) {
            mainPage.loadMenu(moduleName)
        }
        function onCreateConversation(args) {
            if (args.chatType === ChatType.STRANGER)
                mainPage.display("暂不支持陌生人聊天!")
        }
        function onSetWindowRemark(remark) {
            mainPage.windowRemark = remark
        }
        function onClearConversationContainer() {
            mainPage.windowRemark = ""
        }
    }

    Connections {
        target: ConversationService
        function onReceivedMessagesNotKept(notice) {
            storeNotice.show(notice, true)
        }
    }

    Connections {
        target: CustomerMannager
        function onSigWebReply(operation, code, jsonObject, reason) {
            if (operation === "setOnlineStatus" && mainPage.requestedStatus !== 0 && !mainPage.checkingStatus)
                mainPage.statusAnswered(code, jsonObject, reason)
            else if (operation === "approvTransferConversationApply")
                mainPage.transferAnswered(code, jsonObject, reason)
        }
        function onSigUITransferConversation(jsonObject) {
            mainPage.showTransferRequest(jsonObject)
        }
        function onSigUIApprovConversationNotify(jsonObject) {
            mainPage.showTransferAnswer(jsonObject)
        }
    }

    Connections {
        target: AppBackstageEvents
        function onDataInitOver() {
            mainMask.visible = false
        }
    }
}
