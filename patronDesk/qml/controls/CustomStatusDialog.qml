import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraUIEvents 1.0

// The agent's status chooser: "在线" and "忙碌" (the list also holds "离线", which is not offered). Choosing an
// entry reports its status and closes the popup; a press outside or the Back key closes it too.
Popup {
    id: customStatusDialog
    objectName: "customStatusDialog"

    property int customStatus: 1

    signal sigUpdateStatus(int status)

    // Closed before the change is reported: the report waits for the service, and no second choice is offered
    // meanwhile.
    function choose(status) {
        customStatusDialog.customStatus = status
        customStatusDialog.close()
        customStatusDialog.sigUpdateStatus(status)
    }

    width: 110 * Theme.dp
    height: statusColumn.height + 12 * Theme.dp
    padding: 0
    modal: false
    focus: true
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape | Popup.CloseOnBackKey

    ListModel {
        id: statusModel
        ListElement { statusText: "在线"; status: 1; dotColor: "#60CB3F"; offered: true }
        ListElement { statusText: "忙碌"; status: 2; dotColor: "#FFCE00"; offered: true }
        ListElement { statusText: "离线"; status: 0; dotColor: "#BBBBBB"; offered: false }
    }

    background: Rectangle {
        color: "#FFFFFF"
        radius: 4 * Theme.dp
        border.color: "#E5E5E5"
    }

    contentItem: Item {
        Column {
            id: statusColumn
            anchors.top: parent.top
            anchors.topMargin: 6 * Theme.dp
            width: parent.width

            Repeater {
                model: statusModel
                delegate: Rectangle {
                    objectName: "statusEntry" + model.status
                    width: statusColumn.width
                    height: visible ? 32 * Theme.dp : 0
                    visible: model.offered
                    color: entryMouse.containsMouse ? "#F4F6F9" : "#FFFFFF"

                    Rectangle {
                        id: dot
                        anchors.left: parent.left
                        anchors.leftMargin: 16 * Theme.dp
                        anchors.verticalCenter: parent.verticalCenter
                        width: 8 * Theme.dp
                        height: width
                        radius: width / 2
                        color: model.dotColor
                    }

                    Text {
                        anchors.left: dot.right
                        anchors.leftMargin: 10 * Theme.dp
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: model.statusText
                        color: model.status === 2 ? "#FFCE00" : (model.status === 1 ? "#60CB3F" : "#999999")
                        font.pixelSize: 13 * Theme.dp
                    }

                    MouseArea {
                        id: entryMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: customStatusDialog.choose(model.status)
                    }
                }
            }
        }
    }
}
