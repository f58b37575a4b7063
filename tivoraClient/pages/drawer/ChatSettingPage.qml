import QtQuick 2.12
import QtQuick.Window 2.12
import TivoraService 1.0
import TivoraUIEvents 1.0
import "qrc:/controls"
import "qrc:/js/PhotoSource.js" as PhotoSource
import "qrc:/js/MemberEditor.js" as MemberEditor

// The settings of a one-to-one conversation: the friend (a new group starts with "添加"), mute, pin, and moving
// the friend to the blacklist or, once he is there, off it. The file helper's shows itself and its switches.
Rectangle {
    id: settingPage
    objectName: "chatSettingPage"

    property var args: ({})
    property int defaultWidht: 320 * Theme.dp
    property string itemKey: args && args.itemKey ? String(args.itemKey) : ""
    property string friendId: args && args.friendId ? String(args.friendId) : ""
    property string friendName: args && args.friendName ? String(args.friendName) : ""
    property string friendPhoto: args && args.friendPhoto ? String(args.friendPhoto) : ""
    property var friendModel: null
    property int chatMode: args && args.chatMode !== undefined ? args.chatMode : ChatMode.SINGLE
    property bool isMsgTop: false
    property bool isMsgDoNotDisturb: false
    property var messageModel: null
    property var currentUserModel: AccountSerivce.getCurrentUserModel()

    // "移至黑名单" or "移出黑名单" was confirmed and its answer is awaited.
    property bool awaitingBlacklist: false
    // The friend is on the black list.
    property bool isBlack: false
    // A switch was clicked and the server's answer is awaited.
    property bool awaitingSetting: false

    readonly property bool isRobot: chatMode === ChatMode.ROTBOT
    // The conversation with oneself (the file helper) starts no group with its partner and puts nobody on the
    // black list: the partner is the account itself.
    readonly property bool isOneself: friendId !== "" && friendId === String(AccountSerivce.getLoginUserId())

    width: defaultWidht
    color: "#FFFFFF"

    Component.onCompleted: {
        if (itemKey === "" && friendId !== "")
            itemKey = ConversationService.initItemKey(chatMode, ChatType.FRIEND, friendId)
        friendModel = ContactService.getContactDetail(friendId)
        isBlack = !!friendModel && friendModel.relationType === 1
        if (isOneself) {
            friendName = "文件小助手"
            friendPhoto = ""
        } else if (friendModel) {
            if (friendModel.userRemark !== "")
                friendName = friendModel.userRemark
            else if (friendModel.userName !== "")
                friendName = friendModel.userName
            if (friendModel.userPhoto !== "")
                friendPhoto = friendModel.userPhoto
        }
        var status = ConversationService.getMsgSettingStatus(itemKey)
        isMsgTop = status["isShowTop"] === true
        isMsgDoNotDisturb = status["isDoNotDisturb"] === true
    }

    Connections {
        target: ConversationService
        function onSigMsgTop(key, isTop) {
            if (key === settingPage.itemKey)
                settingPage.isMsgTop = isTop
        }
        function onSigMsgDoNotDisturb(key, isDoNotDisturb) {
            if (key === settingPage.itemKey)
                settingPage.isMsgDoNotDisturb = isDoNotDisturb
        }
        function onConversationSettingRefused(key, text) {
            if (key !== settingPage.itemKey || !settingPage.awaitingSetting)
                return
            settingPage.awaitingSetting = false
            settingTip.display(text)
        }
        function onSigUpdateFriendName(userId, newFriendName) {
            if (userId === settingPage.friendId)
                settingPage.friendName = newFriendName
        }
        function onSigUpdateMemeberInfo(conversationId, userId, newName, newPhoto) {
            if (userId !== settingPage.friendId)
                return
            settingPage.friendName = newName
            settingPage.friendPhoto = newPhoto
        }
    }

    Connections {
        target: ContactService
        function onBlacklistResult(userId, toBlacklist, code, text) {
            if (!settingPage.awaitingBlacklist || userId !== settingPage.friendId)
                return
            settingPage.awaitingBlacklist = false
            if (code === 0)
                settingPage.isBlack = toBlacklist
            settingTip.display(text)
        }
    }

    Row {
        id: people
        x: 20 * Theme.dp
        y: 20 * Theme.dp
        spacing: 20 * Theme.dp

        Column {
            spacing: 4 * Theme.dp
            Image {
                width: 48 * Theme.dp
                height: width
                sourceSize: Qt.size(width, height)
                source: settingPage.isOneself
                        ? PhotoSource.defaultHeadFileHelper
                        : PhotoSource.photoSource(settingPage.friendPhoto) || PhotoSource.defaultHeadPerson
                onStatusChanged: {
                    if (status === Image.Error)
                        source = PhotoSource.defaultHeadPerson
                }
                MouseArea {
                    objectName: "settingFriendPhoto"
                    anchors.fill: parent
                    enabled: !settingPage.isOneself
                    onClicked: {
                        var component = Qt.createComponent("qrc:/panels/cards/FriendCardPopup.qml")
                        var popup = component.status === Component.Ready
                                ? component.createObject(settingPage, {"userId": settingPage.friendId}) : null
                        if (popup)
                            popup.open()
                        else
                            console.warn("ChatSettingPage: the friend card could not be created: "
                                         + component.errorString())
                    }
                }
            }
            Text {
                objectName: "settingFriendName"
                // The file helper's name stands whole.
                width: settingPage.isOneself ? implicitWidth : 48 * Theme.dp
                text: settingPage.friendName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 12 * Theme.dp
            }
        }

        Column {
            visible: !settingPage.isRobot && !settingPage.isOneself
            spacing: 4 * Theme.dp
            Image {
                objectName: "settingAddMember"
                width: 48 * Theme.dp
                height: width
                sourceSize: Qt.size(width, height)
                source: "qrc:/images/ico_group_add.svg"
                MouseArea {
                    anchors.fill: parent
                    // A new group that starts with the friend, in the member editor's window.
                    onClicked: MemberEditor.open("ChatSettingPage", settingPage.Window.window,
                                                 {"actionType": "fromUserCreate", "itemId": settingPage.friendId,
                                                  "itemName": settingPage.friendName})
                }
            }
            Text {
                width: 48 * Theme.dp
                text: "添加"
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 12 * Theme.dp
            }
        }
    }

    Column {
        anchors.top: people.bottom
        anchors.topMargin: 24 * Theme.dp
        x: 20 * Theme.dp
        width: parent.width - 40 * Theme.dp
        spacing: 18 * Theme.dp

        Item {
            width: parent.width
            height: 24 * Theme.dp
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "消息免打扰"
                font.pixelSize: 14 * Theme.dp
            }
            CustomSwitch {
                objectName: "settingDoNotDisturb"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                checked: settingPage.isMsgDoNotDisturb
                onSigClicked: {
                    settingPage.awaitingSetting = true
                    ConversationService.setDoNotDisturb(settingPage.itemKey)
                }
            }
        }

        Item {
            width: parent.width
            height: 24 * Theme.dp
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "置顶聊天"
                font.pixelSize: 14 * Theme.dp
            }
            CustomSwitch {
                objectName: "settingTop"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                checked: settingPage.isMsgTop
                onSigClicked: {
                    settingPage.awaitingSetting = true
                    ConversationService.setTopConversation(settingPage.itemKey)
                }
            }
        }

        Text {
            objectName: "settingBlacklist"
            visible: !settingPage.isRobot && !settingPage.isOneself
            textFormat: Text.PlainText
            text: settingPage.isBlack ? "移出黑名单" : "移至黑名单"
            color: "#F25643"
            font.pixelSize: 14 * Theme.dp
            MouseArea {
                anchors.fill: parent
                onClicked: blacklistConfirm.show()
            }
        }
    }

    MessageDialog {
        id: blacklistConfirm
        // The dialog shows its text as plain text: a name such as "<img src=…>" is shown as written.
        contentText: "确定将" + settingPage.friendName
                     + (settingPage.isBlack ? "移出黑名单?" : "移至黑名单?")
        userId: settingPage.friendId
        // 1 puts the friend on the black list, 0 takes him off it.
        onOk: {
            settingPage.awaitingBlacklist = true
            ContactService.blacklistToFriend(settingPage.friendId, settingPage.isBlack ? 0 : 1)
        }
    }

    // What the server answered to the switches and to "移至黑名单", on the drawer.
    PopupDialog {
        id: settingTip
        objectName: "chatSettingTip"
        anchors.horizontalCenter: parent.horizontalCenter
        y: parent.height / 3
        z: 10
    }
}
