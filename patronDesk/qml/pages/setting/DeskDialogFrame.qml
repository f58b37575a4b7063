import QtQuick 2.12
import QtQuick.Window 2.12
import TivoraUIEvents 1.0
import "qrc:/controls"
import "qrc:/panels"
import "qrc:/js/WebReply.js" as WebReply

// The frame of the desk's small setting windows: a title, "×", the content and the buttons "确定" and
// "取消". "确定" reports accepted(); a page that keeps what was entered elsewhere sets savesItself and hands the
// service's answer to saved(), which closes the window once it was kept and says in the hint line why not otherwise.
// A page that names the read of what it keeps (checkOperation, checkAsk) and how to find its change in that read's
// answer (holdsChange) has the service asked after a change that got no answer: found there, the window says the
// change was kept and closes; not found, it says why it was not.
Window {
    id: frame

    property bool showCancel: true
    property bool savesItself: false
    // Why what was entered was not kept (red, beside the buttons), or, with hintKept, that it was (green).
    property string hint: ""
    property bool hintKept: false
    property string checkOperation: ""
    property var checkAsk: null
    property var holdsChange: null
    // Why the change got no answer.
    property string unanswered: ""
    default property alias content: contentArea.data

    signal accepted()

    // The customer-service web API's answer to what the page sent: true, and the window closed, when it was kept.
    function saved(code, reply, reason) {
        if (code === 1) {
            close()
            return true
        }
        if (WebReply.noAnswer(code) && checkOperation !== "") {
            unanswered = WebReply.refusal(code, reply, reason)
            hint = "未获应答（" + unanswered + "），正在向客服服务确认…"
            changeCheck.start()
            return false
        }
        hint = "未保存：" + WebReply.refusal(code, reply, reason)
        return false
    }

    function checked(code, reply, reason) {
        if (code === 1 && holdsChange && holdsChange(reply)) {
            changeCheck.stop()
            console.log("DeskDialogFrame:", title, "kept by the service after a late answer")
            hintKept = true
            hint = "客服服务应答迟缓，已保存"
            closeTimer.start()
            return
        }
        if (changeCheck.again())
            return
        hint = code === 1 ? "未保存：" + unanswered
                          : "未保存：" + unanswered + "，也无法向客服服务确认（" + WebReply.refusal(code, reply, reason) + "）"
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
                    frame.hintKept = false
                    frame.accepted()
                    if (!frame.savesItself)
                        frame.close()
                }
            }
        }

        ServiceRecheck {
            id: changeCheck
            readOperation: frame.checkOperation
            ask: frame.checkAsk
            onAnswered: frame.checked(code, jsonObject, reason)
        }

        Timer {
            id: closeTimer
            interval: 1500
            onTriggered: frame.close()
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
            color: frame.hintKept ? "#60CB3F" : "#FF5858"
            font.pixelSize: 12 * Theme.dp
        }
    }
}
