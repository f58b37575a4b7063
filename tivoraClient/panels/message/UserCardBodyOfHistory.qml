import QtQuick 2.12
import "qrc:/js/Units.js" as Units

// A user card in the history: "推荐联系人" with the user's name; "查看" shows the user's card.
HistoryBodyFrame {
    id: cardBody
    readonly property var card: {
        try {
            var data = content().data
            return typeof data === "object" && data !== null ? data : JSON.parse(String(data || "{}"))
        } catch (error) {
            console.warn("UserCardBodyOfHistory: the card of message " + localId() + " is no JSON:", error)
            return {}
        }
    }
    text: "推荐联系人" + (card.name ? "\n" + String(card.name) : "")
    actionText: "查看"
    menuKinds: ["retract", "resend"]
    onActionClicked: Units.create("UserCardBodyOfHistory", "qrc:/panels/cards/FriendCardPopup.qml", cardBody,
                                  {"userId": String(card.userId || ""), "userName": String(card.name || "")})
}
