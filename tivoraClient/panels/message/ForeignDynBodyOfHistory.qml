import QtQuick 2.12

// A shared web post in the history.
HistoryBodyFrame {
    text: messageModel ? messageModel.msgContent : ""
    menuKinds: ["retract", "resend"]
}
