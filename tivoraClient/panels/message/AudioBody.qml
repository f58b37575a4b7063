import QtQuick 2.12
import TivoraUIEvents 1.0

// A voice message, which the desktop does not play.
MessageFrame {
    id: body
    objectName: "audioBody"

    menuKinds: ["retract", "delete", "multi"]

    Text {
        objectName: "audioText"
        textFormat: Text.PlainText
        text: body.selfMsg ? "您发送了一条语音消息，请在手机端查看" : "您收到了一条语音消息，请在手机端查看"
        font.pixelSize: 14 * Theme.dp
    }
}
