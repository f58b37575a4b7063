import QtQuick 2.12

// A text message in the history.
HistoryBodyFrame {
    text: messageModel ? messageModel.msgContent : ""
    menuKinds: ["copy"]
}
