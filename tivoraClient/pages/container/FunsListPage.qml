import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraService 1.0
import TivoraUIEvents 1.0
import "../../panels/contact"

// The users who follow the signed-in user; opening the page asks for the list again.
Rectangle {
    id: root
    objectName: "funsListPage"

    property var args

    color: "#F8FAF9"

    Component.onCompleted: {
        FansAttentionService.requestFansAttentionList(FansAttentionService.Fans)
        fansItemListView.model = FansAttentionService.getFansItemModel()
    }

    Rectangle {
        id: topRect
        width: parent.width
        height: 56 * Theme.dp
        color: "#F8FAF9"

        Text {
            id: txtItemName
            objectName: "funsListPageTitle"
            anchors.left: parent.left
            anchors.leftMargin: 20 * Theme.dp
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("我的粉丝")
            color: "#070707"
            font.pixelSize: 16
        }
    }

    ListView {
        id: fansItemListView
        objectName: "funsListPageList"

        signal pressAndHold(int index)

        anchors.top: topRect.bottom
        anchors.topMargin: 4 * Theme.dp
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        delegate: ItemDelegate {
            id: itemDelegate
            width: fansItemListView.width
            height: fansItem.height
            checkable: true
            highlighted: ListView.isCurrentItem
            padding: 0
            onPressAndHold: fansItemListView.pressAndHold(index)

            Connections {
                target: fansItemListView
                function onPressAndHold(row) {
                    if (row === index)
                        console.log("funsListPage: press and hold on row", row)
                }
            }

            background: Rectangle {
                color: itemDelegate.down ? "#E7EBF4" : "transparent"
            }
            contentItem: FansListItem {
                id: fansItem
                itemId: model.userId
                itemName: model.userName
                itemPhoto: model.userPhoto
                buttonText: qsTr("相互关注")
            }
        }
    }
}
