import QtQuick 2.12
import TivoraUIEvents 1.0

// A toast: display() shows a text, which fades out over `seconds`. It is never wider than what it stands on: a
// longer text wraps.
Rectangle {
    id: rootId

    property int seconds: 2
    property alias text: txtId.text
    // The widest the toast grows.
    property real maxWidth: parent ? parent.width - 24 * Theme.dp : 400 * Theme.dp
    readonly property real padding: 16 * Theme.dp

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
    width: txtId.width + 2 * padding
    height: txtId.height + padding

    Text {
        id: txtId
        textFormat: Text.PlainText
        anchors.centerIn: parent
        width: Math.max(0, Math.min(implicitWidth, rootId.maxWidth - 2 * rootId.padding))
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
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
