import QtQuick 2.12
import QtQuick.Window 2.12
import TivoraService 1.0
import TivoraUIEvents 1.0
import "../../controls"

// The invitation to a group, opened from its card: joins the group, or opens its conversation when the user is
// already in it.
Window {
    id: root
    objectName: "joinGroupDialog"
    title: "邀请加入群聊"

    property var selfMsg
    property string userId: ""
    property string inviteUserId: ""
    property string groupId: ""
    property string groupName: ""
    property string groupPhoto: ""
    property int groupNumMember: 0
    property int inviteSequence: 0
    property string tipsText: ""
    property bool userIsInGroup: false
    property bool applied: false

    // The group service's answer for the group: its state, whether the user is in it, its size.
    function applyGroupInfo(jsonObject) {
        if (jsonObject.code !== undefined && jsonObject.code !== 0) {
            showTips(jsonObject.error)
            return
        }
        var groups = jsonObject.groupIdList || []
        for (var i = 0; i < groups.length; ++i) {
            var group = groups[i]
            if (typeof group !== "object" || String(group.groupId) !== groupId)
                continue
            if (Number(group.delFlag || 0) !== 0)
                showTips(qsTr("该群已经解散,无法加入群聊!"))
            userIsInGroup = Number(group.selfRole || 0) !== 0
            groupNumMember = Number(group.memberNum || 0)
        }
    }

    function showTips(text) {
        tipsText = text || ""
        tipsTimer.restart()
    }

    modality: Qt.ApplicationModal
    flags: Qt.FramelessWindowHint | Qt.Dialog
    width: 360 * Theme.dp
    height: 300 * Theme.dp
    color: "transparent"

    Component.onCompleted: {
        if (groupId.length > 0)
            GroupService.getGroupInfo(groupId)
    }

    Connections {
        target: GroupService
        function onGetGroupInfoResponse(object) {
            root.applyGroupInfo(object)
        }
        function onResponse_joinGroup(jsonObject) {
            if (jsonObject.code !== 0) {
                root.applied = false
                root.showTips(jsonObject.error)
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

        Text {
            x: 16 * Theme.dp
            y: 14 * Theme.dp
            text: qsTr("邀请加入群聊")
            font.pixelSize: 15 * Theme.dp
            color: "#232323"
        }
        Image {
            anchors.right: parent.right
            anchors.rightMargin: 12 * Theme.dp
            y: 12 * Theme.dp
            width: 20 * Theme.dp
            height: 20 * Theme.dp
            source: "qrc:/images/ico_close.svg"
            MouseArea { anchors.fill: parent; onClicked: root.close() }
        }

        RoundImage {
            id: photo
            anchors.horizontalCenter: parent.horizontalCenter
            y: 56 * Theme.dp
            width: 64 * Theme.dp
            height: 64 * Theme.dp
            source: root.groupPhoto.length > 0 ? AppCommon.photoSource(root.groupPhoto)
                                               : "qrc:/images/ico_default_head_group.svg"
            onLoadFailed: source = "qrc:/images/ico_default_head_group.svg"
        }
        Text {
            id: name
            anchors.top: photo.bottom
            anchors.topMargin: 10 * Theme.dp
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width - 40 * Theme.dp
            horizontalAlignment: Text.AlignHCenter
            text: root.groupName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 15 * Theme.dp
        }
        Text {
            anchors.top: name.bottom
            anchors.topMargin: 6 * Theme.dp
            anchors.horizontalCenter: parent.horizontalCenter
            textFormat: Text.PlainText
            text: root.groupNumMember + qsTr("人")
            color: "#808080"
            font.pixelSize: 12 * Theme.dp
        }

        Row {
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 16 * Theme.dp
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 16 * Theme.dp
            FormButton {
                width: 100 * Theme.dp
                height: 32 * Theme.dp
                text: qsTr("取消")
                onClicked: root.close()
            }
            FormButton {
                objectName: "joinGroupButton"
                width: 100 * Theme.dp
                height: 32 * Theme.dp
                text: root.userIsInGroup ? qsTr("进入群聊") : (root.applied ? qsTr("已申请") : qsTr("加入群聊"))
                enabled: !root.applied
                onClicked: {
                    if (root.userIsInGroup) {
                        MainPageEvents.createConversation({"chatMode": ChatMode.GROUP, "chatType": ChatType.FRIEND,
                                                           "userId": root.groupId, "userName": root.groupName,
                                                           "userPhoto": root.groupPhoto})
                        root.close()
                        return
                    }
                    root.applied = true
                    GroupService.joinGroup(root.groupId, root.inviteUserId, root.inviteSequence,
                                           qsTr("我是") + AccountSerivce.getLoginName())
                }
            }
        }

        Rectangle {
            objectName: "joinGroupTips"
            anchors.centerIn: parent
            visible: root.tipsText.length > 0
            width: tips.implicitWidth + 24 * Theme.dp
            height: 32 * Theme.dp
            radius: 4
            color: "#CC000000"
            Text {
                id: tips
                objectName: "joinGroupTipsText"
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
