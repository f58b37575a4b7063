import QtQuick 2.12

// One rectangle annotation: moved by dragging it, resized at its edges and corners.
Rectangle {
    id: rectView

    property int step: 0
    property point mouseOld: Qt.point(0, 0)
    property point mouseNew: Qt.point(0, 0)
    property bool isclicked: false
    property bool isSelecte: false
    property bool isEnable: true
    property int mouseState: 0
    property int pageIndex: 0
    property color lineColor: "red"

    signal sigIsSelected(int pageIndxe)

    color: "transparent"
    border.color: lineColor
    border.width: 2

    EdgeMouseArea {
        target: rectView
        onSelected: rectView.sigIsSelected(rectView.pageIndex)
    }
}
