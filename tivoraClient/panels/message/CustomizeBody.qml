import QtQuick 2.12
import TivoraUIEvents 1.0

// A custom message this version cannot show: one grey line in its place.
MessageFrame {
    id: body
    objectName: "customizeBody"

    centred: true
    bubbled: false

    Text {
        objectName: "customizeText"
        textFormat: Text.PlainText
        text: "[此消息暂不支持显示，请在手机端查看]"
        color: "#999999"
        font.pixelSize: 12 * Theme.dp
    }
}
