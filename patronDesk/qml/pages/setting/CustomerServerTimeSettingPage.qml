import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraUIEvents 1.0

// The desk's service hours and the text customers get outside them.
DeskDialogFrame {
    id: serverTimePage
    objectName: "customerServerTimeSettingPage"

    title: "服务时间设置"
    width: 420 * Theme.dp
    height: 320 * Theme.dp

    Row {
        id: timeRow
        anchors.top: parent.top
        anchors.left: parent.left
        spacing: 8 * Theme.dp

        Text { text: "服务时间:"; color: "#666666"; font.pixelSize: 13 * Theme.dp; anchors.verticalCenter: parent.verticalCenter }
        TextField {
            objectName: "startTimeField"
            width: 80 * Theme.dp
            text: "08:00"
            inputMask: "99:99"
        }
        Text { text: "-"; color: "#666666"; font.pixelSize: 13 * Theme.dp; anchors.verticalCenter: parent.verticalCenter }
        TextField {
            objectName: "endTimeField"
            width: 80 * Theme.dp
            text: "18:00"
            inputMask: "99:99"
        }
        CheckBox {
            objectName: "allDayBox"
            text: "24小时"
        }
    }

    Text {
        id: tipLabel
        anchors.top: timeRow.bottom
        anchors.topMargin: 16 * Theme.dp
        anchors.left: parent.left
        text: "非服务时间提示:"
        color: "#666666"
        font.pixelSize: 13 * Theme.dp
    }

    Rectangle {
        anchors.top: tipLabel.bottom
        anchors.topMargin: 8 * Theme.dp
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        border.color: "#DEE3EA"
        radius: 3 * Theme.dp

        TextArea {
            objectName: "tipArea"
            anchors.fill: parent
            wrapMode: TextEdit.Wrap
            placeholderText: "你好，让你久等了！"
            selectByMouse: true
        }
    }
}
