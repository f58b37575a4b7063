import QtQuick 2.12

// One ellipse annotation: a rectangle with full corner radius; Ctrl and the wheel resize it.
Rectangle {
    id: rund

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

    color: "#00000000"
    radius: Math.min(width, height) / 2
    border.color: lineColor
    border.width: 2

    EdgeMouseArea {
        target: rund
        onSelected: rund.sigIsSelected(rund.pageIndex)
        onWheel: {
            if (!(wheel.modifiers & Qt.ControlModifier)) {
                wheel.accepted = false
                return
            }
            var step = wheel.angleDelta.y > 0 ? 4 : -4
            rund.width = Math.max(4, rund.width + step)
            rund.height = Math.max(4, rund.height + step)
        }
    }
}
