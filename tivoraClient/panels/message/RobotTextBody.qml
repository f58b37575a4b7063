import QtQuick 2.12
import TivoraUIEvents 1.0

// A robot's text: converted with the robots' own link pattern, on the robot background, without avatar; never
// retractable.
MessageFrame {
    id: body
    objectName: "robotTextBody"

    showHeader: false
    bubbled: false
    canRetract: false

    function selectedText() {
        return robotText.selectedText
    }

    BorderImage {
        source: "qrc:/images/ico_robot_txt_bg.png"
        border { left: 12; top: 12; right: 12; bottom: 12 }
        width: robotText.width + 20 * Theme.dp
        height: robotText.height + 20 * Theme.dp
        RichMessageText {
            id: robotText
            x: 10 * Theme.dp
            y: 10 * Theme.dp
            robot: true
            source: body.msgContent
            maxWidth: body.maxContentWidth
        }
    }
}
