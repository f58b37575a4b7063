import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Window 2.12
import TivoraService 1.0
import TivoraUIEvents 1.0
import "qrc:/js/PhotoSource.js" as PhotoSource
import "qrc:/controls"

// Chooses the conversations a message, a sticker or a user card is forwarded to: the conversation list (or the
// search hits) on the left with ticks, the chosen targets on the right, at most nine.
Window {
    id: forwardDialog
    objectName: "forwardSelectDialog"

    // operationType values, set by the openers.
    readonly property int forwardMessageType: 0
    readonly property int forwardCardType: 1
    readonly property int forwardFaceType: 2
    readonly property int maxTargets: 9

    property string titleText: "消息转发"
    property int operationType: forwardMessageType
    property string localMsgId: ""
    property string forwardItemKey: ""
    // The chat mode and type of the conversation that holds the message; the mode defaults to the key's first
    // part ("<chatMode>_<own id>_<peer id>").
    property int chatMode: parseInt(String(forwardItemKey).split("_")[0], 10) || 0
    property int chatType: 0
    property string toUserId: ""
    property string userNameOrRemark: ""
    property string userPhoto: ""
    property var toUserList: []
    property var currentUserModel: AccountSerivce.getCurrentUserModel()
    property bool searching: false
    property point pressPos
    // The ids of the sends not answered yet; "发送成功" shows once the engine took them all.
    property var pendingSends: []
    property bool sendFailed: false
    property string failText: ""

    // The dialog has the keyboard as it opens, so Escape gives it up as 取消 does.
    onVisibleChanged: if (visible) requestActivate()

    Shortcut {
        sequence: "Esc"
        onActivated: forwardDialog.close()
    }

    // A chosen target: {userId, itemKey, name, photo, chatMode, chatType}.
    function appendSelectedList(contact) {
        if (isSelected(contact.userId) || selectedListModel.count >= maxTargets)
            return false
        selectedListModel.append(contact)
        return true
    }

    function removeSelectedList(userId) {
        for (var i = 0; i < selectedListModel.count; ++i) {
            if (selectedListModel.get(i).userId === userId) {
                selectedListModel.remove(i)
                return
            }
        }
    }

    function isSelected(userId) {
        for (var i = 0; i < selectedListModel.count; ++i)
            if (selectedListModel.get(i).userId === userId)
                return true
        return false
    }

    function toggle(contact) {
        if (isSelected(contact.userId))
            removeSelectedList(contact.userId)
        else
            appendSelectedList(contact)
    }

    function search(keywords) {
        if (keywords === "") {
            ConversationService.clearSearchContact()
            searching = false
        } else {
            ConversationService.searchContact(keywords)
            searching = true
        }
    }

    // The key of a target's conversation, as the service makes it ("<chatMode>_<own id>_<id>", a robot's mode
    // counting as a friend's), without opening or creating the conversation.
    function conversationKey(chatMode, id) {
        var mode = chatMode === ChatMode.ROTBOT ? ChatMode.SINGLE : chatMode
        return mode + "_" + AccountSerivce.getLoginUserId() + "_" + id
    }

    // An answer of the engine for one of the dialog's sends.
    function sendAnswered(id, error, accepted) {
        var index = pendingSends.indexOf(id)
        if (index < 0)
            return
        var pending = pendingSends.slice()
        pending.splice(index, 1)
        pendingSends = pending
        if (!accepted) {
            console.warn("ForwardSelectDialog: a send was refused:", error)
            sendFailed = true
            if (error !== "")
                failText = error
        }
        if (pendingSends.length > 0)
            return
        if (!sendFailed)
            sentTip.display("发送成功")
        else if (failText !== "")
            sentTip.display(failText)
        else
            forwardDialog.close()
    }

    function send() {
        var list = []
        for (var i = 0; i < selectedListModel.count; ++i) {
            var target = selectedListModel.get(i)
            if (operationType === forwardMessageType)
                list.push({"itemId": target.userId, "itemType": target.chatMode})
            else
                list.push({"itemKeys": target.itemKey, "chatModes": target.chatMode, "chatTypes": target.chatType,
                           "id": target.userId})
        }
        console.log("ForwardSelectDialog::send operationType:", operationType, "targets:", list.length)
        if (list.length === 0 || pendingSends.length > 0)
            return
        var sends = []
        if (operationType === forwardCardType && typeof ConversationService.forwardCardMessage === "function") {
            // The customer-service desk sends the card into each chosen conversation on its own.
            for (var t = 0; t < list.length; ++t)
                ConversationService.forwardCardMessage(list[t].itemKeys, list[t].id, list[t].chatModes,
                                                       list[t].chatTypes, parseInt(toUserId, 10) || 0, [])
            sentTip.display("发送成功")
            return
        } else if (operationType === forwardCardType)
            sends = ConversationService.sendCardMessage(toUserId, userNameOrRemark, userPhoto, list)
        else if (operationType === forwardFaceType && typeof ConversationService.forwardFaceMessage !== "function") {
            console.warn("ForwardSelectDialog: stickers are not forwarded here")
            return
        } else if (operationType === forwardFaceType)
            sends = ConversationService.forwardFaceMessage(forwardItemKey, localMsgId, list)
        else
            sends = [ConversationService.forwardMessage(forwardItemKey, forwardItemKey, localMsgId, chatMode,
                                                        chatType, list)]
        sendFailed = false
        failText = ""
        pendingSends = (sends || []).filter(function (id) { return id !== "" })
        if (pendingSends.length === 0)
            console.warn("ForwardSelectDialog: nothing was sent (the message or the card is not known here)")
    }

    Connections {
        target: ConversationService
        ignoreUnknownSignals: true
        function onSendMessageSuccessed(id, error) { forwardDialog.sendAnswered(id, error, true) }
        function onSendMessageFailed(id, error) { forwardDialog.sendAnswered(id, error, false) }
    }

    flags: Qt.FramelessWindowHint | Qt.Dialog | Qt.WindowStaysOnTopHint
    modality: Qt.WindowModal
    color: "transparent"
    title: titleText
    width: 640 * Theme.dp
    height: 520 * Theme.dp

    Component.onCompleted: {
        ConversationService.sortConversationListFilterRobot()
    }

    ListModel {
        id: selectedListModel
        objectName: "selectedListModel"
    }

    BorderImage {
        anchors.fill: parent
        source: "qrc:/images/splash/bg_shadow.png"
        border { left: 12; top: 12; right: 12; bottom: 12 }
    }

    Rectangle {
        id: frame
        anchors.fill: parent
        anchors.margins: 10
        color: "#FFFFFF"
        radius: 6 * Theme.dp

        MouseArea {
            id: header
            width: frame.width
            height: 44 * Theme.dp
            property point startCursor
            property point startWindow
            onPressed: {
                startCursor = cursorProvider.cursorPos()
                startWindow = Qt.point(forwardDialog.x, forwardDialog.y)
            }
            onPositionChanged: {
                var now = cursorProvider.cursorPos()
                forwardDialog.x = startWindow.x + now.x - startCursor.x
                forwardDialog.y = startWindow.y + now.y - startCursor.y
            }

            Text {
                anchors.left: parent.left
                anchors.leftMargin: 20 * Theme.dp
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: forwardDialog.titleText
                font.pixelSize: 15 * Theme.dp
                color: "#333333"
            }
        }

        CursorPosProvider {
            id: cursorProvider
        }

        // Left: search and the list of possible targets.
        Item {
            id: leftColumn
            anchors.top: header.bottom
            anchors.left: frame.left
            anchors.bottom: frame.bottom
            width: frame.width / 2

            Rectangle {
                id: searchBox
                x: 16 * Theme.dp
                width: parent.width - 32 * Theme.dp
                height: 30 * Theme.dp
                radius: 4 * Theme.dp
                color: "#F0F3F7"

                Image {
                    id: searchIcon
                    x: 8 * Theme.dp
                    anchors.verticalCenter: parent.verticalCenter
                    width: 14 * Theme.dp
                    height: width
                    sourceSize: Qt.size(width, height)
                    source: "qrc:/images/ico_search.svg"
                }

                TextInput {
                    id: searchInput
                    objectName: "forwardSearch"
                    anchors.left: searchIcon.right
                    anchors.leftMargin: 6 * Theme.dp
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    font.pixelSize: 13 * Theme.dp
                    clip: true
                    onTextChanged: forwardDialog.search(text)

                    Text {
                        visible: searchInput.text === ""
                        text: "搜索"
                        color: "#B8C0CC"
                        font: searchInput.font
                    }
                }
            }

            ListView {
                id: conversationList
                objectName: "forwardConversationList"
                anchors.top: searchBox.bottom
                anchors.topMargin: 8 * Theme.dp
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                clip: true
                visible: !forwardDialog.searching
                model: ConversationService.getConversationFilterRobotModel()
                delegate: ForwardTargetRow {
                    width: conversationList.width
                    // As the conversation list names it: the remark a friend was given, else the name (the desk's
                    // conversations have no true name).
                    name: model.itemName ? model.itemName : (model.itemTrueName || "")
                    photo: model.itemPhoto
                    checked: selectedListModel.count > 0 && forwardDialog.isSelected(String(model.itemId))
                    onToggled: forwardDialog.toggle({"userId": String(model.itemId), "itemKey": model.conversationId,
                                                     "name": name, "photo": model.itemPhoto,
                                                     "chatMode": model.chatMode, "chatType": model.chatType})
                }
            }

            ListView {
                id: searchList
                objectName: "forwardSearchList"
                anchors.fill: conversationList
                clip: true
                visible: forwardDialog.searching
                model: ConversationService.getSearchContactModel()
                section.property: "chatMode"
                section.delegate: Text {
                    leftPadding: 16 * Theme.dp
                    height: 24 * Theme.dp
                    verticalAlignment: Text.AlignVCenter
                    textFormat: Text.PlainText
                    text: section === "0" ? "好友" : "群"
                    color: "#999999"
                    font.pixelSize: 12 * Theme.dp
                }
                delegate: ForwardTargetRow {
                    width: searchList.width
                    name: model.remark ? model.remark : (model.name || "")
                    photo: model.headPhoto
                    checked: selectedListModel.count > 0 && forwardDialog.isSelected(String(model.id))
                    onToggled: forwardDialog.toggle({"userId": String(model.id),
                                                     "itemKey": forwardDialog.conversationKey(model.chatMode,
                                                                                              String(model.id)),
                                                     "name": name, "photo": model.headPhoto,
                                                     "chatMode": model.chatMode, "chatType": model.chatType})
                }
            }
        }

        Rectangle {
            anchors.left: leftColumn.right
            anchors.top: header.bottom
            anchors.bottom: frame.bottom
            width: 1
            color: "#E5E8EC"
        }

        // Right: the chosen targets and the buttons.
        Item {
            anchors.top: header.bottom
            anchors.left: leftColumn.right
            anchors.right: frame.right
            anchors.bottom: frame.bottom

            Text {
                id: counter
                objectName: "forwardCount"
                x: 16 * Theme.dp
                textFormat: Text.PlainText
                text: selectedListModel.count + "/9"
                color: "#999999"
                font.pixelSize: 12 * Theme.dp
            }

            Image {
                id: cardPicture
                anchors.top: counter.bottom
                x: 16 * Theme.dp
                visible: forwardDialog.operationType === forwardDialog.forwardCardType
                height: visible ? 40 * Theme.dp : 0
                width: 60 * Theme.dp
                sourceSize: Qt.size(width, height)
                source: "qrc:/images/image_send_name_card.svg"
            }

            ListView {
                id: selectedList
                objectName: "forwardSelectedList"
                anchors.top: cardPicture.bottom
                anchors.topMargin: 8 * Theme.dp
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: buttons.top
                clip: true
                model: selectedListModel
                delegate: Item {
                    width: selectedList.width
                    height: 44 * Theme.dp

                    Image {
                        id: selectedPhoto
                        x: 16 * Theme.dp
                        anchors.verticalCenter: parent.verticalCenter
                        width: 32 * Theme.dp
                        height: width
                        sourceSize: Qt.size(width, height)
                        source: PhotoSource.personPhotoSource(model.photo, function (key) {
                            return AppCommon.photoSource(key)
                        }) || PhotoSource.defaultHeadPerson
                    }

                    Text {
                        anchors.left: selectedPhoto.right
                        anchors.leftMargin: 8 * Theme.dp
                        anchors.right: removeIcon.left
                        anchors.verticalCenter: parent.verticalCenter
                        text: model.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: 13 * Theme.dp
                    }

                    Image {
                        id: removeIcon
                        objectName: "forwardRemove_" + model.userId
                        anchors.right: parent.right
                        anchors.rightMargin: 16 * Theme.dp
                        anchors.verticalCenter: parent.verticalCenter
                        width: 16 * Theme.dp
                        height: width
                        sourceSize: Qt.size(width, height)
                        source: removeArea.containsMouse ? "qrc:/images/ico_list_delete_hover.svg"
                                                         : "qrc:/images/ico_list_delete_nor.svg"
                        MouseArea {
                            id: removeArea
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: forwardDialog.removeSelectedList(model.userId)
                        }
                    }
                }
            }

            Row {
                id: buttons
                anchors.right: parent.right
                anchors.rightMargin: 16 * Theme.dp
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 16 * Theme.dp
                spacing: 12 * Theme.dp

                Button {
                    objectName: "forwardCancel"
                    text: "取消"
                    onClicked: forwardDialog.close()
                }
                Button {
                    objectName: "forwardOk"
                    text: "确定"
                    enabled: selectedListModel.count > 0 && forwardDialog.pendingSends.length === 0
                    onClicked: forwardDialog.send()
                }
            }
        }

        PopupDialog {
            id: sentTip
            objectName: "forwardTip"
            anchors.centerIn: parent
            seconds: 1
            onHidden: forwardDialog.close()
        }
    }
}
