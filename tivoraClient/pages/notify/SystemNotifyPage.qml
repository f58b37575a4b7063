import QtQuick 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0

// The list of system notifications, newest at the bottom, or an empty-state picture.
Rectangle {
    id: systemNotifyPage
    objectName: "systemNotifyPage"

    color: "#F8FAF9"

    Component.onCompleted: {
        console.log("SystemNotifyPage Component.onCompleted ")
        SysNotifyService.requestSysNotifyModelList()
    }

    Rectangle {
        id: titleBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 50 * Theme.dp
        color: "#F8FAF9"

        Text {
            anchors.left: parent.left
            anchors.leftMargin: 20 * Theme.dp
            anchors.verticalCenter: parent.verticalCenter
            text: "系统通知"
            color: "#070707"
            font.pixelSize: 16 * Theme.dp
        }

        Image {
            anchors.right: parent.right
            anchors.rightMargin: 20 * Theme.dp
            anchors.verticalCenter: parent.verticalCenter
            width: 18 * Theme.dp
            height: 18 * Theme.dp
            source: "qrc:/images/ico_chat_setting.svg"
        }
    }

    ListView {
        id: sysNotifyList
        objectName: "sysNotifyList"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: titleBar.bottom
        anchors.bottom: parent.bottom
        clip: true
        verticalLayoutDirection: ListView.BottomToTop
        model: SysNotifyService.getSysNotifyModelList()

        delegate: Rectangle {
            id: notifyRow

            readonly property var notify: model.objectModelRole

            width: sysNotifyList.width
            height: column.implicitHeight + 20 * Theme.dp
            color: rowArea.pressed ? "#E7EBF4" : "transparent"

            Column {
                id: column
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                anchors.leftMargin: 20 * Theme.dp
                anchors.rightMargin: 20 * Theme.dp
                spacing: 6 * Theme.dp

                Text {
                    textFormat: Text.PlainText
                    text: notifyRow.notify ? notifyRow.notify.sysNotifyTime.toLocaleString(Qt.locale("de_DE"), "yyyy-MM-dd HH:mm:ss") : ""
                    color: "#333333"
                    font.pixelSize: 12 * Theme.dp
                }

                Text {
                    width: column.width
                    textFormat: Text.PlainText
                    text: notifyRow.notify ? notifyRow.notify.sysNotifyContent : ""
                    wrapMode: Text.WordWrap
                    color: "#070707"
                    font.pixelSize: 13 * Theme.dp
                }
            }

            MouseArea {
                id: rowArea
                anchors.fill: parent
            }
        }
    }

    Image {
        id: emptyImage
        objectName: "sysNotifyEmpty"
        anchors.centerIn: sysNotifyList
        width: 120 * Theme.dp
        height: 120 * Theme.dp
        visible: sysNotifyList.count === 0
        source: "qrc:/images/ico_sys_notify_empty.svg"
    }
}
