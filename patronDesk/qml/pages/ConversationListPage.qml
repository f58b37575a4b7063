import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "qrc:/controls"
import "qrc:/panels"
import "qrc:/panels/chat"

// The desk's conversation column: the conversations in progress ("会话中") and the customers who went
// offline ("已离线(n)人"), each group folding open and shut, with the same row menu; the search results while a
// keyword is typed.
Rectangle {
    id: conversationListPage
    objectName: "conversationListPage"

    property string menuKey: ""
    property bool activeExpanded: true
    property bool offlineExpanded: true
    readonly property var activeModel: ConversationService.getConversationListDataModel()
    readonly property var offlineModel: ConversationService.getConversationListOfflineDataModel()
    // The customers who left or whose session ended; those another agent took stand there too, uncounted.
    readonly property int offlineCount: DeskConversations.offlineCount
    property alias conversationList: activeListView
    property alias offlineList: offlineListView

    function search(keywords) {
        if (keywords === "") {
            ConversationService.clearSearchContact()
            searchContactPanel.keywords = ""
            return
        }
        ConversationService.markSearchGui()
        searchContactPanel.keywords = keywords
        ConversationService.searchContact(keywords)
    }

    function openRowMenu(row, x, y, pinned, muted, key) {
        menuKey = key
        pinAction.text = pinned ? "取消置顶" : "置顶"
        muteAction.text = muted ? "取消免打扰" : "消息免打扰"
        rowMenu.popup(row, x, y)
    }

    color: "#FFFFFF"

    // The words of a row's draft: the plain text the chat page keeps beside the input's HTML.
    function draftText(draftMessage) {
        if (!draftMessage || typeof draftMessage !== "object")
            return ""
        if (typeof draftMessage.text === "string")
            return draftMessage.text
        return typeof draftMessage.content === "string" ? ConversationService.draftMsgFormat(draftMessage.content) : ""
    }

    SearchPanel {
        id: searchPanel
        anchors.top: parent.top
        width: parent.width
        onKeywordsChanged: conversationListPage.search(keywords)
    }

    Flickable {
        id: groups
        anchors.top: searchPanel.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        contentHeight: groupColumn.height
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: groupColumn
            width: groups.width

            ConversationGroupHeader {
                objectName: "activeHeader"
                title: "会话中"
                expanded: conversationListPage.activeExpanded
                onToggled: conversationListPage.activeExpanded = !conversationListPage.activeExpanded
            }

            ListView {
                id: activeListView
                objectName: "conversationListView"
                width: parent.width
                height: conversationListPage.activeExpanded ? contentHeight : 0
                visible: conversationListPage.activeExpanded
                interactive: false
                model: conversationListPage.activeModel
                delegate: rowDelegate
            }

            ConversationGroupHeader {
                objectName: "offlineHeader"
                title: "已离线(" + conversationListPage.offlineCount + ")人"
                expanded: conversationListPage.offlineExpanded
                onToggled: conversationListPage.offlineExpanded = !conversationListPage.offlineExpanded
            }

            ListView {
                id: offlineListView
                objectName: "offlineListView"
                width: parent.width
                height: conversationListPage.offlineExpanded ? contentHeight : 0
                visible: conversationListPage.offlineExpanded
                interactive: false
                model: conversationListPage.offlineModel
                delegate: rowDelegate
            }
        }
    }

    Component {
        id: rowDelegate
        ConversationItem {
            width: ListView.view ? ListView.view.width : 0
            offline: ListView.view === offlineListView
            conversationKey: model.conversationId
            userOrGroupId: model.itemId
            userOrGroupName: model.itemName
            userOrGroupPhoto: model.itemPhoto
            itemTime: model.lastMessageTime
            itemMessage: model.lastMessage
            itemUnreadCount: model.unreadCount
            itemMode: model.chatMode
            itemType: model.chatType
            itemMessageSenderName: model.lastMessageSenderName
            itemMessageSenderUserId: model.lastMessageSenderUserId
            itemMessageId: model.lastMesssageId
            draftMsg: conversationListPage.draftText(model.draftMessage)
            isShowTopTip: model.isShowTop
            isShowDoNotDisturb: model.isDoNotDisturb
            isShowAtMy: model.isAtMy
            onRightClicked: conversationListPage.openRowMenu(this, xM, yM, isShowTopTip, isShowDoNotDisturb,
                                                             conversationKey)
        }
    }

    // What the server refused of the row menu's changes, said beside the rows.
    DeskNotice {
        id: listNotice
        objectName: "listNotice"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16 * Theme.dp
    }

    Connections {
        target: ConversationService
        function onConversationSettingRefused(itemKey, text) {
            listNotice.show(text, true)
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
        }
        onFindFriendClick: searchPanel.keywords = ""
    }

    CustomContextMenu {
        id: rowMenu
        MenuItem {
            id: pinAction
            objectName: "pinAction"
            onTriggered: ConversationService.setTopConversation(conversationListPage.menuKey)
        }
        MenuItem {
            id: muteAction
            objectName: "muteAction"
            onTriggered: ConversationService.setDoNotDisturb(conversationListPage.menuKey)
        }
        MenuItem {
            text: "删除聊天"
            onTriggered: ConversationService.deleteConversation(conversationListPage.menuKey)
        }
    }
}
