import QtQuick 2.12
import TivoraService 1.0
import TivoraUIEvents 1.0
import "../../controls"

// A group picture composed from up to four members' pictures, for the conversation list: one picture fills the
// circle, two stand side by side, three put one over two, four make a square. The picture shows once every
// member picture is drawn (a picture that fails is replaced by the default head first).
Item {
    id: root
    objectName: "createGroupPhotoView"

    property string groupId: ""
    property string userId: ""
    property string path: ""
    property bool initia: false
    property bool isJoin: false
    property int loaded: 0
    // The composed picture is drawn: every member picture is ready. (The arrangements are hidden until then, so
    // what they hold follows the member count, not their visibility.)
    readonly property bool ready: initia && headerModel.count > 0 && loaded >= headerModel.count
    readonly property int count: headerModel.count

    // No page calls it; the group update carries no picture (type 3).
    function updatePhoto(photo) {
        GroupService.updateGroup(groupId, 3, photo)
        visible = false
    }

    // A member picture's status: one that fails shows the default head, each is counted once it is drawn.
    function photoStatus(image) {
        if (image.status === Image.Error) {
            image.source = "qrc:/images/ico_default_head.svg"
        } else if (image.status === Image.Ready && !image.counted) {
            image.counted = true
            ++loaded
        }
    }

    function photoOf(index) {
        if (index >= headerModel.count)
            return ""
        var photo = headerModel.get(index).userPhoto
        return photo.length > 0 ? AppCommon.photoSource(photo) : "qrc:/images/ico_default_head.svg"
    }

    width: 48 * Theme.dp
    height: 48 * Theme.dp

    // Takes up to four of the group's members, once the view knows its group (its opener may set it after making
    // the view).
    function load() {
        if (groupId.length === 0 || initia)
            return
        var members = GroupService.searchKeyGroupMember(groupId, "")
        headerModel.clear()
        for (var i = 0; members && i < members.rowCount() && headerModel.count < 4; ++i) {
            var member = members.data(members.index(i, 0), 257)
            if (member)
                headerModel.append({"userName": String(member.userName), "userPhoto": String(member.userPhoto)})
        }
        initia = true
    }

    onGroupIdChanged: load()
    Component.onCompleted: load()

    ListModel { id: headerModel }

    Rectangle {
        id: frame
        anchors.fill: parent
        radius: width / 2
        color: "#DEE3EA"
        clip: true
        visible: root.ready

        readonly property real half: root.width / 2

        Item {
            id: groupHeaderOne
            objectName: "groupHeaderOne"
            anchors.fill: parent
            visible: root.count === 1
            Image {
                property bool counted: false
                anchors.fill: parent
                fillMode: Image.PreserveAspectCrop
                source: root.count === 1 ? root.photoOf(0) : ""
                onStatusChanged: root.photoStatus(this)
                Component.onCompleted: root.photoStatus(this)
            }
        }

        Row {
            id: groupHeaderTow
            objectName: "groupHeaderTow"
            anchors.fill: parent
            spacing: 1
            visible: root.count === 2
            Repeater {
                model: root.count === 2 ? 2 : 0
                Image {
                    property bool counted: false
                    width: frame.half
                    height: root.height
                    fillMode: Image.PreserveAspectCrop
                    source: root.photoOf(index)
                    onStatusChanged: root.photoStatus(this)
                    Component.onCompleted: root.photoStatus(this)
                }
            }
        }

        Column {
            id: groupHeaderThree
            objectName: "groupHeaderThree"
            anchors.fill: parent
            spacing: 1
            visible: root.count === 3
            Image {
                property bool counted: false
                x: frame.half / 2
                width: frame.half
                height: frame.half
                fillMode: Image.PreserveAspectCrop
                source: root.count === 3 ? root.photoOf(0) : ""
                onStatusChanged: root.photoStatus(this)
                Component.onCompleted: root.photoStatus(this)
            }
            Row {
                spacing: 1
                Repeater {
                    model: root.count === 3 ? 2 : 0
                    Image {
                        property bool counted: false
                        width: frame.half
                        height: frame.half
                        fillMode: Image.PreserveAspectCrop
                        source: root.photoOf(index + 1)
                        onStatusChanged: root.photoStatus(this)
                        Component.onCompleted: root.photoStatus(this)
                    }
                }
            }
        }

        Grid {
            id: groupHeaderFor
            objectName: "groupHeaderFor"
            anchors.fill: parent
            columns: 2
            spacing: 1
            visible: root.count === 4
            Repeater {
                model: root.count === 4 ? 4 : 0
                Image {
                    property bool counted: false
                    width: frame.half
                    height: frame.half
                    fillMode: Image.PreserveAspectCrop
                    source: root.photoOf(index)
                    onStatusChanged: root.photoStatus(this)
                    Component.onCompleted: root.photoStatus(this)
                }
            }
        }
    }
}
