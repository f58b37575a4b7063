import QtQuick 2.12
import QtQuick.Controls.Styles 1.4

// Bars around a centre; a highlight walks from bar to bar, fading back to the base colour behind it.
BusyIndicatorStyle {
    id: style

    property int lines: 11
    property real length: 10
    property real width: 5
    property real radius: 10
    property real bgRadius: 0
    property real corner: 1
    property real speed: 100
    property real trail: 0.5
    property bool clockWise: true
    property real opacity: 0.7
    property string color: "#7B756B"
    property string highlightColor: "white"
    property string bgColor: "black"

    indicator: Rectangle {
        id: indicator

        property int highlightIndex: 0

        implicitWidth: (style.radius + style.length) * 2
        implicitHeight: implicitWidth
        radius: style.bgRadius
        color: style.bgColor
        opacity: style.opacity
        visible: control.running

        Repeater {
            id: repeater
            model: style.lines

            delegate: Rectangle {
                id: bar

                property int barIndex: index

                x: indicator.width / 2 - width / 2
                y: indicator.height / 2 - style.radius - style.length
                width: style.width
                height: style.length
                radius: style.corner * width / 2
                color: style.color

                transform: Rotation {
                    origin.x: bar.width / 2
                    origin.y: style.radius + style.length
                    angle: (style.clockWise ? 1 : -1) * 360 / style.lines * bar.barIndex
                }

                ColorAnimation on color {
                    id: fade
                    running: false
                    from: style.highlightColor
                    to: style.color
                    duration: Math.max(1, style.speed * style.lines * style.trail)
                }

                Connections {
                    target: indicator
                    function onHighlightIndexChanged() {
                        if (indicator.highlightIndex === bar.barIndex)
                            fade.restart()
                    }
                }
            }
        }

        Timer {
            interval: Math.max(1, style.speed)
            repeat: true
            running: control.running
            onTriggered: indicator.highlightIndex = (indicator.highlightIndex + 1) % style.lines
        }
    }
}
