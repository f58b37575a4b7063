import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Window 2.12
import TivoraService 1.0
import TivoraUIEvents 1.0
import "../../controls"

// The black list: reloaded each time the window opens; a row's button takes the user off after a confirmation.
Window {
    id: root
    objectName: "blacklistPanel"
    title: "黑名单列表"

    function loadData() {
        busyIndicator.running = true
        ContactService.requestGetBlacklist()
    }

    modality: Qt.WindowModal
    flags: Qt.FramelessWindowHint | Qt.Dialog
    color: "transparent"
    width: 420 * Theme.dp
    height: 520 * Theme.dp

    Component.onCompleted: loadData()

    Connections {
        target: ContactService
        function onLoadingBlackListSuccess() {
            busyIndicator.running = false
            blacklistListView.model = ContactService.getBlacklistListModel()
        }
        function onLoadingBlackListFailed(code, error) {
            busyIndicator.running = false
            console.log("BlacklistPanel: the black list was not loaded, code:", code, "error:", error)
        }
        // A removal the server took shows the check mark; a refused one says why.
        function onBlacklistResult(userId, toBlacklist, code, text) {
            if (toBlacklist)
                return
            if (code === 0)
                popupDialog.display("")
            else
                refusalTip.display(text)
        }
    }

    BorderImage {
        anchors.fill: parent
        source: "qrc:/images/splash/bg_shadow.png"
        border.left: 12
        border.right: 12
        border.top: 12
        border.bottom: 12
    }

    Rectangle {
        anchors.fill: parent
        anchors.margins: 10
        color: "#FFFFFF"

        Image {
            id: headerIcon
            x: 20 * Theme.dp
            y: 20 * Theme.dp
            width: 20 * Theme.dp
            height: 20 * Theme.dp
            sourceSize: Qt.size(width, height)
            source: "qrc:/images/icon_blacklist.svg"
        }
        Text {
            id: title
            objectName: "blacklistTitle"
            anchors.left: headerIcon.right
            anchors.leftMargin: 8 * Theme.dp
            anchors.verticalCenter: headerIcon.verticalCenter
            text: "黑名单列表"
            color: "#070707"
            font.pixelSize: 16
        }
        Image {
            objectName: "blacklistClose"
            anchors.right: parent.right
            anchors.rightMargin: 16 * Theme.dp
            anchors.verticalCenter: headerIcon.verticalCenter
            width: 16 * Theme.dp
            height: 16 * Theme.dp
            sourceSize: Qt.size(width, height)
            source: "qrc:/images/ico_setting_close.svg"
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: root.close()
            }
        }
        Text {
            id: note
            anchors.left: headerIcon.left
            anchors.top: headerIcon.bottom
            anchors.topMargin: 12 * Theme.dp
            text: "您不会接收到被您移入黑名单的用户所发的信息"
            color: "#232323"
            font.pixelSize: 12
        }

        ListView {
            id: blacklistListView
            objectName: "blacklistList"
            anchors.top: note.bottom
            anchors.topMargin: 12 * Theme.dp
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 10 * Theme.dp
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Rectangle {
                anchors.fill: parent
                z: -1
                color: "#F5F5F5"
            }

            delegate: ItemDelegate {
                width: blacklistListView.width
                height: 56 * Theme.dp
                padding: 0
                background: Rectangle {
                    color: parent.pressed ? "#E7EBF4" : "transparent"
                }
                contentItem: BlacklistItem {
                    id: row
                    itemId: modelData.userId
                    itemName: modelData.userName
                    itemPhoto: modelData.userPhoto
                    onClick: {
                        console.log("userId:", itemId)
                        console.log("userName:", itemName)
                        console.log("userPhoto:", itemPhoto)
                        messageDialog.userId = itemId
                        messageDialog.contentText = qsTr("确定移除‘") + itemName + qsTr("’吗?")
                        messageDialog.show()
                    }
                }
            }
        }

        CustomizingBusyIndicator {
            id: busyIndicator
            objectName: "blacklistBusy"
            anchors.centerIn: parent
            width: 40 * Theme.dp
            height: 40 * Theme.dp
            bHighlightColor: "white"
            bColor: "#7B756B"
            bBgColor: "#53535E"
        }

        Rectangle {
            id: popupDialog
            objectName: "blacklistToast"

            function display(message) {
                visible = true
                hideTimer.restart()
            }

            anchors.centerIn: parent
            width: 64 * Theme.dp
            height: 64 * Theme.dp
            radius: 6
            color: "#53535E"
            visible: false

            Image {
                anchors.centerIn: parent
                width: 32 * Theme.dp
                height: 32 * Theme.dp
                sourceSize: Qt.size(width, height)
                source: "qrc:/images/ico_wancheng.svg"
            }
            Timer {
                id: hideTimer
                interval: 2000
                onTriggered: popupDialog.visible = false
            }
        }
    }

    PopupDialog {
        id: refusalTip
        objectName: "blacklistRefusal"
        anchors.horizontalCenter: parent.horizontalCenter
        y: parent.height / 2
        z: 10
    }

    MessageDialog {
        id: messageDialog
        objectName: "blacklistConfirm"
        onOk: ContactService.removeBlacklistItem(userId)
    }
}
