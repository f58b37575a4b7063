import QtQuick 2.12
import QtQuick.Controls 2.12
import QtGraphicalEffects 1.12
import TivoraUIEvents 1.0

// One row of the fans or followings list: the user's picture with curved corners, the name cut at the right end,
// and a box with a text.
Rectangle {
    id: root
    objectName: "fansListItem"

    property int itemId: 0
    property string itemName: ""
    property string itemPhoto: ""
    property string buttonText: ""
    property bool isEnable: true

    height: 64 * Theme.dp
    color: "transparent"

    Item {
        id: avatar
        width: 40 * Theme.dp
        height: 40 * Theme.dp
        anchors.left: parent.left
        anchors.leftMargin: 16 * Theme.dp
        anchors.verticalCenter: parent.verticalCenter

        Image {
            id: imgUserHeader
            objectName: "fansItemPhoto"
            anchors.fill: parent
            sourceSize: Qt.size(width * 2, height * 2)
            source: AppCommon.photoSource(root.itemPhoto)
            visible: false
            onStatusChanged: {
                if (status === Image.Error) {
                    console.log("FansListItem: the picture of", root.itemId, "did not load:", source)
                    source = "qrc:/images/ico_default_head.svg"
                }
            }
        }
        Rectangle {
            id: photoMask
            anchors.fill: parent
            radius: 6 * Theme.dp
            color: "#999999"
            visible: false
        }
        OpacityMask {
            anchors.fill: parent
            source: imgUserHeader
            maskSource: photoMask
        }
    }

    TextMetrics {
        id: textMetrics
        text: root.itemName
        elide: Text.ElideRight
        elideWidth: Math.max(0, root.width - avatar.width - buttonBox.width - 72 * Theme.dp)
        font: nameText.font
    }

    Text {
        id: nameText
        objectName: "fansItemName"
        anchors.left: avatar.right
        anchors.leftMargin: 12 * Theme.dp
        anchors.verticalCenter: parent.verticalCenter
        textFormat: Text.PlainText
        text: textMetrics.elidedText
        color: "#070707"
        font.pixelSize: 14
    }

    Rectangle {
        id: buttonBox
        objectName: "fansItemButton"
        width: 72 * Theme.dp
        height: 28 * Theme.dp
        radius: 4
        anchors.right: parent.right
        anchors.rightMargin: 16 * Theme.dp
        anchors.verticalCenter: parent.verticalCenter
        color: "#F4F4F4"
        border.width: 1
        border.color: root.isEnable ? "#387AFF" : "#CCCCCC"

        Text {
            objectName: "fansItemButtonText"
            anchors.centerIn: parent
            textFormat: Text.PlainText
            text: root.buttonText
            color: root.isEnable ? "#387AFF" : "#CCCCCC"
            font.pixelSize: 12
        }
    }
}
