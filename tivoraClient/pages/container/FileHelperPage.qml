import QtQuick 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "qrc:/controls"

// The file helper's card, with the button that opens its conversation.
Rectangle {
    id: fileHelperPage
    objectName: "fileHelperPage"

    color: "#FFFFFF"

    Column {
        anchors.centerIn: parent
        spacing: 16 * Theme.dp
        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 80 * Theme.dp
            height: width
            source: "qrc:/images/ico_file_helper.png"
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            textFormat: Text.PlainText
            text: "文件小助手"
            font.pixelSize: 18 * Theme.dp
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            textFormat: Text.PlainText
            text: "可以在手机和电脑之间互传文件"
            color: "#999999"
            font.pixelSize: 13 * Theme.dp
        }
        FormButton {
            objectName: "fileHelperSend"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "发消息"
            onClicked: MainPageEvents.createConversation({
                "userId": AccountSerivce.getLoginUserId(), "chatMode": ChatMode.SINGLE,
                "chatType": ChatType.FILEHELPER, "userName": "文件小助手", "userPhoto": ""})
        }
    }
}
