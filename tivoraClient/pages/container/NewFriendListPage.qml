import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraService 1.0
import TivoraUIEvents 1.0
import "../../controls"
import "../../panels/contact"
import "../../panels/cards"
import ".."

// The received friend applications. Opening the page reloads them and marks them read.
Rectangle {
    id: root
    objectName: "newFriendListPage"

    property var args

    // The answer button of an application by its status: only a pending one (0) can be answered.
    function buttonTextOf(status) {
        switch (status) {
        case 0:
            return qsTr("通过")
        case 1:
            return qsTr("成为好友")
        case 2:
            return qsTr("已通过")
        case 3:
            return qsTr("已拒绝")
        default:
            return qsTr("已过期")
        }
    }

    function isEnableOf(status) {
        return status === 0
    }

    color: "transparent"

    Component.onCompleted: {
        ContactService.requestNewFriendList()
        console.log("Component.onCompleted:newFriendList")
    }

    Connections {
        target: ContactService
        function onSignalUpdateFriendApply() {
            contactListView.model = ContactService.getNewFriendItemModel()
            if (ContactService.isHasNewFriends)
                ContactService.setFriendApplyAllReade()
        }
        function onSignalAccepted(jsonObject) {
            console.log("====onSignalAccepted===== code", jsonObject.code)
            tooltipDialog.display(jsonObject.error)
        }
    }

    Rectangle {
        id: topRect
        width: parent.width
        height: 56 * Theme.dp
        color: "transparent"

        Text {
            id: txtItemName
            objectName: "newFriendTitle"
            anchors.left: parent.left
            anchors.leftMargin: 20 * Theme.dp
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("新的朋友")
            color: "#070707"
            font.pixelSize: 16
        }
    }

    NetworkErrorView {
        id: networkError
        anchors.top: topRect.bottom
        width: parent.width
        visible: !AppBackstageEvents.isOnline && !AppBackstageEvents.isClose
    }

    Rectangle {
        anchors.top: networkError.visible ? networkError.bottom : topRect.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        color: "#FFFFFF"

        ListView {
            id: contactListView
            objectName: "newFriendList"
            anchors.fill: parent
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            delegate: Rectangle {
                width: contactListView.width
                height: item.height
                color: hoverArea.containsMouse ? "#E7EBF4" : "transparent"

                MouseArea {
                    id: hoverArea
                    anchors.fill: parent
                    hoverEnabled: true
                    acceptedButtons: Qt.NoButton
                }

                NewFriendItem {
                    id: item
                    width: parent.width
                    itemId: model.userId
                    itemName: model.userName
                    itemPhoto: model.userPhoto
                    itemSex: model.userSex
                    itemArea: model.userArea
                    itemSign: model.userSign
                    itemAuditStatus: model.auditStatus
                    // The note, or else the applicant's own words.
                    tipText: model.userNote !== "" ? model.userNote : model.applyRemark
                    buttonText: root.buttonTextOf(model.auditStatus)
                    isEnable: root.isEnableOf(model.auditStatus)

                    onClick: ContactService.addFriendAccepted(model.userId, model.userName, model.userPhoto, 1)
                    onIgnored: ContactService.addFriendAccepted(model.userId, model.userName, model.userPhoto, 3)
                    onDeleteAction: ContactService.deleteFriendApply(model.userId)
                    onClickUserHeader: {
                        console.log("userId:", model.userId)
                        console.log("userName:", model.userName)
                        console.log("itemAuditStatus:", model.auditStatus)
                        friendCard.userName = model.userName
                        friendCard.sex = model.userSex
                        friendCard.userRemark = model.userNote
                        friendCard.userSign = model.userSign
                        friendCard.userId = model.userId
                        var point = root.mapFromItem(null, mouseX, mouseY)
                        friendCard.x = point.x
                        friendCard.y = point.y
                        friendCard.open()
                    }
                }
            }
        }
    }

    FriendCardPopup {
        id: friendCard
    }

    PopupDialog {
        id: tooltipDialog
        objectName: "newFriendToast"
        anchors.centerIn: parent
    }
}
