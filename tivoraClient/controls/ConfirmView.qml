import QtQuick 2.12
import QtQuick.Window 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0

// A window-modal confirmation with one button.
Window {
    id: dialog

    property bool isVisibleButtonOk: true
    property string buttonOkText: "确定"
    property string contentText: "你已退出Tivora登录"
    property string userId: ""

    signal ok()

    modality: Qt.WindowModal
    flags: Qt.FramelessWindowHint | Qt.Dialog
    // Titled as the program's windows are, for the task bar and the window list.
    title: "Tivora "
    // Transparent corners need a compositing desktop; without one they would be drawn black.
    color: AppCommon.canShowTranslucentWindows() ? "transparent" : "#FFFFFF"
    width: 300 * Theme.dp
    height: 160 * Theme.dp

    Rectangle {
        anchors.fill: parent
        radius: 6 * Theme.dp
        color: "#FFFFFF"
        border.color: "#E7EBF4"
        border.width: 1

        Text {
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
            anchors.bottom: btnOk.top
            height: 1
            color: "#BAC3D0"
        }

        Rectangle {
            id: btnOk
            objectName: "confirmOk"
            visible: dialog.isVisibleButtonOk
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 44 * Theme.dp
            color: "transparent"

            Text {
                anchors.centerIn: parent
                text: "确认"
                color: "#3D7EFF"
                font.pixelSize: 14 * Theme.dp
            }

            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: {
                    dialog.ok()
                    dialog.close()
                }
            }
        }
    }
}
