import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Window 2.12
import TivoraUIEvents 1.0
import "qrc:/controls"

// Asks the agent whether to take over a customer's conversation from another agent. Enter and Return accept,
// Escape refuses; either answer closes the window.
Window {
    id: transferPopup
    objectName: "conversationTransferPopup"

    property string contentText: "客服002"
    property string contentMan: ""
    property string toId: ""
    property string fromId: ""
    property string userName: ""
    property string itemKey: ""
    property string conversationId: ""
    property string buttonOkText: "接受"
    property string buttonCancelText: "拒绝"
    property bool isVisibleButtonOk: true
    property bool isVisibleButtonCancel: true

    signal ok()
    signal cancel()

    function accept() {
        console.log("dialog onClick btnOk")
        transferPopup.ok()
        transferPopup.close()
    }

    function reject() {
        console.log("dialog onClick btnCancel")
        transferPopup.cancel()
        transferPopup.close()
    }

    title: "会话转移申请"
    modality: Qt.ApplicationModal
    flags: Qt.FramelessWindowHint | Qt.Dialog
    color: "transparent"
    width: 340 * Theme.dp
    height: 190 * Theme.dp

    onVisibleChanged: {
        if (visible)
            keyHandler.forceActiveFocus()
    }

    Rectangle {
        anchors.fill: parent
        radius: 6 * Theme.dp
        color: "#FFFFFF"
        border.color: "#E5E5E5"

        Item {
            id: keyHandler
            objectName: "keyHandler"
            anchors.fill: parent
            focus: true
            Keys.onReturnPressed: transferPopup.accept()
            Keys.onEnterPressed: transferPopup.accept()
            Keys.onEscapePressed: transferPopup.reject()
        }

        Text {
            id: askText
            objectName: "askText"
            anchors.top: parent.top
            anchors.topMargin: 28 * Theme.dp
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width - 40 * Theme.dp
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideMiddle
            textFormat: Text.PlainText
            text: transferPopup.contentText + " 向您申请会话转移"
            color: "#333333"
            font.pixelSize: 15 * Theme.dp
        }

        Text {
            id: waitText
            anchors.top: askText.bottom
            anchors.topMargin: 14 * Theme.dp
            anchors.horizontalCenter: parent.horizontalCenter
            text: "即将接应用户会话"
            color: "#999999"
            font.pixelSize: 12 * Theme.dp
        }

        ProgressBar {
            anchors.top: waitText.bottom
            anchors.topMargin: 10 * Theme.dp
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width - 60 * Theme.dp
            indeterminate: transferPopup.visible
        }

        Row {
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 18 * Theme.dp
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 24 * Theme.dp

            FormButton {
                objectName: "btnCancel"
                width: 96 * Theme.dp
                height: 32 * Theme.dp
                visible: transferPopup.isVisibleButtonCancel
                text: transferPopup.buttonCancelText
                onClicked: transferPopup.reject()
            }

            FormButton {
                objectName: "btnOk"
                width: 96 * Theme.dp
                height: 32 * Theme.dp
                visible: transferPopup.isVisibleButtonOk
                text: transferPopup.buttonOkText
                color: "#3D7EFF"
                bgHoverColor: "#5B92FF"
                boderColor: "#3D7EFF"
                hoverBoderColor: "#5B92FF"
                fontColor: "#FFFFFF"
                fontHoverColor: "#FFFFFF"
                onClicked: transferPopup.accept()
            }
        }
    }
}
