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

    readonly property bool mayApprove: ownPower === GroupUserPower.GroupAdmin || ownPower === GroupUserPower.GroupOwner

    function buttonText() {
        if (!isInvite)
            return qsTr("已通过")
        return mayApprove ? qsTr("同意邀请") : qsTr("暂无权限")
    }

    function refresh() {
        isInvite = GroupService.isJoinGroup(groupId, msgId)
        var own = AccountSerivce.getCurrentUserModel()
        var member = GroupService.getGroupMemberModel(groupId, own ? String(own.userId) : "")
        ownPower = GroupRole.toUserPower(member.userPower)
    }

    modality: Qt.ApplicationModal
    flags: Qt.FramelessWindowHint | Qt.Dialog
    width: 420 * Theme.dp
    height: 380 * Theme.dp
    color: "transparent"

    Component.onCompleted: {
        refresh()
        if (userIdList && userIdList.length > 0)
            ContactService.getInviteUserInfo(userIdList)
    }

    ListModel { id: memberModel }

    Connections {
        target: ContactService
        function onSigInviteJoinGroupInfo(jsonArray) {
            memberModel.clear()
            for (var i = 0; i < jsonArray.length; ++i)
                memberModel.append({"userName": String(jsonArray[i].userName || ""),
                                    "userPhoto": String(jsonArray[i].userPhoto || ""),
                                    "userSex": Number(jsonArray[i].userSex || 0)})
        }
    }
    Connections {
        target: GroupService
        function onSigAgreeInviteJoinGroup(result) {
            root.refresh()
            if (result.code === 0) {
                root.close()
            } else {
                root.tipsText = result.error || ""
                tipsTimer.restart()
            }
        }
    }

    BorderImage {
        anchors.fill: parent
        source: "qrc:/images/splash/bg_shadow.png"
        border { left: 10; top: 10; right: 10; bottom: 10 }
    }

    Rectangle {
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
            anchors.right: parent.right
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
            Text { text: qsTr("邀请人"); color: "#808080"; anchors.verticalCenter: parent.verticalCenter }
            RoundImage {
                width: 28 * Theme.dp
                height: 28 * Theme.dp
                source: root.headPhoto.length > 0 ? AppCommon.photoSource(root.headPhoto)
                                                  : "qrc:/images/ico_default_head.svg"
                onLoadFailed: source = "qrc:/images/ico_default_head.svg"
            }
            Text { text: root.userName; textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter }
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
            width: parent.width - 32 * Theme.dp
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
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 16 * Theme.dp
            anchors.horizontalCenter: parent.horizontalCenter
            width: 140 * Theme.dp
            height: 34 * Theme.dp
            text: root.buttonText()
            enabled: root.isInvite && root.mayApprove
            onClicked: GroupService.agreeInviteJoinGroup(root.groupId, root.fromId, root.userIdList,
                                                         root.groupInviterBatch, root.msgId)
        }

        Rectangle {
            anchors.centerIn: parent
            visible: root.tipsText.length > 0
            width: tips.implicitWidth + 24 * Theme.dp
            height: 32 * Theme.dp
            radius: 4
            color: "#CC000000"
            Text {
                id: tips
                anchors.centerIn: parent
                text: root.tipsText
                textFormat: Text.PlainText
                color: "#FFFFFF"
            }
        }
        Timer {
            id: tipsTimer
            interval: 2000
            onTriggered: root.tipsText = ""
        }
    }
}
