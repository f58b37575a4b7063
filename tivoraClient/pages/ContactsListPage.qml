import QtQuick 2.12
import QtQuick.Controls 2.12
import QtGraphicalEffects 1.12
import TivoraService 1.0
import TivoraUIEvents 1.0
import "../controls"
import "../panels"
import "../panels/contact"
import "qrc:/js/CardShare.js" as CardShare

// The contacts tab: the search field, the new-friends and groups entries, and the friends sorted into letter
// sections with an index bar.
Rectangle {
    id: root
    objectName: "contactsListPage"

    readonly property var sectionArray: ["A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
                                         "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "#"]
    property string menuUserId: ""
    property string menuUserName: ""
    property string menuUserPhoto: ""

    // The first row of the section lab, or -1.
    function getIndexFromLab(lab) {
        var model = contactListView.model
        if (!model)
            return -1
        for (var row = 0; row < model.rowCount(); ++row) {
            var key = model.data(model.index(row, 0), 260)
            if (key && key.charAt(0) === lab)
                return row
        }
        return -1
    }

    function openConversation(userId, userName, userPhoto) {
        MainPageEvents.createConversation({"chatMode": ChatMode.SINGLE, "chatType": ChatType.FRIEND,
                                              "userId": userId, "userName": userName, "userPhoto": userPhoto})
    }

    color: "#FFFFFF"

    // Whether the friends' and the groups' sections of the search result show all their hits.
    property bool userUnfolded: false
    property bool groupUnfolded: false

    function search(keywords) {
        searchContactPanel.keywords = keywords
        if (keywords === "") {
            ConversationService.clearSearchContact()
            return
        }
        ConversationService.markSearchGui()
        userUnfolded = false
        groupUnfolded = false
        ConversationService.searchContact(keywords)
        updateFooters()
    }

    // A section with more hits than it shows ends in "显示全部(n)", an unfolded one in "收起".
    function updateFooters() {
        var users = ConversationService.getRemainContact()
        var groups = ConversationService.getRemainGroup()
        searchContactPanel.showAllUserTextText = userUnfolded ? "收起" : "显示全部(" + users + ")"
        searchContactPanel.showAllUserGroupTextText = groupUnfolded ? "收起" : "显示全部(" + groups + ")"
        searchContactPanel.showAllUserTextVisible = users > 0
        searchContactPanel.showAllUserGroupTextVisible = groups > 0
    }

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

    Component.onCompleted: contactListView.model = ContactService.getContactModel()

    SearchPanel {
        id: searchPanel
        anchors.top: parent.top
        width: parent.width
        onKeywordsChanged: root.search(keywords)
    }

    // While a keyword is typed the results cover the entries and the list.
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
        onFoldOrUnfold: root.toggleSection(str)
        onFindFriendClick: ContactService.startFindFriendGui()
    }

    Connections {
        target: searchContactPanel.listView
        function onCountChanged() {
            if (searchContactPanel.keywords !== "")
                root.updateFooters()
        }
    }

    Column {
        id: header
        anchors.top: searchPanel.bottom
        width: parent.width
        visible: !searchContactPanel.visible

        Repeater {
            model: [{"name": "contactNewFriends", "text": "新的朋友", "icon": "qrc:/images/ico_new_friend.svg"},
                    {"name": "contactMyGroups", "text": "我的群组", "icon": "qrc:/images/icon_group.svg"},
                    {"name": "contactFileHelper", "text": "文件小助手", "icon": "qrc:/images/ico_file_helper.png"}]

            MouseArea {
                objectName: modelData.name
                width: header.width
                height: 56 * Theme.dp
                hoverEnabled: true
                onClicked: {
                    if (index === 0)
                        MainPageEvents.loadContactContainer("qrc:/pages/container/NewFriendListPage.qml", {})
                    else if (index === 1)
                        MainPageEvents.loadContactContainer("qrc:/pages/container/GroupItemListPage.qml",
                                                            {"title": "我的群组", "groupType": 0})
                    else
                        MainPageEvents.loadContactContainer("qrc:/pages/container/FileHelperPage.qml", {})
                }

                Rectangle {
                    anchors.fill: parent
                    color: parent.containsMouse ? "#E7EBF4" : "transparent"
                }
                Rectangle {
                    id: iconBack
                    x: 16 * Theme.dp
                    anchors.verticalCenter: parent.verticalCenter
                    width: 36 * Theme.dp
                    height: 36 * Theme.dp
                    radius: width / 2
                    // The file helper's picture is a round avatar of its own.
                    visible: index < 2
                    gradient: Gradient {
                        GradientStop { position: 0.0; color: index === 0 ? "#FF4B4B" : "#3D7EFF" }
                        GradientStop { position: 1.0; color: index === 0 ? "#FF71C4" : "#6397FE" }
                    }
                    Image {
                        anchors.centerIn: parent
                        width: 20 * Theme.dp
                        height: 20 * Theme.dp
                        sourceSize: Qt.size(width, height)
                        source: modelData.icon
                    }
                }
                Image {
                    visible: index === 2
                    anchors.fill: iconBack
                    sourceSize: Qt.size(width, height)
                    source: visible ? modelData.icon : ""
                }
                Text {
                    anchors.left: iconBack.right
                    anchors.leftMargin: 12 * Theme.dp
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: modelData.text
                    color: "#070707"
                    font.pixelSize: 14
                }
                Rectangle {
                    objectName: "contactNewFriendsPoint"
                    visible: index === 0 && ContactService.isHasNewFriends
                    anchors.right: parent.right
                    anchors.rightMargin: 24 * Theme.dp
                    anchors.verticalCenter: parent.verticalCenter
                    width: 8 * Theme.dp
                    height: width
                    radius: width / 2
                    color: "#FF2F2F"
                }
            }
        }

        Text {
            objectName: "contactFriendsHeader"
            x: 16 * Theme.dp
            height: 28 * Theme.dp
            verticalAlignment: Text.AlignVCenter
            textFormat: Text.PlainText
            text: "好友 (" + contactListView.count + ")"
            color: "#666666"
            font.pixelSize: 12
        }
    }

    ListView {
        id: contactListView
        objectName: "contactListView"
        visible: !searchContactPanel.visible
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: indexBar.left
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        section.property: "pinyinCode"
        section.criteria: ViewSection.FirstCharacter
        section.delegate: Text {
            x: 16 * Theme.dp
            height: 24 * Theme.dp
            verticalAlignment: Text.AlignVCenter
            textFormat: Text.PlainText
            text: section
            color: "#070707"
            font.pixelSize: 12
        }
        delegate: ContactItem {
            width: contactListView.width
            itemId: model.userId
            itemName: model.userRemark.length > 0 ? model.userRemark : model.userName
            itemPhoto: model.headPhoto
            itemType: model.userType
            onSigClicked: MainPageEvents.loadContactContainer("qrc:/pages/container/ContactDetailPage.qml",
                                                              {"userId": model.userId, "userType": model.userType})
            onSigRightClicked: {
                root.menuUserId = model.userId
                root.menuUserName = itemName
                root.menuUserPhoto = model.headPhoto
                contactMenu.popup()
            }
        }
    }

    Column {
        id: indexBar
        objectName: "contactIndexBar"
        visible: !searchContactPanel.visible
        anchors.right: parent.right
        anchors.top: header.bottom
        width: 20 * Theme.dp

        Repeater {
            model: [{"icon": "qrc:/images/ico_anchor_group.svg", "hover": "qrc:/images/ico_anchor_group_ico.svg",
                     "name": "我的群组"},
                    {"icon": "qrc:/images/ico_anchor_attentionAndFuns.svg",
                     "hover": "qrc:/images/ico_anchor_attentionAndFuns_ico.svg", "name": "关注和粉丝"},
                    {"icon": "qrc:/images/ico_anchor_friend.svg", "hover": "qrc:/images/ico_anchor_friend_ico.svg",
                     "name": "好友"}]

            Image {
                objectName: "contactAnchor" + index
                width: 16 * Theme.dp
                height: 16 * Theme.dp
                sourceSize: Qt.size(width, height)
                source: anchorArea.containsMouse ? modelData.hover : modelData.icon
                MouseArea {
                    id: anchorArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onEntered: {
                        menuTipText.text = modelData.name
                        menuTipPopup.y = parent.y
                        menuTipPopup.open()
                    }
                    onExited: menuTipPopup.close()
                    onClicked: {
                        // The followings-and-fans anchor offers both lists; the others go to the top of the list.
                        if (index === 1) {
                            menuTipPopup.close()
                            // Beside the anchor, to its left, whatever the cursor's last known position.
                            fansMenu.popup(parent, -fansMenu.width - 4 * Theme.dp, 0)
                        } else {
                            contactListView.positionViewAtBeginning()
                        }
                    }
                }
            }
        }
        Repeater {
            model: root.sectionArray

            Text {
                width: indexBar.width
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                text: modelData
                color: letterArea.containsMouse ? "#6397FE" : "#999999"
                font.pixelSize: 10
                MouseArea {
                    id: letterArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: {
                        var row = root.getIndexFromLab(modelData)
                        if (row >= 0)
                            contactListView.positionViewAtIndex(row, ListView.Beginning)
                    }
                }
            }
        }
    }

    Popup {
        id: menuTipPopup
        x: root.width - indexBar.width - width - 4 * Theme.dp
        padding: 4
        background: Rectangle {
            color: "#53535E"
            radius: 3
        }
        contentItem: Text {
            id: menuTipText
            textFormat: Text.PlainText
            color: "#FFFFFF"
            font.pixelSize: 11
        }
    }

    Menu {
        id: contactMenu
        objectName: "contactMenu"
        background: Rectangle {
            implicitWidth: 120 * Theme.dp
            color: "#FFFFFF"
            border.color: "#E7EBF4"
        }

        MenuItem {
            objectName: "contactMenuMessage"
            text: "发送消息"
            onTriggered: root.openConversation(root.menuUserId, root.menuUserName, root.menuUserPhoto)
        }
        MenuItem {
            objectName: "contactMenuShare"
            text: "分享名片"
            onTriggered: CardShare.open("ContactsListPage", root, "分享名片", root.menuUserId, root.menuUserName,
                                        root.menuUserPhoto)
        }
        MenuItem {
            objectName: "contactMenuDelete"
            text: "删除好友"
            onTriggered: {
                messageDialog.userId = root.menuUserId
                messageDialog.contentText = "确定删除当前好友“" + root.menuUserName + "”?"
                messageDialog.show()
            }
        }
    }

    Menu {
        id: fansMenu
        objectName: "contactFansMenu"
        background: Rectangle {
            implicitWidth: 120 * Theme.dp
            color: "#FFFFFF"
            border.color: "#E7EBF4"
        }

        MenuItem {
            objectName: "contactMenuFans"
            text: qsTr("我的粉丝")
            onTriggered: MainPageEvents.loadContactContainer("qrc:/pages/container/FunsListPage.qml", {})
        }
        MenuItem {
            objectName: "contactMenuAttention"
            text: qsTr("我的关注")
            onTriggered: MainPageEvents.loadContactContainer("qrc:/pages/container/AttentionListPage.qml", {})
        }
    }

    MessageDialog {
        id: messageDialog
        objectName: "contactDeleteConfirm"
        onOk: ContactService.deleteFriend(userId)
    }
}
