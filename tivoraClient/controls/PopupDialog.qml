import QtQuick 2.12
import TivoraUIEvents 1.0

// A toast: display() shows a text, which fades out over `seconds`.
Rectangle {
    id: rootId

    property int seconds: 2
    property alias text: txtId.text

    signal hidden()

    function display(message) {
        txtId.text = message
        fadeOut.stop()
        rootId.opacity = 1
        rootId.visible = true
        fadeOut.start()
    }

    visible: false
    color: "#53535E"
    radius: 4 * Theme.dp
    width: txtId.implicitWidth + 32 * Theme.dp
    height: txtId.implicitHeight + 16 * Theme.dp

    Text {
        id: txtId
        textFormat: Text.PlainText
        anchors.centerIn: parent
        color: "#FFFFFF"
        font.pixelSize: 13 * Theme.dp
    }

    NumberAnimation {
        id: fadeOut
        target: rootId
        property: "opacity"
        from: 1
        to: 0
        easing.type: Easing.InQuint
        duration: rootId.seconds * 1000
        onStopped: {
            if (rootId.opacity === 0) {
                rootId.visible = false
                rootId.hidden()
            }
        }
    }
}
