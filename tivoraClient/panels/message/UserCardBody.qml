import QtQuick 2.12
import TivoraUIEvents 1.0
import "qrc:/js/PhotoSource.js" as PhotoSource
import "qrc:/js/Units.js" as Units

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
        Units.create("UserCardBody", "qrc:/panels/message/ForwardSelectDialog.qml", body,
                     {"titleText": "转发名片", "operationType": 1, "toUserId": String(messageBody.userId || ""),
                      "userNameOrRemark": String(messageBody.name || ""), "userPhoto": String(messageBody.photo || "")})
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
