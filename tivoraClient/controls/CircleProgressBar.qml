import QtQuick 2.12

// A round progress: a full circle in the primary colour and an arc in the secondary colour over the
// fraction (value - from) / (to - from) of a turn, starting at angleOffset; the label shows the value.
Canvas {
    id: canvas

    property color primaryColor: "#FFFFFF"
    property color secondaryColor: "#3D7EFF"
    property real centerWidth: width / 2
    property real centerHeight: height / 2
    property real radius: Math.min(width, height) / 2 - 4
    property real from: 0
    property real to: 100
    property real value: 0
    // The sweep of the arc in radians.
    readonly property real angle: to > from ? Math.max(0, Math.min(1, (value - from) / (to - from))) * 2 * Math.PI : 0
    property real angleOffset: -Math.PI / 2
    property alias label: txt_progress

    antialiasing: true

    onPrimaryColorChanged: requestPaint()
    onSecondaryColorChanged: requestPaint()
    onAngleChanged: requestPaint()
    onAngleOffsetChanged: requestPaint()
    onRadiusChanged: requestPaint()

    onPaint: {
        var ctx = getContext("2d")
        ctx.save()
        ctx.clearRect(0, 0, canvas.width, canvas.height)
        ctx.lineWidth = 4
        ctx.beginPath()
        ctx.strokeStyle = canvas.primaryColor
        ctx.arc(canvas.centerWidth, canvas.centerHeight, canvas.radius, 0, 2 * Math.PI)
        ctx.stroke()
        if (canvas.angle > 0) {
            ctx.beginPath()
            ctx.strokeStyle = canvas.secondaryColor
            // A whole turn is drawn as a circle: an arc from an angle back to itself would draw nothing.
            if (canvas.angle >= 2 * Math.PI)
                ctx.arc(canvas.centerWidth, canvas.centerHeight, canvas.radius, 0, 2 * Math.PI)
            else
                ctx.arc(canvas.centerWidth, canvas.centerHeight, canvas.radius, canvas.angleOffset,
                        canvas.angleOffset + canvas.angle)
            ctx.stroke()
        }
        ctx.restore()
    }

    Text {
        id: txt_progress
        objectName: "txt_progress"
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: Math.round(canvas.value) + "%"
        color: canvas.secondaryColor
    }
}
