import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraService 1.0
import TivoraUIEvents 1.0
import "../../controls"

// The detail page of one friend: name, sex, signature and picture, the editable remark, area and source, and the
// button that opens the conversation.
Rectangle {
    id: root
    objectName: "contactDetailPage"

    property var args: ({})
    property var contactModel: null
    readonly property string userId: contactModel ? String(contactModel.userId) : ""

    // Stores the remark typed into the field.
    function saveRemark() {
        if (!root.contactModel)
            return
        console.log("ContactDetailPage onActiveFocusChanged txtUserNote.text:", txtUserNote.text.length, "chars")
        ContactService.updateFriendRemark(root.contactModel.userId, txtUserNote.text)
    }

    // The text of a friend's source.
    function sourceText(source) {
        var texts = ["未知", "群", "手机号搜索", "扫一扫", "好友推荐", "开店邀请", "朋友验证", "Tivora号搜索"]
        for (var i = 0; i < texts.length; ++i)
            if (source === i)
                return texts[i]
        return "未知"
    }

    color: "#FFFFFF"

    // A press anywhere else on the page takes the focus from the remark field, which stores it.
    MouseArea {
        anchors.fill: parent
        onPressed: {
            root.forceActiveFocus()
            mouse.accepted = false
        }
    }

    // The page goes (another contact was chosen) while the remark is being typed: it is stored all the same.
    Component.onDestruction: {
        if (txtUserNote.activeFocus)
            saveRemark()
    }

    Component.onCompleted: {
        var userId = root.args && root.args.userId ? root.args.userId : ""
        console.log("ContactDetailPage args.userId:", userId)
        console.log("ContactDetailPage args.userType:", root.args ? root.args.userType : undefined)
        root.contactModel = userId.length > 0 ? ContactService.getContactDetail(userId) : null
        console.log("ContactDetailPage contactModel.empty():", root.contactModel === null)
        if (!root.contactModel)
            return
        console.log("ContactDetailPage contactModel.userName:", root.contactModel.userName)
        console.log("ContactDetailPage contactModel.userSource:", root.contactModel.userSource)
        if (root.contactModel.relationDelType === 2) {
            messageDialog.userId = userId
            messageDialog.contentText = "对方已将你删除,点击确定将好友从列表中移出!"
            messageDialog.buttonCancelText = "再想想"
            messageDialog.show()
        }
    }

    Connections {
        target: ContactService
        // The outcome of deleting this page's friend; an answer about someone else is not this page's.
        function onResponse_deleteFriend(jsonObject) {
            if (jsonObject.friendId !== undefined && String(jsonObject.friendId) !== root.userId)
                return
            busyIndicator.running = false
            if (jsonObject.code === 0)
                MainPageEvents.clearContactContainer()
            else
                popupDialog.display(jsonObject.error)
        }
        function onBlacklistItemResult(jsonObject) {
            busyIndicator.running = false
            if (jsonObject.code !== undefined && jsonObject.code !== 0)
                popupDialog.display(jsonObject.error)
        }
    }

    Item {
        id: rectTop
        objectName: "contactDetailTop"
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        width: 360 * Theme.dp
        height: 120 * Theme.dp

        Row {
            id: nameRow
            y: 36 * Theme.dp
            spacing: 6 * Theme.dp
            Text {
                objectName: "contactDetailName"
                textFormat: Text.PlainText
                text: root.contactModel ? root.contactModel.userName : ""
                color: "#030303"
                font.pixelSize: 20
            }
            Image {
                width: 16 * Theme.dp
                height: 16 * Theme.dp
                sourceSize: Qt.size(width, height)
                source: root.contactModel && root.contactModel.sex === 2 ? "qrc:/images/ico_sex_woman.svg"
                                                                          : "qrc:/images/ico_sex_man.svg"
            }
        }
        Text {
            anchors.top: nameRow.bottom
            anchors.topMargin: 8 * Theme.dp
            width: parent.width - avatar.width - 20 * Theme.dp
            textFormat: Text.PlainText
            text: root.contactModel ? root.contactModel.userSign : ""
            color: "#666666"
            elide: Text.ElideRight
            font.pixelSize: 12
        }
        Item {
            id: avatar
            anchors.right: parent.right
            y: 24 * Theme.dp
            width: 64 * Theme.dp
            height: 64 * Theme.dp

            RoundImage {
                id: photo
                anchors.fill: parent
                source: AppCommon.photoSource(root.contactModel ? root.contactModel.userPhoto : "")
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: {
                    var component = Qt.createComponent("qrc:/panels/message/PictureBrowseView.qml")
                    if (component.status !== Component.Ready) {
                        console.log("ContactDetailPage: the picture browser is not there:", component.errorString())
                        return
                    }
                    var prefix = Qt.platform.os === "windows" ? "file:///" : "file://"
                    var path = String(photo.shownSource).replace(prefix, "")
                    var view = component.createObject(root, {"browseMode": 1, "imagePath": path})
                    if (view)
                        view.show()
                }
            }
        }
    }

    Column {
        id: rectMid
        objectName: "contactDetailMiddle"
        anchors.top: rectTop.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: rectTop.width
        spacing: 16 * Theme.dp

        Row {
            spacing: 12 * Theme.dp
            Text {
                text: "备    注："
                color: "#999999"
                font.pixelSize: 13
            }
            TextField {
                id: txtUserNote
                objectName: "contactDetailRemark"
                width: 200 * Theme.dp
                placeholderText: "[修改备注名]"
                text: root.contactModel ? root.contactModel.userRemark : ""
                selectByMouse: true
                background: Item {}
                // Enter stores the remark and leaves the field; leaving it in any other way stores it too.
                Keys.onReturnPressed: root.forceActiveFocus()
                Keys.onEnterPressed: root.forceActiveFocus()
                onActiveFocusChanged: {
                    if (!activeFocus)
                        root.saveRemark()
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
                text: "地    区："
                color: "#999999"
                font.pixelSize: 13
            }
            Text {
                objectName: "contactDetailArea"
                color: "#333333"
                font.pixelSize: 13
                textFormat: Text.PlainText
                text: {
                    if (!root.contactModel)
                        return "未知"
                    var area = (root.contactModel.province + " " + root.contactModel.city).trim()
                    return area.length > 0 ? area : "未知"
                }
            }
        }
        Row {
            spacing: 12 * Theme.dp
            Text {
                text: "来     源"
                color: "#999999"
                font.pixelSize: 13
            }
            Text {
                objectName: "contactDetailSource"
                textFormat: Text.PlainText
                text: root.sourceText(root.contactModel ? root.contactModel.userSource : 0)
                color: "#cccccc"
                font.pixelSize: 13
            }
        }
    }

    Rectangle {
        objectName: "contactDetailSend"
        anchors.top: rectMid.bottom
        anchors.topMargin: 40 * Theme.dp
        anchors.horizontalCenter: parent.horizontalCenter
        width: 160 * Theme.dp
        height: 36 * Theme.dp
        radius: 4
        color: sendArea.containsMouse ? Theme.hoverColor : Theme.btnBgColor

        Text {
            anchors.centerIn: parent
            text: "发消息"
            color: "#FFFFFF"
            font.pixelSize: 14
        }
        MouseArea {
            id: sendArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: {
                if (!root.contactModel)
                    return
                MainPageEvents.createConversation({"chatMode": ChatMode.SINGLE, "chatType": ChatType.FRIEND,
                                                      "userId": root.contactModel.userId,
                                                      "userName": root.contactModel.userName,
                                                      "userPhoto": root.contactModel.userPhoto})
            }
        }
    }

    CustomizingBusyIndicator {
        id: busyIndicator
        anchors.centerIn: parent
        width: 40 * Theme.dp
        height: 40 * Theme.dp
        running: false
    }

    PopupDialog {
        id: popupDialog
        anchors.centerIn: parent
    }

    MessageDialog {
        id: messageDialog
        onOk: ContactService.deleteFriend(userId)
    }
}
