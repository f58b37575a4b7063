import QtQuick 2.12
import QtQuick.Controls 1.4

// A busy indicator of bars whose look the properties set (see CustomizingBusyIndicatorStyle).
BusyIndicator {
    id: busy

    property int bLines: 11
    property real bLength: 10
    property real bWidth: 5
    property real bRadius: 10
    property real bgRadius: 0
    property real bCorner: 1
    property real bSpeed: 100
    property real bTrail: 0.5
    property bool bClockWise: true
    property real bOpacity: 0.7
    property string bColor: "#7B756B"
    property string bHighlightColor: "white"
    property string bBgColor: "black"

    style: CustomizingBusyIndicatorStyle {
        lines: busy.bLines
        length: busy.bLength
        width: busy.bWidth
        radius: busy.bRadius
        bgRadius: busy.bgRadius
        corner: busy.bCorner
        speed: busy.bSpeed
        trail: busy.bTrail
        clockWise: busy.bClockWise
        opacity: busy.bOpacity
        color: busy.bColor
        highlightColor: busy.bHighlightColor
        bgColor: busy.bBgColor
    }
}
