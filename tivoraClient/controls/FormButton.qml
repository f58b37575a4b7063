import QtQuick 2.12
import TivoraUIEvents 1.0

// A bordered button with centred text whose colours change under the mouse.
MouseArea {
    id: control

    property string text: ""
    property color fontHoverColor: "#333333"
    property color fontColor: "#333333"
    property color color: "#FAFAFA"
    property color bgHoverColor: "#DEE3EA"
    property color boderColor: "#DEE3EA"
    property color hoverBoderColor: "#DEE3EA"

    hoverEnabled: true
    cursorShape: Qt.PointingHandCursor
    implicitWidth: 80 * Theme.dp
    implicitHeight: 30 * Theme.dp

    Rectangle {
        anchors.fill: parent
        radius: 4 * Theme.dp
        color: control.containsMouse ? control.bgHoverColor : control.color
        border.color: control.containsMouse ? control.hoverBoderColor : control.boderColor
        border.width: 1

        Text {
            anchors.centerIn: parent
            textFormat: Text.PlainText
            text: control.text
            color: control.containsMouse ? control.fontHoverColor : control.fontColor
            font.family: Theme.btnFontFamily
            font.pixelSize: Theme.btnFontSize * Theme.dp
        }
    }
}
