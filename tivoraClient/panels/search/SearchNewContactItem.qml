import QtQuick 2.12
import TivoraService 1.0
import TivoraUIEvents 1.0
import "../../controls"

// One user found by the new-contact search: picture, name, phone number and the follow, message and add icons.
Item {
    id: root
    objectName: "searchNewContactItem"

    property string itemId: ""
    property string itemName: ""
    property string itemPhoto: ""
    property string itemPhone: ""
    property int itemSex: 0
    property string itemArea: ""
    property string itemRemark: ""
    property string itemSign: ""
    property int itemRelationType: -1
    property int itemRelationDelType: -1
    property bool isSelf: false
    // A friend or a user on the black list: the relation fields are 0.
    readonly property bool isFriend: itemRelationDelType === 0

    signal addAttentionClicked()
    signal sendMessageClicked(int chatType)
    signal addFriendClicked()
    signal clickUserPhoto(real mouseX, real mouseY)

    height: 64 * Theme.dp

    Component.onCompleted: {
        console.log("SearchNewContactItem.qml isSelf:", isSelf)
        console.log("SearchNewContactItem.qml itemName:", itemName)
        console.log("SearchNewContactItem.qml itemRelationType:", itemRelationType)
        console.log("SearchNewContactItem.qml itemRelationDelType:", itemRelationDelType)
    }
    onIsSelfChanged: console.log("SearchNewContactItem.qml isSelf2:", isSelf)

    Rectangle {
        anchors.fill: parent
        color: hoverArea.containsMouse ? "#F4F4F4" : "transparent"
    }
    MouseArea {
        id: hoverArea
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.NoButton
    }

    Item {
        id: avatar
        x: 16 * Theme.dp
        anchors.verticalCenter: parent.verticalCenter
        width: 40 * Theme.dp
        height: 40 * Theme.dp

        RoundImage {
            id: photo
            anchors.fill: parent
            source: AppCommon.photoSource(root.itemPhoto)
            onLoadFailed: console.log("Image.Error")
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: {
                var point = mapToItem(null, mouse.x, mouse.y)
                root.clickUserPhoto(point.x, point.y)
            }
        }
    }

    TextMetrics {
        id: nameMetrics
        text: root.itemName
        elide: Text.ElideRight
        elideWidth: icons.x - avatar.x - avatar.width - 24 * Theme.dp
    }

    Column {
        anchors.left: avatar.right
        anchors.leftMargin: 12 * Theme.dp
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4 * Theme.dp
        Text {
            objectName: "searchNewContactName"
            textFormat: Text.PlainText
            text: nameMetrics.elidedText
            color: "#070707"
            font.pixelSize: 14
        }
        Text {
            textFormat: Text.PlainText
            text: root.itemPhone
            color: "#3D7EFF"
            font.pixelSize: 12
        }
    }

    Row {
        id: icons
        anchors.right: parent.right
        anchors.rightMargin: 16 * Theme.dp
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12 * Theme.dp

        Image {
            objectName: "searchNewContactFollow"
            width: 20 * Theme.dp
            height: 20 * Theme.dp
            sourceSize: Qt.size(width, height)
            source: "qrc:/images/ico_search_collection.svg"
            visible: !root.isSelf && !(typeof FansAttentionService.isAttention === "function"
                                       && FansAttentionService.isAttention(root.itemId))
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: root.addAttentionClicked()
            }
        }
        Image {
            objectName: "searchNewContactMessage"
            width: 20 * Theme.dp
            height: 20 * Theme.dp
            sourceSize: Qt.size(width, height)
            source: "qrc:/images/ico_search_message.svg"
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: root.sendMessageClicked(root.isFriend ? ChatType.FRIEND : ChatType.TEMP)
            }
        }
        Image {
            objectName: "searchNewContactAdd"
            width: 20 * Theme.dp
            height: 20 * Theme.dp
            sourceSize: Qt.size(width, height)
            source: "qrc:/images/ico_search_add.svg"
            visible: !root.isSelf && !root.isFriend
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: root.addFriendClicked()
            }
        }
    }
}
