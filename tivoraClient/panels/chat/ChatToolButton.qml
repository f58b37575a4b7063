import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraUIEvents 1.0
import "qrc:/controls"

// A picture button of the chat page's tool and selection bars, with its tip while hovered.
Item {
    id: toolButton

    property string tip: ""
    property string normal: ""
    property string hovered: ""

    signal clicked()

    width: 22 * Theme.dp
    height: 22 * Theme.dp

    Image {
        anchors.centerIn: parent
        width: Math.min(parent.width, parent.height)
        height: width
        fillMode: Image.PreserveAspectFit
        sourceSize: Qt.size(width, height)
        source: mouseArea.containsMouse && toolButton.hovered !== "" ? toolButton.hovered : toolButton.normal
    }

    MouseArea {
        id: mouseArea
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: toolButton.clicked()
    }

    PlainToolTip {
        visible: mouseArea.containsMouse && toolButton.tip !== ""
        text: toolButton.tip
        delay: 500
    }
}
