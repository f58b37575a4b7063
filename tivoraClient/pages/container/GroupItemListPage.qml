import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraService 1.0
import TivoraUIEvents 1.0
import "../../controls"
import "../../panels/contact"
import "../../js/GroupRole.js" as GroupRole
import ".."

// The user's groups in two sections: the groups the user owns or administers, and the others. Opening a group
// starts its conversation.
Rectangle {
    id: root
    objectName: "groupItemListPage"

    property var args
    property string currentItemId: ""

    // Fills the two lists from the group service's answer text.
    function fillGroups(jsonObject) {
        var object = JSON.parse(jsonObject)
        var groups = object && object.groupIdList ? object.groupIdList : []
        mannagerGroupModel.clear()
        joinGroupModel.clear()
        console.log("onSignal_getGroupListSuccess::jsonArray:", groups.length)
        for (var i = 0; i < groups.length; ++i) {
            var group = groups[i]
            var row = {
                "groupId": String(group.groupId),
                "groupName": String(group.groupName || ""),
                "groupRemark": String(group.groupRemark || ""),
                "groupNumMember": Number(group.memberNum || 0),
                "groupPhoto": String(group.groupPhoto || "")
            }
            if (GroupRole.isManager(group.groupMemberRole))
                mannagerGroupModel.append(row)
            else
                joinGroupModel.append(row)
        }
    }

    function openGroup(groupId, groupName, groupPhoto) {
        currentItemId = groupId
        MainPageEvents.createConversation({"chatMode": ChatMode.GROUP, "chatType": ChatType.FRIEND,
                                           "userId": groupId, "userName": groupName, "userPhoto": groupPhoto})
    }

    color: "transparent"

    Component.onCompleted: {
        if (!args)
            console.log("GroupItemListPage args is null")
        GroupService.getMyGroupList()
    }

    Connections {
        target: GroupService
        function onSignal_getGroupListSuccess(jsonObject) {
            root.fillGroups(jsonObject)
        }
    }

    ListModel { id: mannagerGroupModel }
    ListModel { id: joinGroupModel }

    Rectangle {
        id: titleBar
        width: parent.width
        height: 56 * Theme.dp
        color: "transparent"

        Text {
            id: txtGroupName
            objectName: "groupListTitle"
            anchors.left: parent.left
            anchors.leftMargin: 20 * Theme.dp
            anchors.verticalCenter: parent.verticalCenter
            text: root.args && root.args.title ? root.args.title : ""
            textFormat: Text.PlainText
            color: "#070707"
            font.pixelSize: 16
        }
    }

    NetworkErrorView {
        id: networkError
        anchors.top: titleBar.bottom
        width: parent.width
        visible: !AppBackstageEvents.isOnline && !AppBackstageEvents.isClose
    }

    Component {
        id: groupDelegate
        GroupItem {
            width: ListView.view ? ListView.view.width : 0
            itemId: model.groupId
            itemName: model.groupName
            itemCount: model.groupNumMember
            itemPhoto: model.groupPhoto
            onClicked: root.openGroup(model.groupId, model.groupName, model.groupPhoto)

            Rectangle {
                anchors.fill: parent
                z: -1
                color: root.currentItemId === model.groupId ? "#E7EBF4" : (parent.containsMouse ? "#f3f3f3" : "transparent")
            }
        }
    }

    Flickable {
        id: flick
        objectName: "groupListFlickable"
        anchors.top: networkError.visible ? networkError.bottom : titleBar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        contentHeight: column.height
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            width: flick.width

            GroupItemText {
                objectName: "managedGroupsSection"
                width: parent.width
                txtGroup: qsTr("我管理的群")
                onClickExpanded: mangerGroupListView.visible = true
                onClickUnExpanded: mangerGroupListView.visible = false
            }
            ListView {
                id: mangerGroupListView
                objectName: "mangerGroupListView"
                width: parent.width
                height: contentHeight
                interactive: false
                model: mannagerGroupModel
                delegate: groupDelegate
            }
            GroupItemText {
                objectName: "joinedGroupsSection"
                width: parent.width
                txtGroup: qsTr("我加入的群")
                onClickExpanded: joinGroupListView.visible = true
                onClickUnExpanded: joinGroupListView.visible = false
            }
            ListView {
                id: joinGroupListView
                objectName: "joinGroupListView"
                width: parent.width
                height: contentHeight
                interactive: false
                model: joinGroupModel
                delegate: groupDelegate
            }
        }
    }
}
