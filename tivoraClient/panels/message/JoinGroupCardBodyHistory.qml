import QtQuick 2.12
import "qrc:/js/Units.js" as Units

// A group card in the history: "群组名片" with the group's name; a click opens the join-group dialog.
HistoryBodyFrame {
    id: cardBody
    readonly property var card: {
        try {
            var data = content().data
            return typeof data === "object" && data !== null ? data : JSON.parse(String(data || "{}"))
        } catch (error) {
            console.warn("JoinGroupCardBodyHistory: the card of message " + localId() + " is no JSON:", error)
            return {}
        }
    }
    text: "群组名片" + (card.groupName ? "\n" + String(card.groupName) : "")

    MouseArea {
        objectName: "historyGroupCardArea"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: Units.create("JoinGroupCardBodyHistory", "qrc:/panels/group/JoinGroupDialog.qml", cardBody,
                                {"groupId": String(cardBody.card.groupId || ""),
                                 "groupName": String(cardBody.card.groupName || ""),
                                 "groupPhoto": String(cardBody.card.groupPhoto || ""),
                                 "inviteSequence": String(cardBody.card.inviteSequence || ""),
                                 "inviteUserId": String(cardBody.card.inviteUserId || "")})
    }
}
