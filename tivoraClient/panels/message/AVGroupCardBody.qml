import QtQuick 2.12
import TivoraUIEvents 1.0

// A group live-stream message, which the desktop does not show.
MessageFrame {
    id: body
    objectName: "avGroupCardBody"

    menuKinds: ["retract", "delete", "multi"]

    Text {
        objectName: "avGroupCardText"
        textFormat: Text.PlainText
        text: body.selfMsg ? "您发送了一条群直播消息，请在手机端查看" : "您收到了一条群直播消息，请在手机端查看"
        font.pixelSize: 14 * Theme.dp
    }
}
