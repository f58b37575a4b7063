import QtQuick 2.12
import TivoraUIEvents 1.0

// A recalled message: its notice, centred in grey.
MessageFrame {
    id: body
    objectName: "retractBody"

    centred: true
    bubbled: false

    Text {
        objectName: "retractText"
        textFormat: Text.PlainText
        text: body.msgContent
        width: Math.min(implicitWidth, body.width - 40 * Theme.dp)
        wrapMode: Text.Wrap
        color: "#999999"
        font.pixelSize: 12 * Theme.dp
    }
}
