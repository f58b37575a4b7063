import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0

// The desk's hot keys: the key that sends a message in the chat input (the other one starts a new line), kept on
// this computer and taken by the open chat at once.
Rectangle {
    id: hotkeySettingPage
    objectName: "hotkeySettingPage"

    property bool enterSends: SettingService.isUserEnterSendMessage()

    function choose(enter) {
        SettingService.setUserEnterSendMessage(enter)
        enterSends = SettingService.isUserEnterSendMessage()
        console.log("HotkeySettingPage send key:", enterSends ? "Enter" : "Ctrl+Enter")
    }

    color: "#FFFFFF"

    Text {
        id: header
        anchors.left: parent.left
        anchors.leftMargin: 20 * Theme.dp
        anchors.top: parent.top
        anchors.topMargin: 16 * Theme.dp
        text: "热键设置"
        color: "#333333"
        font.pixelSize: 15 * Theme.dp
    }

    Row {
        anchors.left: header.left
        anchors.top: header.bottom
        anchors.topMargin: 24 * Theme.dp
        spacing: 16 * Theme.dp

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "发送消息"
            color: "#666666"
            font.pixelSize: 13 * Theme.dp
        }
        RadioButton {
            objectName: "enterSends"
            text: "Enter"
            checked: hotkeySettingPage.enterSends
            onClicked: hotkeySettingPage.choose(true)
        }
        RadioButton {
            objectName: "ctrlEnterSends"
            text: "Ctrl+Enter"
            checked: !hotkeySettingPage.enterSends
            onClicked: hotkeySettingPage.choose(false)
        }
    }
}
