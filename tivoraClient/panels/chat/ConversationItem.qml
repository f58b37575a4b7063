import QtQuick 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "qrc:/controls"
import "qrc:/js/PhotoSource.js" as PhotoSource

// One conversation row: photo, name, time of the last message, the last message or the draft, unread badge and
// marks. A left click opens the conversation; a right click asks for the row menu.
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
    property string itemToday: ""
    property string itemYesterday: "昨天"
    property string itemMessage: ""
    property string itemMessageSenderName: ""
    property string itemMessageSenderUserId: ""
    // Whether a left click opens the conversation in the conversation container (the private-message list
    // opens its own container on clicked instead).
    property bool loadsConversation: true
    property bool current: conversationKey !== "" && conversationKey === ConversationService.currentConversationKey

    signal rightClicked(real xM, real yM)
    signal clicked()
    signal topActionClick()
    signal doNotDisturbActionClick()
    signal deleteActionClick()

    // The time of the last message: "hh:mm" the same day, "昨天" the day before, else "yy/M/d".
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

    // The unread badge: the count, "99+" above 99.
    function unreadText(count) {
        return count > 99 ? "99+" : String(count)
    }

    // The last message on one line: the "msgContent" of the row's JSON text, the text itself when it is no JSON.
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
        if (itemMode === ChatMode.GROUP)
            GroupService.getGroupInfo(userOrGroupId)
        MainPageEvents.loadConversationContainer({
            "itemKey": conversationKey, "userId": userOrGroupId, "chatMode": itemMode, "chatType": itemType,
            "isMsgTop": isShowTopTip, "itemName": userOrGroupName, "itemPhoto": userOrGroupPhoto,
            "isMsgDoNotDisturb": isShowDoNotDisturb, "isAtMy": isShowAtMy})
        conversationItem.clicked()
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
        defaultSource: PhotoSource.defaultHead(conversationItem.itemMode, conversationItem.itemType)
        source: conversationItem.itemType === ChatType.FILEHELPER ? PhotoSource.defaultHeadFileHelper
                                                                  : conversationItem.photoSource()
    }

    // A photo named by its key on the file server (the account's own, on the conversation with oneself) is fetched
    // from there, as the navigation's is; web, resource and local addresses as the other pages show them.
    function photoSource() {
        return PhotoSource.personPhotoSource(userOrGroupPhoto, function (key) { return AppCommon.photoSource(key) })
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
        anchors.rightMargin: (officialMark.visible ? officialMark.width + 4 * Theme.dp : 0) + 6 * Theme.dp
        y: 12 * Theme.dp
        elide: Text.ElideRight
        text: conversationItem.itemType === ChatType.FILEHELPER && conversationItem.userOrGroupName === ""
              ? "文件小助手" : conversationItem.userOrGroupName
        font.pixelSize: 14 * Theme.dp
    }

    // A robot's row carries the official mark after its name.
    Image {
        id: officialMark
        objectName: "officialMark"
        visible: conversationItem.itemMode === ChatMode.ROTBOT
        x: nameText.x + nameText.paintedWidth + 4 * Theme.dp
        anchors.verticalCenter: nameText.verticalCenter
        width: 14 * Theme.dp
        height: width
        source: visible ? "qrc:/images/icon_official.png" : ""
    }

    // A pinned row's mark in its top right corner.
    Image {
        objectName: "topTipsMark"
        visible: conversationItem.isShowTopTip
        anchors.top: parent.top
        anchors.right: parent.right
        width: 12 * Theme.dp
        height: width
        source: visible ? "qrc:/images/browse/topTips.svg" : ""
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

    Row {
        anchors.left: nameText.left
        anchors.right: parent.right
        anchors.rightMargin: 30 * Theme.dp
        y: 36 * Theme.dp
        spacing: 2 * Theme.dp
        Text {
            id: markText
            objectName: "conversationMark"
            textFormat: Text.PlainText
            visible: text !== ""
            text: conversationItem.isShowAtMy ? "[有人@我]" : (conversationItem.draftMsg !== "" ? "[草稿]" : "")
            color: "#FF3E3D"
            font.pixelSize: 12 * Theme.dp
        }
        Text {
            objectName: "conversationMessage"
            textFormat: Text.PlainText
            width: parent.width - (markText.visible ? markText.width + 2 * Theme.dp : 0)
            elide: Text.ElideRight
            maximumLineCount: 1
            // A group row's last message comes with its sender's name in front from the list model.
            text: conversationItem.draftMsg !== "" && !conversationItem.isShowAtMy
                  ? conversationItem.draftMsg
                  : conversationItem.messageText(conversationItem.itemMessage)
            color: "#999999"
            font.pixelSize: 12 * Theme.dp
        }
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
