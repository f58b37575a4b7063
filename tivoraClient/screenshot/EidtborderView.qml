import QtQuick 2.12

// The handles drawn around the selected annotation.
Item {
    id: borderView

    property Item target: null
    property color rundColor: "blue"
    property int rundSize: 8
    property string graphType: target && target.radius !== undefined && target.radius > 0 ? "ellipse" : "rect"

    visible: target !== null
    x: target ? target.x : 0
    y: target ? target.y : 0
    width: target ? target.width : 0
    height: target ? target.height : 0

    Repeater {
        model: [Qt.point(0, 0), Qt.point(0.5, 0), Qt.point(1, 0), Qt.point(0, 0.5), Qt.point(1, 0.5), Qt.point(0, 1),
            Qt.point(0.5, 1), Qt.point(1, 1)]
        delegate: Rectangle {
            width: borderView.rundSize
            height: borderView.rundSize
            radius: borderView.rundSize / 2
            color: borderView.rundColor
            x: modelData.x * borderView.width - borderView.rundSize / 2
            y: modelData.y * borderView.height - borderView.rundSize / 2
        }
    }
}
