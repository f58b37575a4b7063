import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "qrc:/controls"
import "qrc:/panels"
import "qrc:/panels/chat"
import "qrc:/js/Units.js" as Units

// The conversation column: the search field, the conversation list with its row menu, and the search results
// while a keyword is typed.
Rectangle {
    id: conversationListPage
    objectName: "conversationListPage"

    property int showAllUserContent: 0
    property int showAllUserGroupContent: 0
    property int currentMsgTopIndex: -1
    property bool userUnfolded: false
    property bool groupUnfolded: false
    property string menuKey: ""
    // The conversation a row menu asked to pin, mute or delete: a refusal of it is shown here.
    property string askedKey: ""
    property alias conversationList: conversationListView
    property alias searchContactPanel: searchContactPanel
    property alias searchPanel: searchPanel

    // The draft shown in a row: the plain text of its draft; none for an empty one ("{}").
    function draftText(draftMessage) {
        if (draftMessage === undefined || draftMessage === null)
            return ""
        // The chat page keeps the input's HTML as "content" beside its plain "text".
        var text = typeof draftMessage === "string" ? draftMessage
                                                    : (typeof draftMessage.content === "string"
                                                       ? draftMessage.content : JSON.stringify(draftMessage))
        if (text === "" || text === "{}")
            return ""
        if (typeof ConversationService.draftMsgFormat !== "function") {
            console.warn("ConversationListPage: ConversationService.draftMsgFormat is not available")
            return ""
        }
        return ConversationService.draftMsgFormat(text)
    }

    function search(keywords) {
        if (keywords === "") {
            ConversationService.clearSearchContact()
            searchContactPanel.keywords = ""
            return
        }
        ConversationService.markSearchGui()
        userUnfolded = false
        groupUnfolded = false
        searchContactPanel.keywords = keywords
        ConversationService.searchContact(keywords)
        updateFooters()
    }

    function updateFooters() {
        showAllUserContent = ConversationService.getRemainContact()
        showAllUserGroupContent = ConversationService.getRemainGroup()
        searchContactPanel.showAllUserTextText = userUnfolded ? "收起" : "显示全部(" + showAllUserContent + ")"
        searchContactPanel.showAllUserGroupTextText = groupUnfolded ? "收起" : "显示全部(" + showAllUserGroupContent + ")"
        searchContactPanel.showAllUserTextVisible = showAllUserContent > 0
        searchContactPanel.showAllUserGroupTextVisible = showAllUserGroupContent > 0
    }

    // A footer that offers "显示全部" unfolds its section; one that reads "收起" folds it.
    function toggleSection(which) {
        if (which === "group") {
            groupUnfolded = !groupUnfolded
            ConversationService.setGroupFoldOrUnfold(groupUnfolded)
        } else {
            userUnfolded = !userUnfolded
            ConversationService.setContactFoldOrUnfold(userUnfolded)
        }
        updateFooters()
    }

    function leaveSearch() {
        searchPanel.keywords = ""
        search("")
    }

    function serviceCall(name, args) {
        if (typeof ConversationService[name] !== "function") {
            console.warn("ConversationListPage: ConversationService." + name + " is not available")
            return
        }
        ConversationService[name].apply(ConversationService, args)
    }

    function openRowMenu(row, x, y, pinned, muted, key) {
        menuKey = key
        pinAction.text = pinned ? "取消置顶" : "置顶"
        muteAction.text = muted ? "取消免打扰" : "消息免打扰"
        rowMenu.popup(row, x, y)
    }

    // The next row after currentMsgTopIndex with unread messages, put at the top of the view.
    function nextUnread() {
        var model = conversationListView.model
        if (!model)
            return
        var rows = model.rowCount()
        for (var step = 1; step <= rows; ++step) {
            var row = (currentMsgTopIndex + step) % rows
            if (model.data(model.index(row, 0), 271) > 0) {
                currentMsgTopIndex = row
                conversationListView.positionViewAtIndex(row, ListView.Beginning)
                return
            }
        }
    }

    color: "#FFFFFF"

    SearchPanel {
        id: searchPanel
        anchors.top: parent.top
        width: parent.width
        onKeywordsChanged: conversationListPage.search(keywords)
    }

    ListView {
        id: conversationListView
        objectName: "conversationListView"
        anchors.top: searchPanel.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        model: ConversationService.getConversationListDataModel()
        ScrollBar.vertical: ScrollBar {}

        delegate: ConversationItem {
            width: conversationListView.width
            conversationKey: model.conversationId
            userOrGroupId: model.itemId
            // The shown name is the remark where there is one; a group without one shows the group's name.
            userOrGroupName: model.itemName !== "" ? model.itemName : model.itemTrueName
            userOrGroupPhoto: model.itemPhoto
            itemTime: model.lastMessageTime
            itemMessage: model.lastMessage
            itemUnreadCount: model.unreadCount
            itemMode: model.chatMode
            itemType: model.chatType
            itemMessageSenderName: model.lastMessageSenderName
            itemMessageSenderUserId: model.lastMessageSenderUserId
            isShowTopTip: model.isShowTop
            isShowDoNotDisturb: model.isDoNotDisturb
            isShowAtMy: model.isAtMy
            draftMsg: conversationListPage.draftText(model.draftMessage)
            onRightClicked: conversationListPage.openRowMenu(this, xM, yM, isShowTopTip, isShowDoNotDisturb,
                                                             conversationKey)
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
            conversationListPage.leaveSearch()
        }
        onFoldOrUnfold: conversationListPage.toggleSection(str)
        onFindFriendClick: conversationListPage.leaveSearch()
    }

    Connections {
        target: searchContactPanel.listView
        function onCountChanged() {
            if (searchContactPanel.keywords !== "")
                conversationListPage.updateFooters()
        }
    }

    CustomContextMenu {
        id: rowMenu
        MenuItem {
            id: pinAction
            objectName: "pinAction"
            onTriggered: {
                conversationListPage.askedKey = conversationListPage.menuKey
                conversationListPage.serviceCall("setTopConversation", [conversationListPage.menuKey])
            }
        }
        MenuItem {
            id: muteAction
            objectName: "muteAction"
            onTriggered: {
                conversationListPage.askedKey = conversationListPage.menuKey
                conversationListPage.serviceCall("setDoNotDisturb", [conversationListPage.menuKey])
            }
        }
        MenuItem {
            text: "删除聊天"
            onTriggered: {
                conversationListPage.askedKey = conversationListPage.menuKey
                ConversationService.deleteConversation(conversationListPage.menuKey)
            }
        }
    }

    PopupDialog {
        id: refusalTip
        objectName: "conversationListTip"
        anchors.horizontalCenter: parent.horizontalCenter
        y: parent.height / 3
        z: 10
    }

    MessageDialog {
        id: errorDialog
        isVisibleButtonCancel: false
    }

    Connections {
        target: ConversationService
        function onConversationSettingRefused(key, text) {
            if (key !== conversationListPage.askedKey)
                return
            conversationListPage.askedKey = ""
            refusalTip.display(text)
        }
        function onSigCreateGroupPhoto(groupId, userId, isJoin) {
            // The view reads its group when it is made.
            Units.create("ConversationListPage", "qrc:/panels/message/CreateGroupPhotoView.qml",
                         conversationListPage, {"groupId": groupId, "userId": userId, "isJoin": isJoin}, false)
        }
    }

    Connections {
        target: GroupService
        function onResponse_createGroupMember(jsonObject) {
            if (jsonObject.code === 0) {
                // The new group's row is shown in the list, not under an earlier search.
                conversationListPage.leaveSearch()
                MainPageEvents.createConversation({"chatMode": ChatMode.GROUP, "chatType": ChatType.FRIEND,
                                                   "itemKey": jsonObject.itemKey, "userId": jsonObject.groupId,
                                                   "userName": jsonObject.groupName,
                                                   "userPhoto": jsonObject.groupPhoto})
                return
            }
            console.warn("ConversationListPage: creating the group failed: code", jsonObject.code, jsonObject.error)
            errorDialog.contentText = jsonObject.error ? String(jsonObject.error) : ""
            errorDialog.show()
        }
    }

    Connections {
        target: MainPageEvents
        function onDoubleTopMessage() {
            conversationListPage.nextUnread()
        }
    }
}
