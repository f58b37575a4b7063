import QtQuick 2.12
import TivoraUIEvents 1.0

// The light grey handle at the right of the emoji and sticker grids: it follows the grid's visible area and,
// dragged along the vertical axis, scrolls the grid in proportion.
Rectangle {
    id: handle

    property Flickable flickable: null

    readonly property real track: parent ? parent.height : 0
    visible: flickable !== null && flickable.visibleArea.heightRatio < 1
    width: 6 * Theme.dp
    radius: width / 2
    color: dragArea.pressed ? "#B8C0CC" : "#D9DEE5"
    height: flickable ? Math.max(20 * Theme.dp, track * flickable.visibleArea.heightRatio) : 0

    Binding {
        target: handle
        property: "y"
        when: !dragArea.drag.active
        value: handle.flickable ? handle.track * handle.flickable.visibleArea.yPosition : 0
    }

    onYChanged: {
        if (dragArea.drag.active && flickable && track > height) {
            var range = flickable.contentHeight - flickable.height
            flickable.contentY = range * y / (track - height)
        }
    }

    MouseArea {
        id: dragArea
        anchors.fill: parent
        drag.target: handle
        drag.axis: Drag.YAxis
        drag.minimumY: 0
        drag.maximumY: handle.track - handle.height
    }
}
