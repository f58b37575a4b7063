import QtQuick 2.12
import TivoraUIEvents 1.0

// One entry of the navigation bar: its icon in the normal, hovered or selected form.
Item {
    id: entry

    property string iconNormal: ""
    property string iconHovered: ""
    property string iconSelected: ""
    property bool selected: false
    readonly property bool hovered: entryArea.containsMouse

    signal clicked()
    signal doubleClicked()

    width: 70 * Theme.dp
    height: 56 * Theme.dp

    Image {
        id: icon
        anchors.centerIn: parent
        width: 26 * Theme.dp
        height: 26 * Theme.dp
        source: entry.selected && entry.iconSelected !== "" ? entry.iconSelected
                                                             : (entry.hovered ? entry.iconHovered : entry.iconNormal)
    }

    MouseArea {
        id: entryArea
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: entry.clicked()
        onDoubleClicked: entry.doubleClicked()
    }
}
