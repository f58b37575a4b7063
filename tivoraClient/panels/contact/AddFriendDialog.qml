import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Window 2.12
import TivoraService 1.0
import TivoraUIEvents 1.0

// The dialog that sends a friend application with a verification message of at most 60 characters.
Window {
    id: dialog
    objectName: "addFriendDialog"
    title: "添加好友"

    property string friendId: ""
    property string friendName: ""
    property string friendPhoto: ""
    property string friendRemark: ""
    property alias text: txtContent.text
    readonly property int maxLength: 60

    // The application was sent and its answer has not come.
    property bool sending: false
    // What became of it: "" while nothing was sent.
    property string answerText: ""
    property bool answerRefused: false

    signal ok()
    signal cancel()

    // The message sent: the input, or the greeting with the login name when the input is empty.
    function messageToSend() {
        return txtContent.text.length > 0 ? txtContent.text : qsTr("我是") + AccountSerivce.getLoginName()
    }

    // The dialog stays until the server answered: it says the application was sent, or why not.
    function send() {
        sending = true
        answerText = qsTr("正在发送…")
        answerRefused = false
        ContactService.addFriend(friendId, friendName, friendPhoto, messageToSend(), friendRemark, 0, "", "")
    }

    Connections {
        target: ContactService
        function onResponse_addFriend(jsonObject) {
            if (!dialog.sending || String(jsonObject.toId) !== dialog.friendId)
                return
            dialog.sending = false
            dialog.answerRefused = jsonObject.code !== 0
            if (jsonObject.code === 0) {
                dialog.answerText = qsTr("好友申请已发送")
                closeTimer.start()
            } else {
                dialog.answerText = qsTr("添加失败：") + (jsonObject.error || qsTr("服务器未接受"))
                                    + "（" + jsonObject.code + "）"
            }
        }
    }

    // Once sent, the dialog goes a moment later, its answer read.
    Timer {
        id: closeTimer
        interval: 1500
        onTriggered: dialog.close()
    }

    modality: Qt.WindowModal
    flags: Qt.FramelessWindowHint | Qt.Dialog
    color: "transparent"
    width: 400 * Theme.dp
    height: 300 * Theme.dp

    BorderImage {
        anchors.fill: parent
        source: "qrc:/images/splash/bg_shadow.png"
        border.left: 12
        border.right: 12
        border.top: 12
        border.bottom: 12
    }

    // The layout names its items by id rather than "parent": when the dialog goes, an item can lose its parent before
    // its own bindings are dropped.
    Rectangle {
        id: dialogPanel
        anchors.fill: parent
        anchors.margins: 10
        color: "#FFFFFF"

        Text {
            id: lblTitle
            objectName: "addFriendTitle"
            anchors.left: dialogPanel.left
            anchors.top: dialogPanel.top
            anchors.margins: 20 * Theme.dp
            text: "好友验证申请："
            color: "#070707"
            font.pixelSize: 14
        }

        ScrollView {
            id: scroll
            anchors.top: lblTitle.bottom
            anchors.left: dialogPanel.left
            anchors.right: dialogPanel.right
            anchors.margins: 20 * Theme.dp
            height: 120 * Theme.dp
            clip: true

            TextArea {
                id: txtContent
                textFormat: TextEdit.PlainText
                objectName: "addFriendContent"
                wrapMode: TextEdit.Wrap
                selectByMouse: true
                background: Rectangle {
                    border.color: "#E5E5E5"
                }
                // Longer input is cut back to the limit.
                onTextChanged: {
                    if (length > dialog.maxLength) {
                        var position = cursorPosition
                        text = text.substring(0, dialog.maxLength)
                        cursorPosition = Math.min(position, dialog.maxLength)
                    }
                }
            }
        }

        Text {
            id: lblBottom
            objectName: "addFriendRemaining"
            anchors.top: scroll.bottom
            anchors.left: scroll.left
            anchors.topMargin: 8 * Theme.dp
            textFormat: Text.PlainText
            text: qsTr("还可输入") + (dialog.maxLength - txtContent.length) + qsTr("个字（60个英文或汉字）")
            color: "#666666"
            font.pixelSize: 12
        }

        // What became of the application.
        Text {
            objectName: "addFriendAnswer"
            anchors.left: dialogPanel.left
            anchors.right: buttons.left
            anchors.verticalCenter: buttons.verticalCenter
            anchors.leftMargin: 20 * Theme.dp
            anchors.rightMargin: 8 * Theme.dp
            visible: text.length > 0
            text: dialog.answerText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: dialog.answerRefused ? "#E64340" : "#3D7EFF"
            font.pixelSize: 12
        }

        Row {
            id: buttons
            anchors.right: dialogPanel.right
            anchors.bottom: dialogPanel.bottom
            anchors.margins: 20 * Theme.dp
            spacing: 12 * Theme.dp

            Repeater {
                model: [{"name": "btnOk", "label": "确定"}, {"name": "btnEsc", "label": "取消"}]

                Rectangle {
                    objectName: modelData.name
                    width: 80 * Theme.dp
                    height: 30 * Theme.dp
                    radius: 4
                    color: area.containsMouse ? Theme.btnHoverColor : Theme.btnSedColor
                    border.color: Theme.btnBorderColor

                    Text {
                        anchors.centerIn: parent
                        textFormat: Text.PlainText
                        text: modelData.label
                        color: area.containsMouse ? Theme.btnFontHoverColor : Theme.btnFontSedColor
                        font.pixelSize: Theme.btnFontSize
                    }
                    MouseArea {
                        id: area
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: {
                            if (modelData.name === "btnOk") {
                                if (dialog.sending || closeTimer.running)
                                    return
                                dialog.ok()
                                dialog.send()
                            } else {
                                // Once sent, the application stands: closing abandons nothing.
                                if (!dialog.sending && !closeTimer.running) {
                                    dialog.cancel()
                                    ContactService.addFriendAbandoned(dialog.friendId)
                                }
                                dialog.close()
                            }
                        }
                    }
                }
            }
        }
    }
}
