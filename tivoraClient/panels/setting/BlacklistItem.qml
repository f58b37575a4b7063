import QtQuick 2.12
import TivoraUIEvents 1.0
import "../../controls"

// One blacklisted user with the button that takes it off the list.
Item {
    id: root
    objectName: "blacklistItem"

    property string itemId: ""
    property string itemName: ""
    property string itemPhoto: ""

    signal click()

    implicitHeight: 56 * Theme.dp

    Item {
        id: avatar
        width: 36 * Theme.dp
        height: 36 * Theme.dp
        anchors.left: parent.left
        anchors.leftMargin: 16 * Theme.dp
        anchors.verticalCenter: parent.verticalCenter

        RoundImage {
            id: photo
            anchors.fill: parent
            source: AppCommon.photoSource(root.itemPhoto)
        }
    }

    Text {
        objectName: "blacklistName"
        anchors.left: avatar.right
        anchors.leftMargin: 12 * Theme.dp
        anchors.right: button.left
        anchors.rightMargin: 12 * Theme.dp
        anchors.verticalCenter: parent.verticalCenter
        textFormat: Text.PlainText
        text: root.itemName
        color: "#070707"
        elide: Text.ElideRight
        font.pixelSize: 14
    }

    Rectangle {
        id: button
        objectName: "blacklistRemoveButton"
        width: 72 * Theme.dp
        height: 26 * Theme.dp
        radius: 4
        anchors.right: parent.right
        anchors.rightMargin: 16 * Theme.dp
        anchors.verticalCenter: parent.verticalCenter
        // Filled, so that the white text shows; white with the blue text under the mouse.
        color: buttonArea.containsMouse ? Theme.btnHoverColor : Theme.btnBgColor
        border.color: Theme.btnBorderColor

        Text {
            anchors.centerIn: parent
            text: "移出列表"
            color: buttonArea.containsMouse ? Theme.btnFontHoverColor : Theme.btnFontSedColor
            font.pixelSize: Theme.btnFontSize
        }
        MouseArea {
            id: buttonArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: root.click()
        }
    }
}
