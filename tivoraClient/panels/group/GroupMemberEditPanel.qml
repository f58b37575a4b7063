import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Window 2.12
import TivoraService 1.0
import TivoraUIEvents 1.0
import "../../controls"

// The member-selection panel: creating a group from contacts ("create", or "fromUserCreate" with the chat
// peer chosen first), inviting contacts into a group ("add") and removing members ("remove").
Window {
    id: root
    objectName: "groupMemberEditPanel"

    property string itemId: ""
    property string itemName: ""
    property string actionType: "create"
    property int selectedCount: selectedListModel.count
    property int itemsCount: 0
    property var currentUserModel: AccountSerivce.getCurrentUserModel()
    property var groupMemberModel
    property string currentUserPhoto: currentUserModel ? String(currentUserModel.userPhoto) : ""
    property int userPower: 0
    property string tipsText: ""
    property bool firstClicked: false
    property bool isRemoverMember: actionType === "remove"
    property string filterText: ""
    // The creation under way, from "确定" to the service's answer: {"name", "ids", "taken" once the picture is
    // taken}, or null.
    property var pendingCreation: null

    readonly property bool creating: actionType === "create" || actionType === "fromUserCreate"

    function titleText() {
        if (actionType === "add")
            return qsTr("邀请好友进群")
        if (actionType === "remove")
            return qsTr("移除群成员")
        return qsTr("发起群聊")
    }

    function showTips(text) {
        tipsText = text || ""
        tipsTimer.restart()
    }

    // A request that did not go through: why, and, once the server was asked again after its answer was lost
    // ("checked"), the lists as the group now stands.
    function showAnswer(answer) {
        if (answer.checked && String(answer.groupId) === itemId)
            init()
        showTips(answer.error)
    }

    function isSelected(userId) {
        for (var i = 0; i < selectedListModel.count; ++i)
            if (selectedListModel.get(i).userId === userId)
                return true
        return false
    }

    function appendSelectedList(entry) {
        if (isSelected(entry.userId))
            return
        selectedListModel.append({"userId": String(entry.userId), "userName": String(entry.userName),
                                  "userPhoto": String(entry.userPhoto || entry.headPhoto || "")})
    }

    function removeSelectedList(userId) {
        for (var i = 0; i < selectedListModel.count; ++i) {
            if (selectedListModel.get(i).userId === userId) {
                selectedListModel.remove(i)
                return
            }
        }
    }

    function selectedIds() {
        var ids = []
        for (var i = 0; i < selectedListModel.count; ++i)
            ids.push(selectedListModel.get(i).userId)
        return ids
    }

    // A choosable person: the row shows the remark where there is one, as its section key (the pinyin of the
    // shown name, which the services give) does.
    function choosableOf(entry) {
        var name = String(entry.userName || "")
        var remark = String(entry.userRemark || "")
        return {"userId": String(entry.userId), "userName": name, "shownName": remark !== "" ? remark : name,
                "userPhoto": String(entry.headPhoto || entry.userPhoto || ""),
                "pinyinCode": String(entry.pinyinCode || "#"),
                "relationType": Number(entry.relationType || 0),
                "relationDelType": Number(entry.relationDelType || 0)}
    }

    // Fills the list in the order of the section keys, so that each letter heads one section; keys with "#" come
    // last, as in the contact list.
    function fillChoosable(entries) {
        var rows = entries.map(choosableOf)
        rows.forEach(function(row, at) { row.at = at })
        rows.sort(function(a, b) {
            var aOther = a.pinyinCode.indexOf("#") !== -1
            var bOther = b.pinyinCode.indexOf("#") !== -1
            if (aOther !== bOther)
                return aOther ? 1 : -1
            if (a.pinyinCode !== b.pinyinCode)
                return a.pinyinCode < b.pinyinCode ? -1 : 1
            return a.at - b.at
        })
        for (var i = 0; i < rows.length; ++i) {
            delete rows[i].at
            contactModel.append(rows[i])
        }
    }

    function init() {
        contactModel.clear()
        selectedListModel.clear()
        headerModel.clear()
        if (actionType === "fromUserCreate") {
            var peer = ContactService.getContactDetail(itemId)
            appendSelectedList({"userId": itemId, "userName": itemName, "userPhoto": peer ? peer.userPhoto : ""})
        }
        var list
        if (actionType === "add")
            list = GroupService.getAddGroupMemberToContactListModel(itemId).memberList || []
        else if (actionType === "remove")
            list = GroupService.getRemoveGroupMemberToContactListModel(itemId).memberList || []
        if (list) {
            fillChoosable(list)
            return
        }
        var contacts = ContactService.getContactFilterRobotModel()
        if (!contacts)
            return
        // The contact list's roles (ContactListModel): 257 userName, 258 userId, 260 pinyinCode, 261 headPhoto,
        // 269 userRemark, 270 relationType, 271 relationDelType.
        var entries = []
        for (var row = 0; row < contacts.rowCount(); ++row) {
            var index = contacts.index(row, 0)
            entries.push({"userId": contacts.data(index, 258), "userName": contacts.data(index, 257),
                          "userRemark": contacts.data(index, 269), "headPhoto": contacts.data(index, 261),
                          "pinyinCode": contacts.data(index, 260), "relationType": contacts.data(index, 270),
                          "relationDelType": contacts.data(index, 271)})
        }
        fillChoosable(entries)
    }

    // The group's name: the creator and the chosen people, cut to 30 characters.
    function groupNameOf() {
        var names = [currentUserModel ? String(currentUserModel.userName) : ""]
        for (var i = 0; i < selectedListModel.count; ++i)
            names.push(selectedListModel.get(i).userName)
        return names.join("、").substring(0, 30)
    }

    function operatingGroup() {
        var ids = selectedIds()
        if (actionType === "add") {
            GroupService.inviteJoinGroup(itemId, currentUserModel ? String(currentUserModel.userId) : "", ids)
            return
        }
        if (actionType === "remove") {
            GroupService.removeGroupMember(itemId, ids)
            return
        }
        if (ids.length < 2) {
            showTips(qsTr("您所创建的群，不足三人"))
            return
        }
        saveHeaderImg(ids)
    }

    // Composes the group picture from up to four of the group's pictures (the creator's first) and creates the
    // group with it once every picture is drawn.
    function saveHeaderImg(ids) {
        if (pendingCreation)
            return
        headerModel.clear()
        headerModel.append({"userPhoto": currentUserPhoto})
        for (var i = 0; i < selectedListModel.count && headerModel.count < 4; ++i)
            headerModel.append({"userPhoto": selectedListModel.get(i).userPhoto})
        pendingCreation = {"name": groupNameOf(), "ids": ids}
        composeWhenDrawn()
    }

    // The photos load asynchronously: the picture is taken when none is loading any more (a photo that failed
    // shows the default head).
    function composeWhenDrawn() {
        if (!pendingCreation || pendingCreation.taken || headerPhotos.count !== headerModel.count)
            return
        for (var i = 0; i < headerPhotos.count; ++i) {
            var photo = headerPhotos.itemAt(i)
            if (!photo || photo.status === Image.Loading || photo.status === Image.Null)
                return
        }
        var creation = pendingCreation
        creation.taken = true
        composed.grabToImage(function(result) {
            var path = GroupService.composedGroupPhotoPath()
            if (!result.saveToFile(path))
                console.warn("GroupMemberEditPanel: the group picture was not saved to", path)
            GroupService.createGroupMember(creation.name, creation.ids, path, GroupService.fileMd5Name(path))
        }, Qt.size(96, 96))
    }

    title: titleText()
    modality: Qt.ApplicationModal
    flags: Qt.FramelessWindowHint | Qt.Dialog
    width: 600 * Theme.dp
    height: 500 * Theme.dp
    color: "transparent"

    Component.onCompleted: init()

    Connections {
        target: GroupService
        function onResponse_createGroupMember(jsonObject) {
            if (!root.creating)
                return
            root.pendingCreation = null
            if (jsonObject.code === 0) {
                // Closed first: the new conversation replaces the chat, and with it a drawer that opened the editor.
                root.close()
                MainPageEvents.createConversation({"chatMode": ChatMode.GROUP, "chatType": ChatType.FRIEND,
                                                   "itemKey": jsonObject.itemKey, "userId": jsonObject.groupId,
                                                   "userName": jsonObject.groupName,
                                                   "userPhoto": jsonObject.groupPhoto})
            } else {
                root.showTips(qsTr("创建群失败!"))
            }
        }
        function onResponse_inviteJoinGroup(jsonObject) {
            if (root.actionType !== "add")
                return
            if (jsonObject.code === 0) {
                root.close()
                MainWindowEvents.closeDrawer()
            } else {
                root.showAnswer(jsonObject)
            }
        }
        function onRequestRemoveGroupMembersResult(jsonObject) {
            if (root.actionType !== "remove")
                return
            if (jsonObject.code === 0 && String(jsonObject.groupId) === root.itemId) {
                root.close()
                MainWindowEvents.closeDrawer()
            } else if (jsonObject.code !== 0) {
                root.showAnswer(jsonObject)
            }
        }
    }

    ListModel { id: contactModel }
    ListModel { id: headerModel }
    ListModel { id: selectedListModel }

    BorderImage {
        anchors.fill: parent
        source: "qrc:/images/splash/bg_shadow.png"
        border { left: 10; top: 10; right: 10; bottom: 10 }
    }

    // The layout names its items by id rather than "parent": when the window is put away, an item can lose its parent
    // before its own bindings are dropped.
    Rectangle {
        id: panel
        anchors.fill: parent
        anchors.margins: 8
        color: "#FFFFFF"
        radius: 4

        Text {
            objectName: "groupMemberEditTitle"
            x: 16 * Theme.dp
            y: 14 * Theme.dp
            textFormat: Text.PlainText
            text: root.titleText()
            font.pixelSize: 15 * Theme.dp
        }

        Item {
            id: left
            x: 16 * Theme.dp
            y: 48 * Theme.dp
            width: panel.width / 2 - 24 * Theme.dp
            height: panel.height - 64 * Theme.dp

            TextField {
                id: search
                objectName: "groupMemberEditSearch"
                width: left.width
                placeholderText: qsTr("搜索")
                selectByMouse: true
                onTextChanged: root.filterText = text.trim()
            }

            ListView {
                id: choosable
                objectName: "groupMemberEditChoosable"
                anchors.top: search.bottom
                anchors.topMargin: 8 * Theme.dp
                anchors.bottom: left.bottom
                width: left.width
                clip: true
                model: contactModel
                section.property: "pinyinCode"
                section.criteria: ViewSection.FirstCharacter
                section.delegate: Text {
                    objectName: "choosableSection"
                    text: section.toUpperCase()
                    textFormat: Text.PlainText
                    color: "#808080"
                    font.pixelSize: 11 * Theme.dp
                    height: 20 * Theme.dp
                }
                delegate: MouseArea {
                    readonly property bool shown: root.filterText.length === 0
                                                  || model.shownName.indexOf(root.filterText) !== -1
                                                  || model.userName.indexOf(root.filterText) !== -1
                    readonly property bool chosen: { selectedListModel.count; return root.isSelected(model.userId) }
                    objectName: "choosable_" + model.userId
                    width: choosable.width
                    height: shown ? 44 * Theme.dp : 0
                    visible: shown
                    onClicked: {
                        if (chosen)
                            root.removeSelectedList(model.userId)
                        else
                            root.appendSelectedList(model)
                    }
                    Image {
                        id: tick
                        anchors.verticalCenter: parent.verticalCenter
                        width: 18 * Theme.dp
                        height: 18 * Theme.dp
                        sourceSize: Qt.size(width, height)
                        objectName: "choosableTick"
                        source: parent.chosen ? "qrc:/images/ico_list_select_nor.svg" : "qrc:/images/ico_list_nor.svg"
                    }
                    RoundImage {
                        id: face
                        anchors.left: tick.right
                        anchors.leftMargin: 10 * Theme.dp
                        anchors.verticalCenter: parent.verticalCenter
                        width: 32 * Theme.dp
                        height: 32 * Theme.dp
                        source: model.userPhoto.length > 0 ? AppCommon.photoSource(model.userPhoto)
                                                           : "qrc:/images/ico_default_head.svg"
                        onLoadFailed: source = "qrc:/images/ico_default_head.svg"
                    }
                    Text {
                        anchors.left: face.right
                        anchors.leftMargin: 10 * Theme.dp
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        objectName: "choosableName"
                        text: model.shownName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                    }
                }
            }
        }

        Item {
            id: right
            x: panel.width / 2 + 8 * Theme.dp
            y: 48 * Theme.dp
            width: panel.width / 2 - 24 * Theme.dp
            height: panel.height - 64 * Theme.dp

            Text {
                id: countLabel
                objectName: "groupMemberEditCount"
                textFormat: Text.PlainText
                text: qsTr("已选择") + root.selectedCount + qsTr("个联系人")
                color: "#808080"
            }
            ListView {
                id: chosenList
                objectName: "groupMemberEditChosen"
                anchors.top: countLabel.bottom
                anchors.topMargin: 8 * Theme.dp
                anchors.bottom: buttons.top
                width: right.width
                clip: true
                model: selectedListModel
                delegate: Item {
                    width: chosenList.width
                    height: 44 * Theme.dp
                    RoundImage {
                        id: chosenFace
                        anchors.verticalCenter: parent.verticalCenter
                        width: 32 * Theme.dp
                        height: 32 * Theme.dp
                        source: model.userPhoto.length > 0 ? AppCommon.photoSource(model.userPhoto)
                                                           : "qrc:/images/ico_default_head.svg"
                        onLoadFailed: source = "qrc:/images/ico_default_head.svg"
                    }
                    Text {
                        anchors.left: chosenFace.right
                        anchors.leftMargin: 10 * Theme.dp
                        anchors.right: remove.left
                        anchors.verticalCenter: parent.verticalCenter
                        text: model.userName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                    }
                    Image {
                        id: remove
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: 16 * Theme.dp
                        height: 16 * Theme.dp
                        sourceSize: Qt.size(width, height)
                        source: removeArea.containsMouse ? "qrc:/images/ico_list_delete_hover.svg"
                                                         : "qrc:/images/ico_list_delete_nor.svg"
                        MouseArea {
                            id: removeArea
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: root.removeSelectedList(model.userId)
                        }
                    }
                }
            }
            Row {
                id: buttons
                anchors.bottom: right.bottom
                anchors.right: right.right
                spacing: 12 * Theme.dp
                FormButton {
                    width: 90 * Theme.dp
                    height: 32 * Theme.dp
                    text: qsTr("取消")
                    onClicked: root.close()
                }
                FormButton {
                    objectName: "groupMemberEditOk"
                    width: 90 * Theme.dp
                    height: 32 * Theme.dp
                    text: qsTr("确定")
                    onClicked: root.operatingGroup()
                }
            }
        }

        // The composed group picture, drawn off the visible area.
        Item {
            id: composed
            x: -200
            width: 96
            height: 96
            // A place no photo fills stays white.
            Rectangle {
                anchors.fill: composed
                color: "#FFFFFF"
            }
            Grid {
                anchors.fill: parent
                columns: headerModel.count <= 1 ? 1 : 2
                Repeater {
                    id: headerPhotos
                    model: headerModel
                    onItemAdded: root.composeWhenDrawn()
                    Image {
                        width: headerModel.count <= 1 ? 96 : 48
                        height: headerModel.count <= 2 ? 96 : 48
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
                        sourceSize: Qt.size(96, 96)
                        source: model.userPhoto.length > 0 ? AppCommon.photoSource(model.userPhoto)
                                                           : "qrc:/images/ico_default_head.svg"
                        onStatusChanged: {
                            if (status === Image.Error)
                                source = "qrc:/images/ico_default_head.svg"
                            else
                                root.composeWhenDrawn()
                        }
                    }
                }
            }
        }

        Rectangle {
            id: tipsBox
            objectName: "groupMemberEditTips"
            anchors.centerIn: panel
            visible: root.tipsText.length > 0
            // A long tip wraps within the window.
            width: Math.min(tips.implicitWidth + 24 * Theme.dp, panel.width - 32 * Theme.dp)
            height: Math.max(32 * Theme.dp, tips.height + 12 * Theme.dp)
            radius: 4
            color: "#CC000000"
            Text {
                id: tips
                objectName: "groupMemberEditTipsText"
                anchors.centerIn: tipsBox
                width: tipsBox.width - 24 * Theme.dp
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: root.tipsText
                textFormat: Text.PlainText
                color: "#FFFFFF"
            }
        }
        Timer {
            id: tipsTimer
            interval: 4000
            onTriggered: root.tipsText = ""
        }
    }
}
