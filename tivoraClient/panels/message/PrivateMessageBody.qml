import QtQuick 2.12

// The text of a private-message request, with 32-pixel emoji.
MessageFrame {
    id: body
    objectName: "privateMessageBody"

    menuKinds: ["retract", "forward", "resend"]

    function selectedText() {
        return messageText.selectedText
    }

    RichMessageText {
        id: messageText
        source: body.msgContent
        emojiSize: 32
        maxWidth: body.maxContentWidth
    }
}
