import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "qrc:/controls"
import "qrc:/js/PhotoSource.js" as PhotoSource

// The private-message requests: each sender with the first message and the reject and accept buttons, which
// only leave the page's list.
Rectangle {
    id: privateMessagesPage
    objectName: "privateMessagesPage"

    property alias requests: requestModel

    color: "#F8FAF9"

    ListModel {
        id: requestModel
    }

    function bodyUrl(msgType) {
        return msgType === MsgType.IMAGE ? "qrc:/panels/message/ImageBody.qml"
                                         : "qrc:/panels/message/PrivateMessageBody.qml"
    }

    Rectangle {
        id: titleBar
        width: parent.width
        height: 48 * Theme.dp
        color: "#FFFFFF"
        Text {
            textFormat: Text.PlainText
            x: 20 * Theme.dp
            anchors.verticalCenter: parent.verticalCenter
            text: "私信请求"
            font.pixelSize: 16 * Theme.dp
        }
    }

    ListView {
        id: requestList
        objectName: "privateRequestList"
        anchors.top: titleBar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        spacing: 8 * Theme.dp
        model: requestModel
        ScrollBar.vertical: ScrollBar {}

        delegate: Rectangle {
            width: requestList.width
            height: Math.max(80 * Theme.dp, bodyLoader.height + 48 * Theme.dp)
            color: "#FFFFFF"
            RoundImage {
                id: photo
                x: 16 * Theme.dp
                y: 12 * Theme.dp
                width: 36 * Theme.dp
                height: width
                source: PhotoSource.photoSource(model.senderPhoto)
            }
            Text {
                id: name
                textFormat: Text.PlainText
                anchors.left: photo.right
                anchors.leftMargin: 10 * Theme.dp
                y: 14 * Theme.dp
                text: model.senderName || ""
                font.pixelSize: 14 * Theme.dp
            }
            Loader {
                id: bodyLoader
                anchors.left: parent.left
                anchors.right: buttons.left
                anchors.top: name.bottom
                source: privateMessagesPage.bodyUrl(model.msgType)
                onLoaded: item.messageModel = model
                height: item ? item.implicitHeight : 0
            }
            Row {
                id: buttons
                anchors.right: parent.right
                anchors.rightMargin: 16 * Theme.dp
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8 * Theme.dp
                FormButton {
                    text: "拒绝"
                    onClicked: requestModel.remove(index)
                }
                FormButton {
                    text: "接受"
                    onClicked: requestModel.remove(index)
                }
            }
        }
    }

    // No request: the empty list's picture.
    Image {
        objectName: "privateRequestsEmpty"
        visible: requestModel.count === 0
        anchors.centerIn: requestList
        width: 160 * Theme.dp
        height: width
        fillMode: Image.PreserveAspectFit
        source: visible ? "qrc:/images/ico_sys_notify_empty.svg" : ""
    }
}
