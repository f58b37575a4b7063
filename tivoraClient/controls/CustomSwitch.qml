import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraUIEvents 1.0

// An on/off switch: a round track in the theme's colours with a white knob. It shows what its `checked` is bound to
// (what is held), not what was clicked: a click only says so, and the change it asks for moves it once made.
Switch {
    id: control

    checkable: false

    signal sigClicked()

    onClicked: {
        console.log("control.checked:", control.checked)
        control.sigClicked()
    }

    indicator: Rectangle {
        implicitWidth: 36 * Theme.dp
        implicitHeight: 20 * Theme.dp
        x: control.leftPadding
        y: parent.height / 2 - height / 2
        radius: height / 2
        color: control.checked ? Theme.switchCheckColor : Theme.switchColor

        Rectangle {
            x: control.checked ? parent.width - width - 2 * Theme.dp : 2 * Theme.dp
            anchors.verticalCenter: parent.verticalCenter
            width: parent.height - 4 * Theme.dp
            height: width
            radius: width / 2
            color: "#FFFFFF"
        }
    }
}
