import QtQuick 2.12
import TivoraService 1.0
import TivoraUIEvents 1.0
import "../../controls"

// One group of the group list: its round picture (retried three times when it fails to load), name and member
// count.
MouseArea {
    id: root
    objectName: "groupItem"

    property string itemId: ""
    property string itemName: ""
    property int itemCount: 0
    property string itemPhoto: ""
    property int loadingNumber: 0

    readonly property string defaultPhoto: "qrc:/images/ico_default_head_groupinfo.png"

    function photoSource() {
        if (itemPhoto.length === 0)
            return defaultPhoto
        var path = AppCommon.getUserPhotoPath(itemPhoto)
        return path.indexOf("http") !== -1 ? AppCommon.photoSource(path) : "image://userPhotoProvider/" + path
    }

    height: 56 * Theme.dp
    hoverEnabled: true

    Item {
        id: avatar
        x: 16 * Theme.dp
        anchors.verticalCenter: parent.verticalCenter
        width: 36 * Theme.dp
        height: 36 * Theme.dp

        RoundImage {
            id: photo
            objectName: "groupPhoto"
            anchors.fill: parent
            source: root.photoSource()
            onLoadFailed: {
                console.log("Image.Error")
                photo.source = root.defaultPhoto
                if (root.loadingNumber < 3)
                    loadingTime.restart()
            }
        }
        Rectangle {
            id: mask
            anchors.fill: parent
            radius: width / 2
            color: "#F4F4F4"
            opacity: 0.5
            visible: false
        }
        Timer {
            id: loadingTime
            interval: 1000
            repeat: true
            onTriggered: {
                photo.source = ""
                root.loadingNumber += 1
                if (root.loadingNumber >= 3) {
                    stop()
                    photo.source = root.defaultPhoto
                    mask.visible = true
                    return
                }
                photo.source = root.photoSource()
            }
        }
    }

    Text {
        objectName: "groupItemName"
        anchors.left: avatar.right
        anchors.leftMargin: 12 * Theme.dp
        anchors.right: count.left
        anchors.rightMargin: 8 * Theme.dp
        anchors.verticalCenter: parent.verticalCenter
        text: root.itemName
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: "#070707"
        font.pixelSize: 14 * Theme.dp
    }

    Text {
        id: count
        anchors.right: parent.right
        anchors.rightMargin: 16 * Theme.dp
        anchors.verticalCenter: parent.verticalCenter
        textFormat: Text.PlainText
        text: root.itemCount + qsTr("人")
        color: "#808080"
        font.pixelSize: 12 * Theme.dp
    }
}
