import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraService 1.0
import TivoraUIEvents 1.0
import "../../controls"

// The applications to join a group, for its owner and administrators: accept or refuse each; an answered
// application leaves the list.
Rectangle {
    id: root
    objectName: "joinGroupApplyPage"

    property var args
    readonly property string groupId: args && args.groupId ? String(args.groupId) : ""
    property var applyModel: GroupService.getJoinGroupApplyListModel()

    color: "#FFFFFF"

    // The applications are seen: the chat's banner goes.
    Component.onCompleted: {
        if (groupId.length > 0) {
            GroupService.requestJoinGroupApplyList(groupId)
            ConversationService.setGroupNewApply(groupId, false)
        }
    }

    Connections {
        target: GroupService
        function onResponse_joinGroupAccepted(jsonObject) {
            console.log("JoinGroupApplyPage answer groupId:", jsonObject.groupId, "code:", jsonObject.code,
                        "auditStatus:", jsonObject.auditStatus)
            if (jsonObject.code === 0)
                GroupService.removeJoinGroupApply(jsonObject.groupId, jsonObject.userId)
            else
                console.warn("JoinGroupApplyPage: the application was not answered:", jsonObject.error)
        }
    }
    Connections {
        target: ConversationService
        ignoreUnknownSignals: true
        function onSigExceedGroupTips() {
            tips.display(qsTr("群超出限定人数,无法添加!"))
        }
    }

    Text {
        id: title
        objectName: "joinGroupApplyTitle"
        x: 20 * Theme.dp
        height: 56 * Theme.dp
        verticalAlignment: Text.AlignVCenter
        text: qsTr("入群申请人员")
        color: "#070707"
        font.pixelSize: 16
    }

    ListView {
        id: applyList
        objectName: "joinGroupApplyList"
        anchors.top: title.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        model: root.applyModel
        delegate: Item {
            readonly property var apply: model.objectModelRole
            width: applyList.width
            height: 56 * Theme.dp

            RoundImage {
                id: photo
                x: 20 * Theme.dp
                anchors.verticalCenter: parent.verticalCenter
                width: 36 * Theme.dp
                height: 36 * Theme.dp
                source: apply && apply.userPhoto.length > 0 ? AppCommon.photoSource(apply.userPhoto)
                                                            : "qrc:/images/ico_default_head.svg"
            }
            Text {
                anchors.left: photo.right
                anchors.leftMargin: 12 * Theme.dp
                anchors.right: refuse.left
                anchors.verticalCenter: parent.verticalCenter
                text: apply ? apply.userName : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 14 * Theme.dp
            }
            Image {
                id: refuse
                objectName: "joinGroupApplyRefuse"
                anchors.right: accept.left
                anchors.rightMargin: 12 * Theme.dp
                anchors.verticalCenter: parent.verticalCenter
                width: 24 * Theme.dp
                height: 24 * Theme.dp
                source: "qrc:/images/ico_JoinGroupApply_esc.png"
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: GroupService.joinGroupAccepted(root.groupId, apply.userId, false)
                }
            }
            Image {
                id: accept
                objectName: "joinGroupApplyAccept"
                anchors.right: parent.right
                anchors.rightMargin: 20 * Theme.dp
                anchors.verticalCenter: parent.verticalCenter
                width: 24 * Theme.dp
                height: 24 * Theme.dp
                source: "qrc:/images/ico_JoinGroupApply_ok.png"
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: GroupService.joinGroupAccepted(root.groupId, apply.userId, true)
                }
            }
        }
    }

    Column {
        objectName: "joinGroupApplyEmpty"
        anchors.centerIn: parent
        spacing: 12 * Theme.dp
        visible: applyList.count === 0
        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            source: "qrc:/images/ico_JoinGroupApply_empty.png"
        }
        Text {
            objectName: "joinGroupApplyEmptyText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("已全部处理")
            color: "#808080"
            font.pixelSize: 14 * Theme.dp
        }
    }

    PopupDialog {
        id: tips
        anchors.centerIn: parent
    }
}
