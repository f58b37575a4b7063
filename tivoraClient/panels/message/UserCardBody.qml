import QtQuick 2.12
import TivoraUIEvents 1.0
import "qrc:/js/PhotoSource.js" as PhotoSource
import "qrc:/js/Units.js" as Units
import "qrc:/js/CardShare.js" as CardShare

// A user card: photo and name; "查看" shows the user's card. Its forward opens the card forward dialog.
MessageFrame {
    id: body
    objectName: "userCardBody"

    bubbled: false
    newStyleMenu: true
    menuKinds: ["forward", "multi", "retract", "resend", "delete"]
    readonly property var messageContent: bodyContent()
    readonly property var messageBody: parseObject(messageContent.data, "card data")

    // Its forward sends the card, not the message.
    function forwardMenuActionFuntion() {
        CardShare.open("UserCardBody", body, "转发名片", messageBody.userId, messageBody.name, messageBody.photo)
    }

    function showCard() {
        return Units.create("UserCardBody", "qrc:/panels/cards/FriendCardPopup.qml", body,
                            {"userId": String(messageBody.userId || ""), "userName": String(messageBody.name || "")})
    }

    CardFrame {
        heading: "个人名片"
        picture: PhotoSource.webImageSource(body.messageBody.photo, "")
        title: String(body.messageBody.name || "")
        detail: "查看"
        onClicked: body.showCard()
    }
}
