import QtQuick 2.12
import TivoraService 1.0
import TivoraUIEvents 1.0
import "../../controls"

// A left-hand entry of the contacts, notification and settings pages: an icon on a gradient, its label, a red
// point for news and a bottom line.
MouseArea {
    id: root
    objectName: "groupItemIcon"

    property string txtGroup: ""
    property string icoSource: ""
    property string icoBgSource: ""
    property color topColor: "transparent"
    property color bottomColor: "transparent"
    property bool isVisibleRedPoint: false
    property bool isVisibleBottomLine: false
    property bool isHovered: containsMouse
    property bool isChecked: false

    height: 56 * Theme.dp
    hoverEnabled: true
    cursorShape: Qt.PointingHandCursor

    Rectangle {
        anchors.fill: parent
        color: root.isChecked ? "#E7EBF4" : (root.isHovered ? "#EEF0F3" : "transparent")
    }

    Rectangle {
        id: icon
        x: 16 * Theme.dp
        anchors.verticalCenter: parent.verticalCenter
        width: 36 * Theme.dp
        height: 36 * Theme.dp
        radius: width / 2
        gradient: Gradient {
            GradientStop { position: 0.0; color: root.topColor }
            GradientStop { position: 1.0; color: root.bottomColor }
        }
        Image {
            anchors.fill: parent
            visible: root.icoBgSource.length > 0
            source: root.icoBgSource
        }
        Image {
            anchors.centerIn: parent
            width: 20 * Theme.dp
            height: 20 * Theme.dp
            visible: root.icoSource.length > 0
            source: root.icoSource
            sourceSize: Qt.size(width, height)
        }
        RedPoint {
            anchors.right: parent.right
            anchors.top: parent.top
            visible: root.isVisibleRedPoint
        }
    }

    Text {
        objectName: "groupItemIconText"
        anchors.left: icon.right
        anchors.leftMargin: 12 * Theme.dp
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: root.txtGroup
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: "#232323"
        font.pixelSize: 14 * Theme.dp
    }

    Rectangle {
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16 * Theme.dp
        height: 1
        color: "#EEEEEE"
        visible: root.isVisibleBottomLine
    }
}
