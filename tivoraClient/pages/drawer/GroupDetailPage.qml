import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Window 2.12
import TivoraService 1.0
import TivoraUIEvents 1.0
import "../../controls"
import "../../js/GroupNotice.js" as GroupNotice
import "../../js/GroupRole.js" as GroupRole
import "../../js/GroupRemark.js" as GroupRemark
import "../../js/Units.js" as Units
import "../../js/MemberEditor.js" as MemberEditor

// The detail drawer of a group conversation: its members with the add and remove tiles, member search, name,
// the user's nickname and remark, notices, join mode, the conversation switches and leaving the group.
Rectangle {
    id: groupDetailPage
    objectName: "groupDetailPage"

    property var args
    property string groupId: args && args.groupId ? String(args.groupId) : ""
    // The group's conversation key; an opener that names only the group gets the key the group's conversation has.
    property string itemKey: args && args.itemKey ? String(args.itemKey)
                                                  : (groupId !== "" && ownId !== "" ? "1_" + ownId + "_" + groupId : "")
    property var groupModel: ({})
    property var currentUserModel: AccountSerivce.getCurrentUserModel()
    property var groupMemberModel
    property bool isMsgTop: false
    property bool isMsgDoNotDisturb: false
    property var messageModel
    property int groupNumMember: 0
    property int managerNumber: 0
    property bool expanded: false
    property string shownRemark: ""
    property bool remarkBusy: false
    // A switch was clicked and the server's answer is awaited.
    property bool awaitingSetting: false

    readonly property int userPower: GroupRole.toUserPower(groupModel && groupModel.userPower !== undefined
                                                           ? groupModel.userPower : 0)
    readonly property bool isOwner: userPower === GroupUserPower.GroupOwner
    readonly property bool isManager: isOwner || userPower === GroupUserPower.GroupAdmin
    readonly property string ownId: currentUserModel ? String(currentUserModel.userId) : ""
    // The drawer acts only on the group it was opened for.
    readonly property bool hasGroup: itemKey !== "" && groupId !== ""

    // The bottom button's text by role and group type.
    function leaveText() {
        if (!isOwner)
            return qsTr("退出本群")
        return groupModel.groupType === GroupChatType.PrivateGroup ? qsTr("退出并删除群聊") : qsTr("解散本群")
    }

    // What was typed into the name, nickname and remark fields is saved when a field is left, on Enter, and when
    // the drawer goes (its ×), whichever comes first; unchanged text sends nothing.
    function commitRemark() {
        if (!hasGroup || txtGroupItemRemark.text === shownRemark)
            return
        shownRemark = txtGroupItemRemark.text
        remarkBusy = true
        GroupService.updateGroupRemark(groupId, txtGroupItemRemark.text)
    }

    function commitNickname() {
        if (hasGroup && txtGroupItemNick.text !== (groupModel.memoInGroup || ""))
            GroupService.updateUserSetsInGroup(groupId, ownId, 1, txtGroupItemNick.text)
    }

    function leave() {
        if (!hasGroup)
            return
        if (!isOwner)
            GroupService.exitGroup(groupId)
        else if (groupModel.groupType === GroupChatType.PrivateGroup)
            GroupService.privateTransferGroup(groupId)
        else
            GroupService.dismissGroup(groupId)
    }

    // The grid's cells: the members, then the add tile and, for the owner and administrators, the remove tile.
    function fillMembers(members) {
        memberModel.clear()
        var managers = 0
        for (var i = 0; i < members.length; ++i) {
            var member = members[i]
            var role = member.groupMemberRole !== undefined ? member.groupMemberRole : member.userPower
            if (GroupRole.isManager(role))
                ++managers
            memberModel.append({
                "userId": String(member.groupMemberId !== undefined ? member.groupMemberId : member.userId),
                "userName": String(member.groupMemberName || member.userName || ""),
                "userPhoto": String(member.userPhoto || ""),
                "userPower": GroupRole.toUserPower(role),
                "userSex": Number(member.userSex || 0)
            })
        }
        managerNumber = managers
        memberModel.append({"userId": "-100", "userName": qsTr("添加"), "userPhoto": "qrc:/images/ico_group_add.svg",
                            "userPower": GroupUserPower.GroupMember, "userSex": 0})
        if (isManager)
            memberModel.append({"userId": "-101", "userName": qsTr("移除"),
                                "userPhoto": "qrc:/images/ico_group_sub.svg",
                                "userPower": GroupUserPower.GroupMember, "userSex": 0})
    }

    function openCell(userId, mouseX, mouseY) {
        if (userId === "-100" || userId === "-101") {
            MemberEditor.open("GroupDetailPage", groupDetailPage.Window.window,
                              {"itemId": groupId, "actionType": userId === "-100" ? "add" : "remove",
                               "itemsCount": groupNumMember})
            return
        }
        var url = userId === ownId ? "qrc:/panels/cards/SelfCardPopup.qml" : "qrc:/panels/cards/GroupCardPopup.qml"
        var card = Qt.createComponent(url)
        if (card.status !== Component.Ready) {
            console.error("GroupDetailPage could not load", url, card.errorString())
            return
        }
        var member = GroupService.getGroupMemberModel(groupId, userId)
        var popup = card.createObject(groupDetailPage, {"groupId": groupId, "userId": userId,
                                                         "x": mouseX, "y": mouseY})
        if (popup && member && member.province !== undefined)
            popup.area = (member.province + " " + member.city).trim()
        if (popup)
            popup.open()
    }

    color: "#FFFFFF"

    function openNotice(message, content) {
        var properties = {}
        if (message) {
            properties = {"msgId": String(message.msgId || ""),
                          "localMsgId": String(message.localMsgId || ""),
                          "placardMan": String(message.senderName || ""),
                          "placardDate": String(message.msgTimeFormatted || "").replace(/\//g, "-")}
            if (content.title)
                properties["placardTitel"] = content.title
            if (content.content)
                properties["placardBody"] = content.content
        }
        return Units.create("GroupDetailPage", "qrc:/pages/drawer/GroupPlacardView.qml", groupDetailPage, properties,
                            true)
    }

    Component.onCompleted: {
        if (!hasGroup) {
            console.log("GroupDetailPage: opened without a group (itemKey \"" + itemKey + "\", groupId \""
                         + groupId + "\"); nothing is loaded")
            return
        }
        GroupService.getGroupInfo(groupId)
        ConversationService.requestGroupNoticeListModel(itemKey)
        groupModel = GroupService.getGroupDetail(itemKey)
        console.log("GroupDetailPage GroupService.getGroupDetail groupId:", groupId)
        shownRemark = groupModel.groupRemark || ""
        var status = ConversationService.getMsgSettingStatus(itemKey)
        isMsgTop = !!status.isShowTop
        isMsgDoNotDisturb = !!status.isDoNotDisturb
        fillMembers([])
    }

    Component.onDestruction: {
        if (txtGroupName)
            txtGroupName.commit()
        if (txtGroupItemNick)
            commitNickname()
        if (txtGroupItemRemark)
            commitRemark()
    }

    Connections {
        target: ConversationService
        function onConversationSettingRefused(key, text) {
            if (key !== groupDetailPage.itemKey || !groupDetailPage.awaitingSetting)
                return
            groupDetailPage.awaitingSetting = false
            tips.display(text)
        }
    }

    Connections {
        target: GroupService
        function onSignal_getGroupMemberSuccess(jsonObject) {
            if (String(jsonObject.groupId) !== groupDetailPage.groupId)
                return
            var members = jsonObject.groupMemberList || []
            groupDetailPage.groupNumMember = members.length
            groupDetailPage.groupModel = GroupService.getGroupDetail(groupDetailPage.itemKey)
            if (txtSearch.text.trim().length === 0)
                groupDetailPage.fillMembers(members)
        }
        function onResponse_dismissGroup(jsonObject) {
            if (jsonObject.itemKey !== groupDetailPage.itemKey)
                return
            if (jsonObject.code === 0) {
                MainWindowEvents.closeDrawer()
                MainPageEvents.clearConversationContainer()
            } else {
                console.warn("GroupDetailPage: leaving the group failed:", jsonObject.code, jsonObject.error)
                tips.display(jsonObject.error)
            }
        }
        function onResponse_exitGroup(jsonObject) {
            console.log("GroupDetailPage onResponse_exitGroup code", jsonObject.code)
        }
        function onSigUpdateGroupRemark(iRet) {
            groupDetailPage.remarkBusy = false
            if (iRet !== 0)
                tips.display(iRet === -2 ? qsTr("网络超时") : qsTr("修改失败"))
        }
    }

    ListModel { id: memberModel }

    // The details scroll as one column that ends with leaving the group: no row stands under the button.
    Flickable {
        id: details
        objectName: "groupDetailFlickable"
        anchors.fill: parent
        contentHeight: content.height + 16 * Theme.dp
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: content
            x: 23 * Theme.dp
            width: groupDetailPage.width - 46 * Theme.dp
            spacing: 8 * Theme.dp
            topPadding: 16 * Theme.dp

            TextField {
                id: txtSearch
                objectName: "groupMemberSearch"
                width: parent.width
                placeholderText: qsTr("搜索群成员")
                selectByMouse: true
                onTextChanged: {
                    var found = GroupService.getSearchGroupMember(groupDetailPage.groupId, text.trim())
                    groupDetailPage.fillMembers(found.data || [])
                }
            }

            GridView {
                id: groupMemberGridVew
                objectName: "groupMemberGridVew"
                width: parent.width
                height: groupDetailPage.expanded ? Math.ceil(count / Math.max(1, Math.floor(width / cellWidth))) * cellHeight
                                                 : Math.min(190 * Theme.dp, contentHeight)
                cellWidth: 50 * Theme.dp
                cellHeight: 65 * Theme.dp
                clip: true
                interactive: false
                model: memberModel
                Behavior on height { NumberAnimation { easing.type: Easing.OutQuad; duration: 200 } }

                delegate: MouseArea {
                    objectName: "groupMember_" + model.userId
                    width: groupMemberGridVew.cellWidth
                    height: groupMemberGridVew.cellHeight
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    onClicked: {
                        if (mouse.button === Qt.RightButton) {
                            if (groupDetailPage.isOwner && model.userId !== groupDetailPage.ownId
                                    && model.userId !== "-100" && model.userId !== "-101") {
                                adminMenu.memberId = model.userId
                                adminMenu.isAdmin = model.userPower === GroupUserPower.GroupAdmin
                                adminMenu.popup()
                            }
                            return
                        }
                        var point = mapToItem(groupDetailPage, mouse.x, mouse.y)
                        groupDetailPage.openCell(model.userId, point.x, point.y)
                    }

                    RoundImage {
                        id: cellPhoto
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 40 * Theme.dp
                        height: 40 * Theme.dp
                        source: model.userPhoto.indexOf("qrc:") === 0 ? model.userPhoto
                                : (model.userPhoto.length > 0 ? AppCommon.photoSource(model.userPhoto)
                                                              : "qrc:/images/ico_default_head.svg")
                    }
                    Image {
                        anchors.right: cellPhoto.right
                        anchors.bottom: cellPhoto.bottom
                        width: 14 * Theme.dp
                        height: 14 * Theme.dp
                        sourceSize: Qt.size(width, height)
                        visible: model.userPower === GroupUserPower.GroupOwner
                                 || model.userPower === GroupUserPower.GroupAdmin
                        source: !visible ? "" : (model.userPower === GroupUserPower.GroupOwner
                                                 ? "qrc:/images/ico_group_owner_logo.svg"
                                                 : "qrc:/images/ico_group_admin_logo.svg")
                    }
                    Text {
                        anchors.top: cellPhoto.bottom
                        anchors.topMargin: 4 * Theme.dp
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: model.userName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: 11 * Theme.dp
                        color: "#666666"
                    }
                }
            }

            Text {
                objectName: "groupMemberMore"
                visible: groupMemberGridVew.count > 12
                anchors.horizontalCenter: parent.horizontalCenter
                textFormat: Text.PlainText
                text: groupDetailPage.expanded ? qsTr("收起更多群成员") : qsTr("查看更多群成员")
                color: "#3D7EFF"
                font.pixelSize: 12 * Theme.dp
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: groupDetailPage.expanded = !groupDetailPage.expanded
                }
            }

            Text { text: qsTr("群名称"); color: "#808080"; font.pixelSize: 12 * Theme.dp }
            TextField {
                id: txtGroupName
                objectName: "txtGroupName"
                width: parent.width
                maximumLength: 30
                readOnly: !groupDetailPage.isManager
                text: groupDetailPage.groupModel.groupName || ""
                selectByMouse: true
                property string sent: text
                function commit() {
                    if (groupDetailPage.hasGroup && !readOnly && text !== (groupDetailPage.groupModel.groupName || "")) {
                        GroupService.updateGroup(groupDetailPage.groupId, 1, text)
                    }
                }
                Keys.onReturnPressed: commit()
                Keys.onEnterPressed: commit()
                onActiveFocusChanged: if (!activeFocus) commit()
                Image {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 14 * Theme.dp
                    height: 14 * Theme.dp
                    sourceSize: Qt.size(width, height)
                    visible: !txtGroupName.readOnly
                    source: visible ? "qrc:/images/ico_group_detail_edit.svg" : ""
                }
            }

            Text { text: qsTr("在本群的昵称"); color: "#808080"; font.pixelSize: 12 * Theme.dp }
            TextField {
                id: txtGroupItemNick
                objectName: "txtGroupItemNick"
                width: parent.width
                text: groupDetailPage.groupModel.memoInGroup || ""
                selectByMouse: true
                onEditingFinished: groupDetailPage.commitNickname()
            }

            Item {
                width: parent.width
                height: noticeHeading.height
                Text { id: noticeHeading; text: qsTr("群公告"); color: "#808080"; font.pixelSize: 12 * Theme.dp }
                // Every notice of the group, in the drawer.
                Text {
                    objectName: "groupNoticeAll"
                    anchors.right: parent.right
                    visible: noticeRepeater.count > 0
                    text: qsTr("全部公告")
                    color: "#3D7EFF"
                    font.pixelSize: 12 * Theme.dp
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -4 * Theme.dp
                        cursorShape: Qt.PointingHandCursor
                        onClicked: MainWindowEvents.openDrawer("qrc:/pages/drawer/GroupNoticePage.qml",
                                                               {"itemKey": groupDetailPage.itemKey,
                                                                "groupId": groupDetailPage.groupId})
                    }
                }
            }
            Text {
                id: groupNotice
                objectName: "groupNotice"
                // The newest notice of the group, the last row of the service's notice list.
                readonly property var latest: noticeRepeater.count > 0
                                              ? noticeRepeater.itemAt(noticeRepeater.count - 1).message : null
                readonly property var notice: GroupNotice.noticeOf(latest, "GroupDetailPage")
                width: parent.width
                text: latest ? (notice.title || notice.content) : qsTr("暂无公告")
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: "#232323"
                font.pixelSize: 13 * Theme.dp

                Repeater {
                    id: noticeRepeater
                    model: ConversationService.getGroupNoticeListModel()
                    delegate: Item { readonly property var message: model.objectModelRole }
                }

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: groupDetailPage.openNotice(groupNotice.latest, groupNotice.notice)
                }
            }

            Text { text: qsTr("备注"); color: "#808080"; font.pixelSize: 12 * Theme.dp }
            TextField {
                id: txtGroupItemRemark
                objectName: "txtGroupItemRemark"
                width: parent.width
                text: groupDetailPage.shownRemark
                selectByMouse: true
                onTextEdited: {
                    var cut = GroupRemark.limited(text)
                    console.log("onTextEdited,bytesLen: ", text.length)
                    if (cut !== text)
                        text = cut
                }
                Keys.onReturnPressed: groupDetailPage.commitRemark()
                Keys.onEnterPressed: groupDetailPage.commitRemark()
                onActiveFocusChanged: {
                    if (!activeFocus)
                        groupDetailPage.commitRemark()
                }
                BusyIndicator {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    height: parent.height * 0.7
                    width: height
                    running: groupDetailPage.remarkBusy
                    visible: running
                }
            }

            Row {
                // Only the owner and the administrators decide how new members join.
                visible: groupDetailPage.isManager
                spacing: 8 * Theme.dp
                Text { text: qsTr("入群方式"); color: "#808080"; font.pixelSize: 12 * Theme.dp; anchors.verticalCenter: parent.verticalCenter }
                ComboBox {
                    id: joinMode
                    objectName: "joinModeBox"
                    textRole: "text"
                    model: [{"text": qsTr("审核入群"), "value": 2}, {"text": qsTr("自由入群"), "value": 1}]
                    currentIndex: groupDetailPage.groupModel.joinAuthType === 2 ? 0 : 1
                    onActivated: {
                        var value = model[index].value
                        console.log("=======currentValue=========", value, groupDetailPage.groupModel.joinAuthType)
                        GroupService.updateGroup(groupDetailPage.groupId, 4, String(value))
                    }
                }
                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 14 * Theme.dp
                    height: 14 * Theme.dp
                    sourceSize: Qt.size(width, height)
                    source: "qrc:/images/ico_tip.svg"
                    ToolTip.visible: tipArea.containsMouse
                    ToolTip.text: qsTr("可设置在新成员入群时，是否需要通过管理员")
                    MouseArea { id: tipArea; anchors.fill: parent; hoverEnabled: true }
                }
            }

            Row {
                spacing: 8 * Theme.dp
                Text { text: qsTr("消息免打扰"); width: 120 * Theme.dp; font.pixelSize: 13 * Theme.dp }
                CustomSwitch {
                    objectName: "groupDoNotDisturbSwitch"
                    checked: groupDetailPage.isMsgDoNotDisturb
                    // The switch shows the conversation's setting: the service's answer moves it, so a change
                    // that is not made leaves it where it was.
                    onSigClicked: {
                        checked = Qt.binding(function() { return groupDetailPage.isMsgDoNotDisturb })
                        if (!groupDetailPage.hasGroup)
                            return
                        groupDetailPage.awaitingSetting = true
                        ConversationService.setDoNotDisturb(groupDetailPage.itemKey)
                    }
                }
            }
            Row {
                objectName: "groupTopRow"
                spacing: 8 * Theme.dp
                Text { text: qsTr("置顶聊天"); width: 120 * Theme.dp; font.pixelSize: 13 * Theme.dp }
                CustomSwitch {
                    objectName: "groupTopSwitch"
                    checked: groupDetailPage.isMsgTop
                    onSigClicked: {
                        checked = Qt.binding(function() { return groupDetailPage.isMsgTop })
                        if (!groupDetailPage.hasGroup)
                            return
                        groupDetailPage.awaitingSetting = true
                        ConversationService.setTopConversation(groupDetailPage.itemKey)
                    }
                }
            }

            Item { width: 1; height: 4 * Theme.dp }

            Rectangle {
                id: leaveButton
                objectName: "groupLeaveButton"
                width: parent.width
                height: 36 * Theme.dp
                radius: 4 * Theme.dp
                color: leaveArea.containsMouse ? "#FF3E3D" : "#FF9191"
                Text {
                    objectName: "groupLeaveButtonText"
                    anchors.centerIn: parent
                    textFormat: Text.PlainText
                    text: groupDetailPage.leaveText()
                    color: "#FFFFFF"
                    font.pixelSize: 14 * Theme.dp
                }
                MouseArea {
                    id: leaveArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: confirm.show()
                }
            }
        }
    }

    Connections {
        target: ConversationService
        function onSigMsgTop(itemKey, isMsgTop) {
            if (itemKey === groupDetailPage.itemKey)
                groupDetailPage.isMsgTop = isMsgTop
        }
        function onSigMsgDoNotDisturb(itemKey, isDoNotDisturb) {
            if (itemKey === groupDetailPage.itemKey)
                groupDetailPage.isMsgDoNotDisturb = isDoNotDisturb
        }
    }

    Menu {
        id: adminMenu
        property string memberId: ""
        property bool isAdmin: false
        MenuItem {
            text: adminMenu.isAdmin ? qsTr("取消管理员") : qsTr("设为管理员")
            onTriggered: GroupService.updateUserSetsInGroup(groupDetailPage.groupId, adminMenu.memberId, 4,
                                                            adminMenu.isAdmin ? "1" : "2")
        }
    }

    MessageDialog {
        id: confirm
        objectName: "groupLeaveConfirm"
        // The owner leaving a private group hands it to the member who joined last, or with nobody else ends it:
        // the question says which, asked as it is shown.
        function handoverNote() {
            if (!groupDetailPage.isOwner || !groupDetailPage.groupModel
                    || groupDetailPage.groupModel.groupType !== GroupChatType.PrivateGroup)
                return ""
            var heir = GroupService.handoverCandidateOf(groupDetailPage.groupId)
            if (heir === "")
                return qsTr("\n群内没有其他成员，群聊将被解散")
            for (var i = 0; i < memberModel.count; ++i) {
                if (memberModel.get(i).userId === heir)
                    return qsTr("\n退出后，群主将转让给“") + memberModel.get(i).userName + qsTr("”")
            }
            return qsTr("\n退出后，群主将转让给最后入群的成员")
        }
        contentText: visible ? qsTr("确定") + groupDetailPage.leaveText() + qsTr("吗?") + handoverNote() : ""
        onOk: groupDetailPage.leave()
    }

    PopupDialog {
        id: tips
        anchors.centerIn: parent
    }
}
