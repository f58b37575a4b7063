import QtQuick 2.12
import TivoraService 1.0
import TivoraUIEvents 1.0
import "../../controls"

// One row of the contact list: the round picture, the name and, for a robot, the official badge.
MouseArea {
    id: root
    objectName: "contactItem"

    property string itemId: ""
    property int itemType: 0
    property real headerWidth: 36 * Theme.dp
    property real headerHeight: 36 * Theme.dp
    property real leftMrg: 16 * Theme.dp
    property string itemName: ""
    property string itemPhoto: ""
    property int localImgType: 0
    property bool enabledMenu: true

    signal sigClicked()
    signal sigRightClicked(var mouse)

    height: 56 * Theme.dp
    hoverEnabled: true
    acceptedButtons: Qt.LeftButton | Qt.RightButton
    onClicked: {
        if (mouse.button === Qt.RightButton)
            root.sigRightClicked(mouse)
        else
            root.sigClicked()
    }

    Rectangle {
        anchors.fill: parent
        color: root.containsMouse ? "#E7EBF4" : "#00000000"
    }

    Item {
        id: avatar
        width: root.headerWidth
        height: root.headerHeight
        anchors.left: parent.left
        anchors.leftMargin: root.leftMrg
        anchors.verticalCenter: parent.verticalCenter

        RoundImage {
            id: photo
            anchors.fill: parent
            source: root.itemPhoto.indexOf("http") !== -1 ? AppCommon.photoSource(root.itemPhoto) : (root.itemPhoto.length > 0 ? "image://userPhotoProvider/" + root.itemPhoto : "qrc:/images/ico_default_head.svg")
            onLoadFailed: console.log("onStatusChanged Image.Error")
        }
    }

    Text {
        id: name
        objectName: "contactItemName"
        anchors.left: avatar.right
        anchors.leftMargin: 12 * Theme.dp
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, root.width - avatar.width - 80 * Theme.dp)
        textFormat: Text.PlainText
        text: root.itemName
        color: "#000000"
        elide: Text.ElideRight
        font.pixelSize: 14
    }

    Image {
        objectName: "contactItemOfficial"
        anchors.left: name.right
        anchors.leftMargin: 6 * Theme.dp
        anchors.verticalCenter: parent.verticalCenter
        width: 28 * Theme.dp
        height: 14 * Theme.dp
        sourceSize: Qt.size(width, height)
        visible: root.itemType === ChatMode.ROTBOT
        source: visible ? "qrc:/images/icon_official.png" : ""
    }
}
