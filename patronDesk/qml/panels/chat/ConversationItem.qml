import QtQuick 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "qrc:/controls"
import "qrc:/js/PhotoSource.js" as PhotoSource

// One conversation of the desk's list: photo, unread badge, name, time and the last message or the draft. A row
// under 已离线 is drawn faded; one handed to another agent says to whom in place of its last message. Which group a
// customer's conversation stands in is the service's word (DeskConversations), never the row's: nothing a customer
// writes moves it.
Rectangle {
    id: conversationItem
    objectName: "conversationItem"

    property string conversationKey: ""
    property var currentUserModel: null
    property bool isVisibleSenderName: itemMode === ChatMode.GROUP
    property bool isShowTopTip: false
    property bool isShowDoNotDisturb: false
    property bool isShowAtMy: false
    property string userOrGroupId: ""
    property string userOrGroupName: ""
    property string userOrGroupPhoto: ""
    property string draftMsg: ""
    property var itemTime
    property int itemUnreadCount: 0
    property int itemMode: 0
    property int itemType: 0
    property string itemYesterday: "昨天"
    property string itemMessage: ""
    property string itemMessageSenderName: ""
    property string itemMessageSenderUserId: ""
    property string itemMessageId: ""
    property bool loadsConversation: true
    // The row stands in the offline group.
    property bool offline: false
    property bool current: conversationKey !== "" && conversationKey === ConversationService.currentConversationKey
    // The agent this conversation was handed to, "" while it is this agent's.
    property string handedOverTo: ""

    signal rightClicked(real xM, real yM)
    signal clicked()
    signal topActionClick()
    signal doNotDisturbActionClick()
    signal deleteActionClick()

    function timeText(time, now) {
        if (time === undefined || time === null)
            return ""
        var date = new Date(time)
        if (isNaN(date.getTime()) || date.getTime() <= 0)
            return ""
        var today = new Date(now === undefined ? Date.now() : now)
        today.setHours(0, 0, 0, 0)
        var yesterday = new Date(today.getTime())
        yesterday.setDate(yesterday.getDate() - 1)
        if (date >= today)
            return Qt.formatDateTime(date, "hh:mm")
        if (date >= yesterday)
            return itemYesterday
        return Qt.formatDateTime(date, "yy/M/d")
    }

    function unreadText(count) {
        return count > 99 ? "99+" : String(count)
    }

    function messageText(message) {
        var text = message === undefined || message === null ? "" : String(message)
        try {
            var parsed = JSON.parse(text)
            if (parsed && typeof parsed === "object" && parsed.msgContent !== undefined)
                text = String(parsed.msgContent)
        } catch (error) {
            // Plain text as it stands.
        }
        return text.replace(/[\r\n]+/g, " ")
    }

    function open() {
        if (!loadsConversation) {
            conversationItem.clicked()
            return
        }
        MainPageEvents.loadConversationContainer({
            "itemKey": conversationKey, "userId": userOrGroupId, "chatMode": itemMode, "chatType": itemType,
            "isMsgTop": isShowTopTip, "itemName": userOrGroupName, "itemPhoto": userOrGroupPhoto,
            "isMsgDoNotDisturb": isShowDoNotDisturb})
        conversationItem.clicked()
    }

    function readHandover() {
        handedOverTo = conversationKey !== "" ? DeskConversations.handedOverTo(conversationKey) : ""
    }

    onConversationKeyChanged: readHandover()
    Component.onCompleted: readHandover()

    Connections {
        target: DeskConversations
        function onSessionChanged(conversationId) {
            if (conversationId === conversationItem.conversationKey)
                conversationItem.readHandover()
        }
    }

    height: 64 * Theme.dp
    color: current ? "#E7EFFF" : (hoverArea.containsMouse ? "#F2F5FA" : (isShowTopTip ? "#F7F8FA" : "#FFFFFF"))

    RoundImage {
        id: photo
        objectName: "conversationPhoto"
        x: 12 * Theme.dp
        anchors.verticalCenter: parent.verticalCenter
        width: 40 * Theme.dp
        height: width
        opacity: conversationItem.offline ? 0.5 : 1
        defaultSource: PhotoSource.defaultHead(conversationItem.itemMode, conversationItem.itemType)
        source: PhotoSource.photoSource(conversationItem.userOrGroupPhoto)
    }

    RedPoint {
        objectName: "unreadBadge"
        visible: conversationItem.itemUnreadCount > 0
        anchors.right: photo.right
        anchors.top: photo.top
        anchors.rightMargin: -6 * Theme.dp
        anchors.topMargin: -4 * Theme.dp
        text: conversationItem.unreadText(conversationItem.itemUnreadCount)
        color: conversationItem.isShowDoNotDisturb ? "#C4C9D3" : "#FF3E3D"
    }

    Text {
        id: nameText
        objectName: "conversationName"
        textFormat: Text.PlainText
        anchors.left: photo.right
        anchors.leftMargin: 10 * Theme.dp
        anchors.right: timeLabel.left
        anchors.rightMargin: 6 * Theme.dp
        y: 12 * Theme.dp
        elide: Text.ElideRight
        text: conversationItem.userOrGroupName
        color: conversationItem.offline ? "#999999" : "#333333"
        font.pixelSize: 14 * Theme.dp
    }

    Text {
        id: timeLabel
        objectName: "conversationTime"
        textFormat: Text.PlainText
        anchors.right: parent.right
        anchors.rightMargin: 12 * Theme.dp
        anchors.verticalCenter: nameText.verticalCenter
        text: conversationItem.timeText(conversationItem.itemTime)
        color: "#999999"
        font.pixelSize: 11 * Theme.dp
    }

    Text {
        objectName: "conversationMessage"
        textFormat: Text.PlainText
        anchors.left: nameText.left
        anchors.right: parent.right
        anchors.rightMargin: 30 * Theme.dp
        y: 36 * Theme.dp
        elide: Text.ElideRight
        maximumLineCount: 1
        text: conversationItem.handedOverTo !== "" ? "已转移给" + conversationItem.handedOverTo
              : conversationItem.draftMsg !== "" ? "[草稿]" + conversationItem.draftMsg
                                                 : conversationItem.messageText(conversationItem.itemMessage)
        color: "#999999"
        font.pixelSize: 12 * Theme.dp
    }

    Image {
        objectName: "doNotDisturbMark"
        visible: conversationItem.isShowDoNotDisturb
        anchors.right: parent.right
        anchors.rightMargin: 12 * Theme.dp
        y: 38 * Theme.dp
        width: 14 * Theme.dp
        height: width
        source: "qrc:/images/ico_do_not_disturb.svg"
    }

    MouseArea {
        id: hoverArea
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: {
            if (mouse.button === Qt.RightButton)
                conversationItem.rightClicked(mouse.x, mouse.y)
            else
                conversationItem.open()
        }
    }
}
