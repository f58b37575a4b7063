import QtQuick 2.12
import "../message"

// A text message inside a merged forward, converted as a robot's text: escaped, 24-pixel emoji, web addresses
// by the short pattern as links.
MergeBodyFrame {
    id: textBody
    objectName: "mergeTextBody"

    RichMessageText {
        objectName: "mergeText"
        robot: true
        source: textBody.messageModel && textBody.messageModel.msgContent !== undefined
                ? String(textBody.messageModel.msgContent) : ""
        maxWidth: Math.max(60, textBody.width - 70)
    }
}
