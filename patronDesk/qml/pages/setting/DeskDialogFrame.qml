import QtQuick 2.12
import QtQuick.Window 2.12
import TivoraUIEvents 1.0
import "qrc:/controls"
import "qrc:/js/WebReply.js" as WebReply

// The frame of the desk's small setting windows: a title, "×", the content and the buttons "确定" and
// "取消". "确定" reports accepted(); a page that keeps what was entered elsewhere sets savesItself and hands the
// service's answer to saved(), which closes the window once it was kept and says in the hint line why not otherwise.
Window {
    id: frame

    property bool showCancel: true
    property bool savesItself: false
    // Why what was entered was not kept (red, beside the buttons).
    property string hint: ""
    default property alias content: contentArea.data

    signal accepted()

    // The customer-service web API's answer to what the page sent: true, and the window closed, when it was kept.
    function saved(code, reply) {
        if (code !== 1) {
            hint = "未保存：" + WebReply.refusal(code, reply)
            return false
        }
        close()
        return true
    }

    modality: Qt.ApplicationModal
    flags: Qt.FramelessWindowHint | Qt.Dialog
    color: "transparent"

    Rectangle {
        anchors.fill: parent
        radius: 6 * Theme.dp
        color: "#FFFFFF"
        border.color: "#E5E5E5"

        Text {
            id: titleText
            objectName: "titleText"
            anchors.left: parent.left
            anchors.leftMargin: 20 * Theme.dp
            anchors.top: parent.top
            anchors.topMargin: 16 * Theme.dp
            textFormat: Text.PlainText
            text: frame.title
            color: "#333333"
            font.pixelSize: 16 * Theme.dp
        }

        Text {
            objectName: "btnClose"
            anchors.right: parent.right
            anchors.rightMargin: 16 * Theme.dp
            anchors.verticalCenter: titleText.verticalCenter
            text: "×"
            color: "#999999"
            font.pixelSize: 20 * Theme.dp
            MouseArea {
                anchors.fill: parent
                anchors.margins: -4 * Theme.dp
                cursorShape: Qt.PointingHandCursor
                onClicked: frame.close()
            }
        }

        Item {
            id: contentArea
            anchors.top: titleText.bottom
            anchors.topMargin: 16 * Theme.dp
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: buttons.top
            anchors.margins: 20 * Theme.dp
        }

        Row {
            id: buttons
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 18 * Theme.dp
            anchors.right: parent.right
            anchors.rightMargin: 20 * Theme.dp
            spacing: 12 * Theme.dp

            FormButton {
                objectName: "btnCancel"
                width: 80 * Theme.dp
                height: 30 * Theme.dp
                visible: frame.showCancel
                text: "取消"
                onClicked: frame.close()
            }

            FormButton {
                objectName: "btnOk"
                width: 80 * Theme.dp
                height: 30 * Theme.dp
                text: "确定"
                color: "#3D7EFF"
                bgHoverColor: "#5B92FF"
                boderColor: "#3D7EFF"
                hoverBoderColor: "#5B92FF"
                fontColor: "#FFFFFF"
                fontHoverColor: "#FFFFFF"
                onClicked: {
                    frame.hint = ""
                    frame.accepted()
                    if (!frame.savesItself)
                        frame.close()
                }
            }
        }

        Text {
            objectName: "hintText"
            anchors.left: parent.left
            anchors.leftMargin: 20 * Theme.dp
            anchors.right: buttons.left
            anchors.rightMargin: 10 * Theme.dp
            anchors.verticalCenter: buttons.verticalCenter
            text: frame.hint
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: "#FF5858"
            font.pixelSize: 12 * Theme.dp
        }
    }
}
