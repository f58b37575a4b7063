import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraService 1.0
import TivoraUIEvents 1.0
import "../../controls"
import "qrc:/js/CardShare.js" as CardShare

// The card of a group member: name, sex, signature, picture, in-group nickname, remark and area, with adding
// as a friend, sharing the card, a message and the black list.
Popup {
    id: root
    objectName: "groupCardPopup"

    property string groupId: ""
    property string userId: ""
    property var contactModel: userId.length > 0 ? ContactService.getContactDetail(userId) : null
    property var groupMemberModel: groupId.length > 0 && userId.length > 0
                                   ? GroupService.getGroupMemberModel(groupId, userId) : ({})
    property bool isFriend: contactModel ? contactModel.relationDelType === 0 && contactModel.relationType !== 1
                                         : false
    property bool isBlack: contactModel ? contactModel.relationType === 1 : false
    property bool isAddFriendClicked: false
    property bool isAddAttentionClicked: false
    property string userName: contactModel ? contactModel.userName : (groupMemberModel.userName || "")
    property string userPhoto: contactModel ? contactModel.userPhoto : (groupMemberModel.userPhoto || "")
    property int userSex: contactModel ? contactModel.sex : (groupMemberModel.sex || 0)
    property string userSign: groupMemberModel.userSign || ""
    property string area: ""

    function openUnit(url, properties) {
        var component = Qt.createComponent(url)
        if (component.status !== Component.Ready) {
            console.log("GroupCardPopup could not open", url, component.errorString())
            return null
        }
        var object = component.createObject(root.parent, properties)
        return object
    }

    width: 300 * Theme.dp
    height: 250 * Theme.dp
    modal: true
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    padding: 0
    // Opened where the person clicked, and pushed back inside the window where it would reach over an edge.
    margins: 8 * Theme.dp

    Component.onCompleted: {
        if (!contactModel && userId.length > 0)
            ContactService.getInviteUserInfo([userId])
    }

    Connections {
        target: ContactService
        // The profiles getInviteUserInfo asked for; only this card's user fills the card.
        function onSigInviteJoinGroupInfo(jsonArray) {
            if (root.contactModel)
                return
            for (var i = 0; i < jsonArray.length; ++i) {
                var user = jsonArray[i]
                if (String(user.userId) !== root.userId)
                    continue
                root.userName = user.userName || root.userName
                root.userPhoto = user.userPhoto || root.userPhoto
                root.userSex = Number(user.userSex || 0)
                root.userSign = user.selfSignature || ""
                root.area = user.location || root.area
            }
        }
        // The answer to this card's black-list change: its outcome, or why the server refused it.
        function onBlacklistResult(userId, toBlacklist, code, text) {
            if (userId === root.userId)
                done.display(text)
        }
    }

    background: Rectangle { color: "#FFFFFF"; radius: 4; border.color: "#E6E6E6" }

    Column {
        x: 20 * Theme.dp
        y: 20 * Theme.dp
        width: root.width - 40 * Theme.dp
        spacing: 10 * Theme.dp

        Row {
            spacing: 12 * Theme.dp
            RoundImage {
                width: 56 * Theme.dp
                height: 56 * Theme.dp
                source: root.userPhoto.length > 0 ? AppCommon.photoSource(root.userPhoto)
                                                  : "qrc:/images/ico_default_head.svg"
                onLoadFailed: source = "qrc:/images/ico_default_head.svg"
                MouseArea {
                    objectName: "groupCardPhoto"
                    anchors.fill: parent
                    onClicked: {
                        var viewer = root.openUnit("qrc:/panels/message/PictureBrowseView.qml",
                                                   {"imagePath": AppCommon.getUserPhotoPath(root.userPhoto)})
                        if (viewer)
                            viewer.show()
                    }
                }
            }
            Column {
                spacing: 6 * Theme.dp
                Row {
                    spacing: 6 * Theme.dp
                    Text {
                        objectName: "groupCardName"
                        width: 150 * Theme.dp
                        text: root.userName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: 16 * Theme.dp
                    }
                    Image {
                        width: 14 * Theme.dp
                        height: 14 * Theme.dp
                        sourceSize: Qt.size(width, height)
                        source: root.userSex === 2 ? "qrc:/images/ico_sex_woman.svg" : "qrc:/images/ico_sex_man.svg"
                    }
                }
                Text {
                    width: 180 * Theme.dp
                    text: root.userSign
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: "#808080"
                    font.pixelSize: 12 * Theme.dp
                }
            }
        }

        Repeater {
            model: [
                {"name": "nick", "label": qsTr("群昵称"), "value": root.groupMemberModel.memoInGroup || ""},
                {"name": "remark", "label": qsTr("备注"),
                 "value": root.contactModel && root.contactModel.userRemark.length > 0
                          ? root.contactModel.userRemark : qsTr("[修改备注名]")},
                {"name": "area", "label": qsTr("地区"), "value": root.area}
            ]
            Row {
                spacing: 16 * Theme.dp
                Text {
                    width: 50 * Theme.dp; textFormat: Text.PlainText; text: modelData.label
                    color: "#808080"; font.pixelSize: 13 * Theme.dp
                }
                Text {
                    objectName: "groupCardValue_" + modelData.name
                    width: 180 * Theme.dp
                    text: modelData.value
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 13 * Theme.dp
                }
            }
        }

        Row {
            spacing: 18 * Theme.dp
            Repeater {
                model: [
                    {"name": "add", "icon": "qrc:/images/icon_add.svg", "shown": !root.isFriend},
                    {"name": "share", "icon": "qrc:/images/browse/icon_share.svg", "shown": true},
                    {"name": "message", "icon": "qrc:/images/icon_message.svg", "shown": true},
                    {"name": "collection", "icon": "qrc:/images/icon_collection.svg", "shown": true},
                    {"name": "black", "icon": "qrc:/images/icon_blacklist.svg", "shown": true}
                ]
                Image {
                    objectName: "groupCard_" + modelData.name
                    visible: modelData.shown
                    width: 24 * Theme.dp
                    height: 24 * Theme.dp
                    sourceSize: Qt.size(width, height)
                    source: modelData.icon
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: {
                            switch (modelData.name) {
                            case "add":
                                root.isAddFriendClicked = true
                                var dialog = root.openUnit("qrc:/panels/contact/AddFriendDialog.qml",
                                                           {"userId": root.userId,
                                                            "text": qsTr("我是") + AccountSerivce.getLoginName()})
                                if (dialog)
                                    dialog.show()
                                break
                            case "share":
                                CardShare.open("GroupCardPopup", root.parent, qsTr("分享名片"), root.userId,
                                               root.contactModel && root.contactModel.userRemark
                                               ? root.contactModel.userRemark : root.userName,
                                               root.userPhoto)
                                root.close()
                                break
                            case "message":
                                MainPageEvents.createConversation({"chatMode": ChatMode.SINGLE,
                                                                   "chatType": root.isFriend ? ChatType.FRIEND
                                                                                             : ChatType.TEMP,
                                                                   "userId": root.userId, "userName": root.userName,
                                                                   "userPhoto": root.userPhoto})
                                root.close()
                                break
                            case "black":
                                blackConfirm.contentText = qsTr("确定将") + root.userName
                                        + (root.isBlack ? qsTr("移出黑名单?") : qsTr("移至黑名单?"))
                                blackConfirm.show()
                                break
                            default:
                                break
                            }
                        }
                    }
                }
            }
        }
    }

    MessageDialog {
        id: blackConfirm
        onOk: {
            if (root.isBlack)
                ContactService.removeBlacklistItem(root.userId)
            else
                ContactService.blacklistToFriend(root.userId, 1)
        }
    }

    PopupDialog {
        id: done
        anchors.centerIn: parent
    }
}
