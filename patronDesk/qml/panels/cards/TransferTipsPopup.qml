import QtQuick 2.12
import QtQuick.Window 2.12
import TivoraUIEvents 1.0
import "qrc:/controls"

// A short notice about a conversation transfer ("会话转移中…" while the request is on its way, then its
// outcome). closeTips() lets it stand a moment longer and closes it.
Window {
    id: transferTips
    objectName: "transferTipsPopup"

    property string contentTips: "会话转移中…"
    property bool isVisibleLogo: false
    property bool btnVisible: false
    property int tipsShowMs: 1500

    signal ok()
    signal cancel()

    function closeTips() {
        closeTimer.restart()
    }

    modality: Qt.ApplicationModal
    title: "会话转移提示"
    flags: Qt.FramelessWindowHint | Qt.Dialog
    color: "transparent"
    width: 260 * Theme.dp
    height: btnVisible ? 150 * Theme.dp : 110 * Theme.dp

    Timer {
        id: closeTimer
        objectName: "closeTimer"
        interval: transferTips.tipsShowMs
        repeat: false
        // Hidden, not closed: a tip under another application-modal window (the other agent's answer) takes no
        // close request, and would stay over the desk.
        onTriggered: transferTips.hide()
    }

    Rectangle {
        anchors.fill: parent
        radius: 6 * Theme.dp
        color: "#FFFFFF"
        border.color: "#E5E5E5"

        Column {
            anchors.top: parent.top
            anchors.topMargin: 22 * Theme.dp
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 10 * Theme.dp

            Image {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 28 * Theme.dp
                height: 28 * Theme.dp
                visible: transferTips.isVisibleLogo
                source: "qrc:/images/ico_transfer_done.svg"
            }

            Text {
                objectName: "tipsText"
                anchors.horizontalCenter: parent.horizontalCenter
                width: transferTips.width - 30 * Theme.dp
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: transferTips.contentTips
                color: "#333333"
                font.pixelSize: 14 * Theme.dp
            }
        }

        Row {
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 16 * Theme.dp
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 16 * Theme.dp
            visible: transferTips.btnVisible

            FormButton {
                width: 80 * Theme.dp
                height: 30 * Theme.dp
                text: "取消"
                onClicked: {
                    transferTips.cancel()
                    transferTips.close()
                }
            }

            FormButton {
                width: 80 * Theme.dp
                height: 30 * Theme.dp
                text: "确认"
                onClicked: {
                    transferTips.ok()
                    transferTips.close()
                }
            }
        }
    }
}
