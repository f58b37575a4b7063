import QtQuick 2.12
import TivoraService 1.0
import TivoraUIEvents 1.0
import "../../controls"

// A group picture composed from up to four members' pictures, for the conversation list.
Item {
    id: root
    objectName: "createGroupPhotoView"

    property string groupId: ""
    property string userId: ""
    property string path: ""
    property bool initia: false
    property bool isJoin: false
    property int loaded: 0

    // No page calls it; the group update carries no picture (type 3).
    function updatePhoto(photo) {
        GroupService.updateGroup(groupId, 3, photo)
        visible = false
    }

    width: 48 * Theme.dp
    height: 48 * Theme.dp

    Component.onCompleted: {
        if (groupId.length === 0)
            return
        var members = GroupService.searchKeyGroupMember(groupId, "")
        headerModel.clear()
        for (var i = 0; members && i < members.rowCount() && i < 4; ++i) {
            var member = members.data(members.index(i, 0), 257)
            if (member)
                headerModel.append({"userName": String(member.userName), "userPhoto": String(member.userPhoto)})
        }
        initia = true
    }

    ListModel { id: headerModel }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "#DEE3EA"
        clip: true

        Grid {
            id: groupHeaderFor
            anchors.centerIn: parent
            columns: headerModel.count <= 1 ? 1 : 2
            spacing: 1
            Repeater {
                model: headerModel
                Image {
                    readonly property real side: headerModel.count <= 1 ? root.width : root.width / 2
                    width: side
                    height: headerModel.count === 2 ? root.height : side
                    fillMode: Image.PreserveAspectCrop
                    source: model.userPhoto.length > 0 ? AppCommon.photoSource(model.userPhoto)
                                                       : "qrc:/images/ico_default_head.svg"
                    onStatusChanged: {
                        if (status === Image.Ready)
                            ++root.loaded
                        else if (status === Image.Error)
                            source = "qrc:/images/ico_default_head.svg"
                    }
                }
            }
        }
    }
}
