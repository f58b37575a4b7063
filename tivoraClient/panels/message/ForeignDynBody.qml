import QtQuick 2.12
import TivoraUIEvents 1.0
import "qrc:/js/MessageText.js" as MessageText
import "qrc:/js/PhotoSource.js" as PhotoSource

// A shared web post: its picture and text; a click opens it.
MessageFrame {
    id: body
    objectName: "foreignDynBody"

    bubbled: false
    readonly property var messageBody: parseObject(bodyContent().data, "post data")
    readonly property string postUrl: String(messageBody.url || "")
    menuKinds: ["openUrl", "retract", "resend", "delete", "multi"]

    // "打开" opens the post.
    function openMenuActionFuntion() {
        openPost()
    }

    function openPost() {
        MessageText.openLink(postUrl)
    }

    Rectangle {
        width: 240 * Theme.dp
        height: Math.max(picture.height, postText.height) + 20 * Theme.dp
        color: "#FFFFFF"
        radius: 4 * Theme.dp
        Image {
            id: picture
            objectName: "postPicture"
            x: 10 * Theme.dp
            y: 10 * Theme.dp
            width: 56 * Theme.dp
            height: 56 * Theme.dp
            asynchronous: true
            fillMode: Image.PreserveAspectCrop
            sourceSize: Qt.size(112, 112)
            readonly property string address: PhotoSource.webImageSource(body.messageBody.imgUrl, "")
            source: status === Image.Error || address === "" ? "qrc:/images/browse/link.svg" : address
        }
        RichMessageText {
            id: postText
            anchors.left: picture.right
            anchors.leftMargin: 8 * Theme.dp
            y: 10 * Theme.dp
            emojiSize: 32
            maxWidth: 160 * Theme.dp
            source: String(body.messageBody.text || body.messageBody.content || body.msgContent)
        }
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton
            cursorShape: Qt.PointingHandCursor
            onClicked: body.openPost()
        }
    }
}
