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

    signal ok()
    signal cancel()

    // The message sent: the input, or the greeting with the login name when the input is empty.
    function messageToSend() {
        return txtContent.text.length > 0 ? txtContent.text : qsTr("我是") + AccountSerivce.getLoginName()
    }

    function send() {
        ContactService.addFriend(friendId, friendName, friendPhoto, messageToSend(), friendRemark, 0, "", "")
        dialog.close()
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

    Rectangle {
        id: dialogPanel
        anchors.fill: parent
        anchors.margins: 10
        color: "#FFFFFF"

        Text {
            id: lblTitle
            objectName: "addFriendTitle"
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.margins: 20 * Theme.dp
            text: "好友验证申请："
            color: "#070707"
            font.pixelSize: 14
        }

        ScrollView {
            id: scroll
            anchors.top: lblTitle.bottom
            anchors.left: parent.left
            anchors.right: parent.right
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

        Row {
            anchors.right: parent.right
            anchors.bottom: parent.bottom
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
                                dialog.ok()
                                dialog.send()
                            } else {
                                dialog.cancel()
                                ContactService.addFriendAbandoned(dialog.friendId)
                                dialog.close()
                            }
                        }
                    }
                }
            }
        }
    }
}
