import QtQuick 2.12
import QtQuick.Window 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0

// A window-modal question with OK and cancel. Enter and Return act as OK and Escape as cancel, whichever
// buttons are shown; without the cancel button OK spans the width.
Window {
    id: dialog

    property bool isVisibleButtonOk: true
    property bool isVisibleButtonCancel: true
    property string buttonOkText: "确定"
    property color buttonOkColor: Theme.btnBgColor
    property string buttonCancelText: "取消"
    property string contentText: ""
    property string userId: ""

    signal ok()
    signal cancel()

    function accept() {
        console.log("dialog onClick btnOk")
        dialog.ok()
        dialog.close()
    }

    function reject() {
        console.log("dialog onClick btnCancel")
        dialog.cancel()
        dialog.close()
    }

    modality: Qt.WindowModal
    flags: Qt.FramelessWindowHint | Qt.Dialog
    // Titled as the program's windows are, for the task bar and the window list.
    title: "Tivora "
    // Transparent corners need a compositing desktop; without one they would be drawn black.
    color: AppCommon.canShowTranslucentWindows() ? "transparent" : "#FFFFFF"
    width: 320 * Theme.dp
    height: 180 * Theme.dp

    onVisibleChanged: {
        if (visible)
            keyHandler.forceActiveFocus()
    }

    BorderImage {
        anchors.fill: parent
        source: "qrc:/images/splash/bg_shadow.png"
        border.left: 12
        border.right: 12
        border.top: 12
        border.bottom: 12
    }

    Item {
        id: keyHandler
        objectName: "messageDialogKeys"
        anchors.fill: parent
        anchors.margins: 10
        focus: true

        Keys.onReturnPressed: dialog.accept()
        Keys.onEnterPressed: dialog.accept()
        Keys.onEscapePressed: dialog.reject()

        Text {
            id: txtContent
            objectName: "messageDialogText"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: separator.top
            anchors.margins: 16 * Theme.dp
            textFormat: Text.PlainText
            text: dialog.contentText
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: "#070707"
            font.pixelSize: 14 * Theme.dp
        }

        Rectangle {
            id: separator
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: buttons.top
            height: 1
            color: "#BAC3D0"
        }

        Row {
            id: buttons
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 44 * Theme.dp

            readonly property int shownButtons: (dialog.isVisibleButtonOk ? 1 : 0) + (dialog.isVisibleButtonCancel ? 1 : 0)

            Rectangle {
                id: btnCancel
                objectName: "btnCancel"
                visible: dialog.isVisibleButtonCancel
                width: buttons.width / Math.max(1, buttons.shownButtons)
                height: buttons.height
                color: "transparent"

                Text {
                    anchors.centerIn: parent
                    textFormat: Text.PlainText
                    text: dialog.buttonCancelText
                    color: "#999999"
                    font.pixelSize: 14 * Theme.dp
                }

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: dialog.reject()
                }
            }

            Rectangle {
                id: btnOk
                objectName: "btnOk"
                visible: dialog.isVisibleButtonOk
                width: buttons.width / Math.max(1, buttons.shownButtons)
                height: buttons.height
                color: dialog.buttonOkColor

                Text {
                    anchors.centerIn: parent
                    textFormat: Text.PlainText
                    text: dialog.buttonOkText
                    color: "#FFFFFF"
                    font.pixelSize: 14 * Theme.dp
                }

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: dialog.accept()
                }
            }
        }
    }
}
