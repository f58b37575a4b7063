import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraService 1.0
import TivoraUIEvents 1.0
import "../../controls"
import "qrc:/js/CardShare.js" as CardShare

// The card of any user: name, sex, signature, picture, remark and area, with the black-list, follow, add-friend,
// share and message buttons. A user the contact service does not know is asked from the engine.
Popup {
    id: root
    objectName: "friendCardPopup"

    property int operationType: 0
    property string userId: ""
    property string userName: ""
    property string userPhoto: ""
    property int sex: 0
    property string userArea: ""
    property string userRemark: ""
    property string userSign: ""
    property bool isAddFriendClicked: false
    property bool isAddAttentionClicked: false
    property string account_userId: AccountSerivce.getLoginUserId()
    property bool isBlack: contactModel ? contactModel.relationType === 1 : false
    property var contactModel: null

    signal updateUserStatus(var userId, bool isBlack)

    // The remark typed is saved when the field is left, on Enter, and when the card closes or goes, whichever
    // comes first; an unchanged remark sends nothing.
    function commitRemark(text) {
        if (userId.length === 0 || text === userRemark)
            return
        userRemark = text
        ContactService.updateFriendRemark(userId, text)
    }
    signal updateUserName(var userId, var userName)

    function openDialog(url, properties) {
        var component = Qt.createComponent(url)
        if (component.status !== Component.Ready) {
            console.log("FriendCardPopup could not open", url, component.errorString())
            return null
        }
        var dialog = component.createObject(root.parent ? root.parent : root, properties)
        if (dialog)
            dialog.show()
        return dialog
    }

    modal: true
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    width: 300 * Theme.dp
    height: 330 * Theme.dp
    padding: 0
    background: BorderImage {
        source: "qrc:/images/splash/bg_shadow.png"
        border.left: 12
        border.right: 12
        border.top: 12
        border.bottom: 12
    }

    onUserIdChanged: {
        console.log("FriendCardPopup onUserIdChanged: ", userId)
        contactModel = userId.length > 0 ? ContactService.getContactDetail(userId) : null
        if (!contactModel) {
            console.log("FriendCardPopup contactModel is null 1")
            if (userId.length > 0)
                ContactService.getFriendDetail([userId])
            return
        }
        console.log("====contactModel.userName===", contactModel.userName)
        console.log("====contactModel.relationType===", contactModel.relationType)
        userName = contactModel.userName
        userPhoto = AppCommon.getUserPhotoPath(contactModel.userPhoto)
        sex = contactModel.sex
        userRemark = contactModel.userRemark
        userSign = contactModel.userSign
        userArea = (contactModel.province + " " + contactModel.city).trim()
    }

    onClosed: commitRemark(remarkInput.text)
    Component.onDestruction: {
        if (remarkInput)
            commitRemark(remarkInput.text)
    }

    Connections {
        target: ContactService
        function onSignalGetUserInfo(userInfoObject) {
            console.log("userInfoObject: code", userInfoObject.code, "users", (userInfoObject.data || []).length)
            var users = userInfoObject.data
            if (!users || users.length === 0 || users[0].userId !== root.userId)
                return
            root.userName = users[0].userName || ""
            root.userPhoto = AppCommon.getUserPhotoPath(users[0].userPhoto || "")
            root.sex = parseInt(users[0].userSex) || 0
            root.userSign = users[0].selfSignature || ""
            root.userArea = users[0].location || ""
        }
        // The answer to this card's friend request: the user is a friend now, or why the server refused.
        function onResponse_addFriend(jsonObject) {
            if (!root.visible || !root.isAddFriendClicked || String(jsonObject.toId) !== root.userId)
                return
            root.isAddFriendClicked = false
            popupDialog.display(jsonObject.code === 0 ? "已添加到通讯录"
                                                      : "添加失败：" + (jsonObject.error || "服务器未接受")
                                                        + "（" + jsonObject.code + "）")
        }
        // The answer to this card's black-list change: its outcome, or why the server refused it.
        function onBlacklistResult(userId, toBlacklist, code, text) {
            if (!root.visible || userId !== root.userId)
                return
            popupDialog.display(text)
            if (code === 0)
                root.updateUserStatus(root.userId, toBlacklist)
        }
    }

    contentItem: Item {
        Item {
            id: avatar
            x: parent.width - width - 24 * Theme.dp
            y: 24 * Theme.dp
            width: 56 * Theme.dp
            height: 56 * Theme.dp

            RoundImage {
                id: photo
                anchors.fill: parent
                source: AppCommon.photoSource(root.userPhoto)
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: {
                    var prefix = Qt.platform.os === "windows" ? "file:///" : "file://"
                    root.openDialog("qrc:/panels/message/PictureBrowseView.qml",
                                    {"browseMode": 1, "imagePath": String(photo.shownSource).replace(prefix, "")})
                }
            }
        }

        Column {
            x: 24 * Theme.dp
            y: 28 * Theme.dp
            width: avatar.x - x - 12 * Theme.dp
            spacing: 8 * Theme.dp

            Row {
                spacing: 6 * Theme.dp
                Text {
                    objectName: "friendCardName"
                    width: Math.min(implicitWidth, 150 * Theme.dp)
                    textFormat: Text.PlainText
                    text: root.userName
                    color: "#070707"
                    elide: Text.ElideRight
                    font.pixelSize: 16
                }
                Image {
                    width: 14 * Theme.dp
                    height: 14 * Theme.dp
                    sourceSize: Qt.size(width, height)
                    source: root.sex === 2 ? "qrc:/images/ico_sex_woman.svg" : "qrc:/images/ico_sex_man.svg"
                }
            }
            Text {
                width: parent.width
                textFormat: Text.PlainText
                text: root.userSign
                color: "#666666"
                elide: Text.ElideRight
                font.pixelSize: 12
            }
        }

        Rectangle {
            id: line
            x: 24 * Theme.dp
            y: 100 * Theme.dp
            width: parent.width - 48 * Theme.dp
            height: 1
            color: "#D2DBE7"
        }

        Column {
            anchors.top: line.bottom
            anchors.topMargin: 16 * Theme.dp
            x: 24 * Theme.dp
            spacing: 12 * Theme.dp

            Row {
                spacing: 12 * Theme.dp
                Text {
                    text: "备注"
                    color: "#999999"
                    font.pixelSize: 13
                }
                TextField {
                    id: remarkInput
                    objectName: "friendCardRemark"
                    width: 150 * Theme.dp
                    placeholderText: "[修改备注名]"
                    text: root.userRemark
                    selectByMouse: true
                    background: Item {}
                    Keys.onReturnPressed: root.commitRemark(text)
                    Keys.onEnterPressed: root.commitRemark(text)
                    onActiveFocusChanged: {
                        if (!activeFocus)
                            root.commitRemark(text)
                    }

                }
                Image {
                    width: 14 * Theme.dp
                    height: 14 * Theme.dp
                    sourceSize: Qt.size(width, height)
                    source: "qrc:/images/ico_editor.svg"
                }
            }
            Row {
                spacing: 12 * Theme.dp
                Text {
                    text: "地区"
                    color: "#999999"
                    font.pixelSize: 13
                }
                Text {
                    textFormat: Text.PlainText
                    text: root.userArea
                    color: "#333333"
                    font.pixelSize: 13
                }
            }
        }

        Row {
            objectName: "friendCardButtons"
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 24 * Theme.dp
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 24 * Theme.dp

            Repeater {
                model: [{"name": "black", "icon": "qrc:/images/ico_blacklist.svg"},
                        {"name": "follow", "icon": "qrc:/images/icon_collection.svg"},
                        {"name": "add", "icon": "qrc:/images/icon_add.svg"},
                        {"name": "share", "icon": "qrc:/images/browse/icon_share.svg"},
                        {"name": "message", "icon": "qrc:/images/icon_message.svg"}]

                Image {
                    objectName: "friendCard_" + modelData.name
                    width: 24 * Theme.dp
                    height: 24 * Theme.dp
                    sourceSize: Qt.size(width, height)
                    source: modelData.icon
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: {
                            switch (modelData.name) {
                            case "black":
                                blackMenu.popup()
                                break
                            case "follow":
                                root.isAddAttentionClicked = true
                                break
                            case "add":
                                root.isAddFriendClicked = true
                                root.openDialog("qrc:/panels/contact/AddFriendDialog.qml",
                                                {"friendId": root.userId, "friendName": root.userName,
                                                 "friendPhoto": root.userPhoto,
                                                 "text": qsTr("我是") + AccountSerivce.getLoginName()})
                                break
                            case "share":
                                CardShare.open("FriendCardPopup", root.parent ? root.parent : root, "分享名片",
                                               root.userId, root.userRemark.length > 0 ? root.userRemark
                                                                                       : root.userName,
                                               root.userPhoto)
                                root.close()
                                break
                            default:
                                var isFriend = root.contactModel && root.contactModel.relationDelType === 0
                                MainPageEvents.createConversation({"chatMode": ChatMode.SINGLE,
                                                                      "chatType": isFriend ? ChatType.FRIEND
                                                                                           : ChatType.TEMP,
                                                                      "userId": root.userId,
                                                                      "userName": root.userName,
                                                                      "userPhoto": root.userPhoto})
                                root.close()
                            }
                        }
                    }
                }
            }
        }

        Menu {
            id: blackMenu
            MenuItem {
                text: root.isBlack ? "移出黑名单" : "移至黑名单"
                onTriggered: {
                    messageDialog.contentText = "确定将" + root.userName + (root.isBlack ? "移出黑名单?" : "移至黑名单?")
                    messageDialog.show()
                }
            }
        }

        PopupDialog {
            id: popupDialog
            anchors.centerIn: parent
        }
    }

    MessageDialog {
        id: messageDialog
        onOk: {
            console.log("FriendCardPopup messageDialog isBlack:", root.isBlack)
            if (root.isBlack)
                ContactService.removeBlacklistItem(root.userId)
            else
                ContactService.blacklistToFriend(root.userId, 1)
        }
    }
}
