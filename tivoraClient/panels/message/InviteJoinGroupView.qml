import QtQuick 2.12
import QtQuick.Window 2.12
import TivoraService 1.0
import TivoraUIEvents 1.0
import "../../controls"
import "../../js/GroupRole.js" as GroupRole

// The approval of friends a member invited, for the group's owner and administrators.
Window {
    id: root
    objectName: "inviteJoinGroupView"

    property string groupId: ""
    property string headPhoto: ""
    property string userName: ""
    property string userId: ""
    property string fromId: ""
    property var inviteUserModel
    property var userIdList: []
    property bool isInvite: true
    property string msgId: ""
    property string tipsText: ""
    property string groupInviterBatch: ""
    // The user's own power in the group, as GroupUserPower.
    property int ownPower: GroupUserPower.GroupNoMember
    // An approval was sent and its answer has not come.
    property bool answering: false
    property bool loaded: false

    readonly property bool mayApprove: ownPower === GroupUserPower.GroupAdmin || ownPower === GroupUserPower.GroupOwner

    function buttonText() {
        if (!isInvite)
            return qsTr("已通过")
        return mayApprove ? qsTr("同意邀请") : qsTr("暂无权限")
    }

    // Whether every invited user is in the group already (an invitation answered in an earlier run).
    function allInvitedJoined() {
        if (!userIdList || userIdList.length === 0)
            return false
        for (var i = 0; i < userIdList.length; ++i) {
            if (!GroupService.getGroupMemberModel(groupId, String(userIdList[i])).userId)
                return false
        }
        return true
    }

    function refresh() {
        isInvite = GroupService.isJoinGroup(groupId, msgId) && !allInvitedJoined()
        var own = GroupService.getGroupMemberModel(groupId, AccountSerivce.getLoginUserId())
        ownPower = GroupRole.toUserPower(own.userPower)
        var inviter = GroupService.getGroupMemberModel(groupId, fromId)
        if (userName === "" && inviter.userName)
            userName = String(inviter.userName)
        if (headPhoto === "" && inviter.userPhoto)
            headPhoto = String(inviter.userPhoto)
        return own.userId !== undefined
    }

    // Loads once the opener has set the invitation (a unit is given its properties after it was made).
    function load() {
        if (loaded)
            return
        loaded = true
        // A group whose members are not loaded yet is asked for them; the view reads them again on the answer.
        if (!refresh())
            GroupService.getGroupMemberList(groupId)
        if (userIdList && userIdList.length > 0)
            ContactService.getInviteUserInfo(userIdList)
    }

    modality: Qt.ApplicationModal
    flags: Qt.FramelessWindowHint | Qt.Dialog
    width: 420 * Theme.dp
    height: 380 * Theme.dp
    color: "transparent"
    title: qsTr("邀请加入群确认")

    Component.onCompleted: {
        if (groupId !== "")
            load()
    }
    onVisibleChanged: {
        if (visible)
            load()
    }

    ListModel { id: memberModel }

    Connections {
        target: ContactService
        // The look-up answers every asker: the view takes the invited users of it, in the invitation's order.
        function onSigInviteJoinGroupInfo(jsonArray) {
            if (!root.loaded || !root.userIdList)
                return
            var invited = []
            for (var i = 0; i < root.userIdList.length; ++i) {
                for (var j = 0; j < jsonArray.length; ++j) {
                    if (String(jsonArray[j].userId) === String(root.userIdList[i])) {
                        invited.push({"userName": String(jsonArray[j].userName || ""),
                                      "userPhoto": String(jsonArray[j].userPhoto || ""),
                                      "userSex": Number(jsonArray[j].userSex || 0)})
                        break
                    }
                }
            }
            if (invited.length === 0)
                return
            memberModel.clear()
            for (var k = 0; k < invited.length; ++k)
                memberModel.append(invited[k])
        }
    }
    Connections {
        target: GroupService
        function onSigAgreeInviteJoinGroup(result) {
            if (!root.answering || (result.groupId !== undefined && String(result.groupId) !== root.groupId))
                return
            // While the server is asked again after an answer that was lost, the button waits on.
            root.answering = result.checking === true
            root.refresh()
            // An accepted approval reads "已通过"; a refused one says why and may be sent again; one whose answer was
            // lost reads as the group stands on the server.
            if (result.code !== 0) {
                root.tipsText = result.error || qsTr("操作失败")
                tipsTimer.restart()
            }
        }
        function onSignal_getGroupMemberSuccess(jsonObject) {
            if (root.loaded && String(jsonObject.groupId || "") === root.groupId)
                root.refresh()
        }
    }

    BorderImage {
        anchors.fill: parent
        source: "qrc:/images/splash/bg_shadow.png"
        border { left: 10; top: 10; right: 10; bottom: 10 }
    }

    // The layout names its items by id rather than "parent": when the window goes, an item can lose its parent before
    // its own bindings are dropped.
    Rectangle {
        id: card
        anchors.fill: parent
        anchors.margins: 8
        color: "#FFFFFF"
        radius: 4

        MouseArea {
            anchors.fill: parent
            property point pressed
            onPressed: pressed = Qt.point(mouse.x, mouse.y)
            onPositionChanged: {
                root.x += mouse.x - pressed.x
                root.y += mouse.y - pressed.y
            }
        }

        Text {
            x: 16 * Theme.dp
            y: 14 * Theme.dp
            text: qsTr("邀请加入群确认")
            font.pixelSize: 15 * Theme.dp
        }
        Text {
            anchors.right: card.right
            anchors.rightMargin: 14 * Theme.dp
            y: 10 * Theme.dp
            text: "×"
            font.pixelSize: 20 * Theme.dp
            MouseArea { anchors.fill: parent; onClicked: root.close() }
        }

        Row {
            id: inviter
            x: 16 * Theme.dp
            y: 52 * Theme.dp
            spacing: 8 * Theme.dp
            Text { text: qsTr("邀请人"); color: "#808080"; anchors.verticalCenter: inviter.verticalCenter }
            RoundImage {
                width: 28 * Theme.dp
                height: 28 * Theme.dp
                source: root.headPhoto.length > 0 ? AppCommon.photoSource(root.headPhoto)
                                                  : "qrc:/images/ico_default_head.svg"
                onLoadFailed: source = "qrc:/images/ico_default_head.svg"
            }
            Text { text: root.userName; textFormat: Text.PlainText; anchors.verticalCenter: inviter.verticalCenter }
        }
        Text {
            id: line
            x: 16 * Theme.dp
            anchors.top: inviter.bottom
            anchors.topMargin: 12 * Theme.dp
            textFormat: Text.PlainText
            text: qsTr("邀请已下朋友入群 (") + (root.userIdList ? root.userIdList.length : 0) + qsTr("位)")
            color: "#232323"
        }
        GridView {
            anchors.top: line.bottom
            anchors.topMargin: 8 * Theme.dp
            anchors.bottom: button.top
            anchors.bottomMargin: 8 * Theme.dp
            x: 16 * Theme.dp
            width: card.width - 32 * Theme.dp
            cellWidth: 60 * Theme.dp
            cellHeight: 70 * Theme.dp
            clip: true
            model: memberModel
            delegate: Column {
                width: 60 * Theme.dp
                RoundImage {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 40 * Theme.dp
                    height: 40 * Theme.dp
                    source: model.userPhoto.length > 0 ? AppCommon.photoSource(model.userPhoto)
                                                       : "qrc:/images/ico_default_head.svg"
                    onLoadFailed: source = "qrc:/images/ico_default_head.svg"
                }
                Text {
                    objectName: "inviteJoinGroupMemberName"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: model.userName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 11 * Theme.dp
                }
            }
        }
        FormButton {
            id: button
            objectName: "inviteJoinGroupButton"
            anchors.bottom: card.bottom
            anchors.bottomMargin: 16 * Theme.dp
            anchors.horizontalCenter: card.horizontalCenter
            width: 140 * Theme.dp
            height: 34 * Theme.dp
            text: root.buttonText()
            enabled: root.isInvite && root.mayApprove && !root.answering
            // Blue while the approval may be sent; grey once answered or without the power to.
            // (A mouse area that turns disabled under the mouse keeps its hover: the hover colours follow too.)
            color: enabled ? "#3D7EFF" : "#F0F0F0"
            bgHoverColor: enabled ? "#5C93FF" : color
            boderColor: color
            hoverBoderColor: bgHoverColor
            fontColor: enabled ? "#FFFFFF" : "#999999"
            fontHoverColor: fontColor
            onClicked: {
                root.answering = true
                GroupService.agreeInviteJoinGroup(root.groupId, root.fromId, root.userIdList,
                                                  root.groupInviterBatch, root.msgId)
            }
        }

        Rectangle {
            id: tipsBox
            anchors.centerIn: card
            visible: root.tipsText.length > 0
            // A long tip wraps within the window.
            width: Math.min(tips.implicitWidth + 24 * Theme.dp, card.width - 32 * Theme.dp)
            height: Math.max(32 * Theme.dp, tips.height + 12 * Theme.dp)
            radius: 4
            color: "#CC000000"
            Text {
                id: tips
                objectName: "inviteJoinGroupTips"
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
