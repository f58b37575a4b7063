import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraService 1.0
import TivoraUIEvents 1.0
import "../../controls"

// One received friend application: the applicant's picture, name and note, and the answer button.
Item {
    id: root
    objectName: "newFriendItem"

    property string itemId: ""
    property string itemName: ""
    property string itemPhoto: ""
    property string tipText: ""
    property int itemAuditStatus: 0
    property string buttonText: ""
    property int itemSex: 0
    property string itemArea: ""
    property string itemRemark: ""
    property string itemSign: ""
    property bool isEnable: false

    signal click()
    signal ignored()
    signal deleteAction()
    signal clickUserHeader(real mouseX, real mouseY)

    height: 64 * Theme.dp

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onClicked: contentMenu.popup()
    }

    Item {
        id: avatar
        width: 40 * Theme.dp
        height: 40 * Theme.dp
        anchors.left: parent.left
        anchors.leftMargin: 16 * Theme.dp
        anchors.verticalCenter: parent.verticalCenter

        RoundImage {
            id: photo
            anchors.fill: parent
            source: AppCommon.photoSource(root.itemPhoto)
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: {
                var point = mapToItem(null, mouse.x, mouse.y)
                root.clickUserHeader(point.x, point.y)
            }
        }
    }

    TextMetrics {
        id: nameMetrics
        text: root.itemName
        elide: Text.ElideRight
        elideWidth: root.width - avatar.width - button.width - 80 * Theme.dp
    }

    Column {
        anchors.left: avatar.right
        anchors.leftMargin: 12 * Theme.dp
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4 * Theme.dp

        Text {
            objectName: "newFriendName"
            textFormat: Text.PlainText
            text: nameMetrics.elidedText
            color: "#070707"
            font.pixelSize: 14
        }
        Text {
            objectName: "newFriendTip"
            textFormat: Text.PlainText
            text: root.tipText
            color: "#808080"
            font.pixelSize: 12
        }
    }

    Rectangle {
        id: button
        objectName: "newFriendButton"

        property bool hovered: buttonArea.containsMouse && root.isEnable

        width: 72 * Theme.dp
        height: 28 * Theme.dp
        radius: 4
        anchors.right: parent.right
        anchors.rightMargin: 16 * Theme.dp
        anchors.verticalCenter: parent.verticalCenter
        enabled: root.isEnable
        // An answered application's button is grey with dark grey text.
        color: hovered ? Theme.btnHoverColor : (root.isEnable ? Theme.btnBgColor : "#E5E5E5")
        border.color: hovered ? Theme.btnBorderHoverColor : (root.isEnable ? Theme.btnBorderColor : "#E5E5E5")
        border.width: 1

        Text {
            objectName: "newFriendButtonText"
            anchors.centerIn: parent
            textFormat: Text.PlainText
            text: root.buttonText
            color: button.hovered ? Theme.btnFontHoverColor : (root.isEnable ? Theme.btnFontColor : "#808080")
            font.pixelSize: Theme.btnFontSize
        }
        MouseArea {
            id: buttonArea
            anchors.fill: parent
            hoverEnabled: true
            enabled: root.isEnable
            cursorShape: Qt.PointingHandCursor
            onClicked: root.click()
        }
    }

    Menu {
        id: contentMenu
        objectName: "newFriendMenu"

        MenuItem {
            id: deleteItem
            text: "删除"
            contentItem: Text {
                textFormat: Text.PlainText
                text: deleteItem.text
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                implicitWidth: 100 * Theme.dp
                implicitHeight: 28 * Theme.dp
                color: deleteItem.hovered ? "#f3f3f3" : "#ffffff"
            }
            onTriggered: root.deleteAction()
        }
    }
}
