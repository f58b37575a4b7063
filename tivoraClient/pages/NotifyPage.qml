import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "qrc:/panels"
import "qrc:/panels/chat"

// The notification column: the private-message requests and system notices entries, the private-message
// conversations, and the search.
Rectangle {
    id: notifyPage
    objectName: "notifyPage"

    color: "#FFFFFF"

    function search(keywords) {
        searchContactPanel.keywords = keywords
        if (keywords === "")
            ConversationService.clearSearchContact()
        else
            ConversationService.searchContact(keywords)
    }

    SearchPanel {
        id: searchPanel
        anchors.top: parent.top
        width: parent.width
        onKeywordsChanged: notifyPage.search(keywords)
    }

    Column {
        id: entries
        anchors.top: searchPanel.bottom
        width: parent.width
        Repeater {
            model: [{text: "私信请求", module: "privateMessages", icon: "qrc:/images/icon_message.svg"},
                    {text: "系统通知", module: "systemNotify", icon: "qrc:/images/ico_nav_notify.svg"}]
            delegate: Rectangle {
                objectName: modelData.module + "Entry"
                width: entries.width
                height: 56 * Theme.dp
                color: entryArea.containsMouse ? "#F2F5FA" : "#FFFFFF"
                Image {
                    id: entryIcon
                    x: 12 * Theme.dp
                    anchors.verticalCenter: parent.verticalCenter
                    width: 36 * Theme.dp
                    height: width
                    source: modelData.icon
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.left: entryIcon.right
                    anchors.leftMargin: 10 * Theme.dp
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData.text
                    font.pixelSize: 14 * Theme.dp
                }
                MouseArea {
                    id: entryArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: MainPageEvents.loadSubMenu(modelData.module)
                }
            }
        }
    }

    Text {
        id: privateTitle
        objectName: "privateMessagesTitle"
        anchors.top: entries.bottom
        textFormat: Text.PlainText
        leftPadding: 16 * Theme.dp
        topPadding: 10 * Theme.dp
        bottomPadding: 6 * Theme.dp
        text: "私信通知"
        color: "#999999"
        font.pixelSize: 12 * Theme.dp
    }

    ListView {
        id: privateConversations
        objectName: "privateConversationList"
        anchors.top: privateTitle.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        model: ConversationService.getPrivateMessageConversationListModel()
        ScrollBar.vertical: ScrollBar {}

        delegate: ConversationItem {
            readonly property var conversation: model.objectModelRole
            width: privateConversations.width
            loadsConversation: false
            conversationKey: conversation ? conversation.conversationId : ""
            userOrGroupId: conversation ? conversation.itemId : ""
            userOrGroupName: conversation ? conversation.conversationName : ""
            userOrGroupPhoto: conversation ? conversation.conversationPhoto : ""
            itemTime: conversation ? conversation.lastMessageTime : null
            itemMessage: conversation ? conversation.lastMessage : ""
            itemUnreadCount: conversation ? conversation.unreadCount : 0
            itemMode: conversation ? conversation.chatMode : 0
            itemType: conversation ? conversation.chatType : 0
            onClicked: {
                MainPageEvents.loadSubMenu("privateMessageConversation")
                MainPageEvents.loadPrivateMessageConversationContainer({
                    "itemKey": conversationKey, "userId": userOrGroupId, "chatMode": itemMode, "chatType": itemType})
            }
            onRightClicked: {
                deleteMenu.conversationId = conversationKey
                deleteMenu.popup(this, xM, yM)
            }
        }
    }

    Menu {
        id: deleteMenu
        property string conversationId: ""
        MenuItem {
            text: "删除聊天"
            onTriggered: {
                if (typeof ConversationService.deleteConversationMessage === "function")
                    ConversationService.deleteConversationMessage(deleteMenu.conversationId)
                else
                    console.warn("NotifyPage: ConversationService.deleteConversationMessage is not available")
            }
        }
    }

    SearchContactPanel {
        id: searchContactPanel
        anchors.top: searchPanel.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        visible: keywords !== ""
        onSearchItemClicked: {
            MainPageEvents.createConversation(args)
            searchPanel.keywords = ""
            notifyPage.search("")
        }
    }
}
