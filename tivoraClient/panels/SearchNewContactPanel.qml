import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraService 1.0
import TivoraUIEvents 1.0
import "../controls"
import "search"
import "cards"

// The search of a new contact by exact mobile number, with the found user and what can be done with it. Placed by
// the customer-service desk's main page, whose contact service offers the search and its signals; elsewhere the
// connections find none of them and the panel stays idle.
Rectangle {
    id: root
    objectName: "searchNewContactPanel"

    property string selfUserId: ""

    function startSearch() {
        var keyword = txtSearch.text.trim()
        if (keyword.length === 0 || typeof ContactService.requestSearchNewContactList !== "function")
            return
        busyIndicator.running = true
        secheNullView.visible = false
        ContactService.requestSearchNewContactList(keyword)
    }

    function showUser(user) {
        searchModel.clear()
        searchModel.append({"userId": user.userId || "", "userName": user.userName || "",
                            "headPhoto": user.headPhoto || "", "userMobile": user.userMobile || "",
                            "userSex": user.userSex || 0, "userArea": user.userArea || "",
                            "userRemark": user.userRemark || "", "userSign": user.userSign || "",
                            "relationType": user.relationType === undefined ? -1 : user.relationType,
                            "relationDelType": user.relationDelType === undefined ? -1 : user.relationDelType})
    }

    color: "#FFFFFF"

    Component.onCompleted: {
        selfUserId = AccountSerivce.getLoginUserId()
        console.log("SearchNewContactPanel selfUserId:", selfUserId)
    }

    ListModel {
        id: searchModel
    }

    Connections {
        target: ContactService
        ignoreUnknownSignals: true
        function onSignalSearchSuccess(jsonObject) {
            busyIndicator.running = false
            root.showUser(jsonObject)
        }
        function onSignalSearchFriend(jsonObject) {
            busyIndicator.running = false
            searchModel.clear()
            secheNullView.visible = true
        }
        function onResponse_addFriend(jsonObject) {
            console.log("SearchNewContactPanel onResponse_addFriend jsonObject.code:", jsonObject.code)
            tooltipPopup.display(jsonObject.code === 0 ? "好友申请已发送!" : "好友申请失败:" + jsonObject.error)
        }
    }

    Rectangle {
        id: searchBox
        x: 16 * Theme.dp
        y: 16 * Theme.dp
        width: parent.width - searchButton.width - 48 * Theme.dp
        height: 32 * Theme.dp
        radius: 4
        color: "#F5F5F5"

        Image {
            id: searchIcon
            x: 8 * Theme.dp
            anchors.verticalCenter: parent.verticalCenter
            width: 14 * Theme.dp
            height: 14 * Theme.dp
            sourceSize: Qt.size(width, height)
            source: "qrc:/images/ico_search.svg"
        }
        TextField {
            id: txtSearch
            objectName: "searchNewContactField"
            anchors.left: searchIcon.right
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            placeholderText: "精确手机号查找"
            selectByMouse: true
            background: Item {}
            Keys.onReturnPressed: root.startSearch()
            Keys.onEnterPressed: root.startSearch()

            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.RightButton
                onClicked: editMenu.popup()
            }
        }
    }

    Rectangle {
        id: searchButton
        objectName: "searchNewContactButton"
        anchors.right: parent.right
        anchors.rightMargin: 16 * Theme.dp
        anchors.verticalCenter: searchBox.verticalCenter
        width: 72 * Theme.dp
        height: 32 * Theme.dp
        radius: 4
        color: Theme.btnBgColor

        Text {
            anchors.centerIn: parent
            text: "查  找"
            color: "#FFFFFF"
            font.pixelSize: 13
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.startSearch()
        }
    }

    ListView {
        id: searchListView
        objectName: "searchNewContactList"
        anchors.top: searchBox.bottom
        anchors.topMargin: 12 * Theme.dp
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        model: searchModel
        delegate: SearchNewContactItem {
            width: searchListView.width
            itemId: model.userId
            itemName: model.userName
            itemPhoto: model.headPhoto
            itemPhone: model.userMobile
            itemSex: model.userSex
            itemArea: model.userArea
            itemRemark: model.userRemark
            itemSign: model.userSign
            itemRelationType: model.relationType
            itemRelationDelType: model.relationDelType
            isSelf: model.userId === root.selfUserId
            onSendMessageClicked: MainPageEvents.createConversation({"chatMode": ChatMode.SINGLE,
                                                                        "chatType": chatType,
                                                                        "userId": model.userId,
                                                                        "userName": model.userName,
                                                                        "userPhoto": model.headPhoto})
            onAddFriendClicked: {
                var component = Qt.createComponent("qrc:/panels/contact/AddFriendDialog.qml")
                if (component.status !== Component.Ready)
                    return
                var dialog = component.createObject(root, {"friendId": model.userId, "friendName": model.userName,
                                                           "friendPhoto": model.headPhoto,
                                                           "text": qsTr("我是") + AccountSerivce.getLoginName()})
                if (dialog)
                    dialog.show()
            }
            onClickUserPhoto: {
                friendCard.userName = model.userName
                friendCard.userPhoto = model.headPhoto
                friendCard.sex = model.userSex
                friendCard.userArea = model.userArea
                friendCard.userId = model.userId
                var point = root.mapFromItem(null, mouseX, mouseY)
                friendCard.x = point.x
                friendCard.y = point.y
                friendCard.open()
            }
        }
    }

    Column {
        id: secheNullView
        objectName: "searchNewContactEmpty"
        anchors.centerIn: parent
        visible: false
        spacing: 12 * Theme.dp
        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            source: "qrc:/images/ico_searchNewContact_Empty.png"
        }
        Text {
            text: "没有找到相匹配的结果～"
            color: "#838383"
            font.pixelSize: 13
        }
    }

    CustomizingBusyIndicator {
        id: busyIndicator
        anchors.centerIn: parent
        width: 40 * Theme.dp
        height: 40 * Theme.dp
        running: false
        bColor: "#7B756B"
        bBgColor: "#53535E"
    }

    PopupDialog {
        id: tooltipPopup
        objectName: "searchNewContactTip"
        anchors.centerIn: parent
    }

    FriendCardPopup {
        id: friendCard
        onUpdateUserStatus: {
            console.log("onUpdateUserStatus:", isBlack)
            console.log("userId:", userId)
            for (var i = 0; i < searchModel.count; ++i)
                if (searchModel.get(i).userId === userId)
                    searchModel.setProperty(i, "relationType", isBlack ? 1 : -1)
        }
    }

    Menu {
        id: editMenu
        MenuItem {
            text: "剪切"
            onTriggered: {
                console.log("cutActionMenu txtSearch.selectedText:", txtSearch.selectedText.length, "chars")
                txtSearch.cut()
            }
        }
        MenuItem {
            text: "复制"
            onTriggered: {
                console.log("copyActionMenu txtSearch.selectedText:", txtSearch.selectedText.length, "chars")
                txtSearch.copy()
            }
        }
        MenuItem {
            text: "粘贴"
            enabled: txtSearch.canPaste
            onTriggered: txtSearch.paste()
        }
    }
}
