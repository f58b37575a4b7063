import QtQuick 2.12

// A text message inside a merged forward, as plain text.
MergeBodyFrame {
    id: textBody
    placeholder: textBody.messageModel && textBody.messageModel.msgContent !== undefined
                 ? String(textBody.messageModel.msgContent) : ""
}
