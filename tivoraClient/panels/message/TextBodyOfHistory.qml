import QtQuick 2.12

// A text message in the history, converted as the chat shows it (emoji pictures, links).
HistoryBodyFrame {
    text: messageModel ? messageModel.msgContent : ""
    richText: true
    menuKinds: ["copy"]
}
