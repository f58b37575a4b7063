import QtQuick 2.12

// Moves its target by dragging it; near the target's edges and corners it resizes it instead.
MouseArea {
    id: area

    property Item target: null
    property int edge: 6
    property point clickPos: Qt.point(0, 0)
    property string mode: ""

    signal selected()

    anchors.fill: parent
    hoverEnabled: true

    function modeAt(x, y) {
        var right = x > width - edge
        var bottom = y > height - edge
        var left = x < edge
        var top = y < edge
        if ((right && bottom) || (left && top))
            return "fdiag"
        if ((right && top) || (left && bottom))
            return "bdiag"
        if (left || right)
            return "hor"
        if (top || bottom)
            return "ver"
        return "move"
    }

    cursorShape: {
        switch (modeAt(mouseX, mouseY)) {
        case "fdiag": return Qt.SizeFDiagCursor
        case "bdiag": return Qt.SizeBDiagCursor
        case "hor": return Qt.SizeHorCursor
        case "ver": return Qt.SizeVerCursor
        }
        return Qt.SizeAllCursor
    }

    onPressed: {
        clickPos = Qt.point(mouse.x, mouse.y)
        mode = modeAt(mouse.x, mouse.y)
        area.selected()
    }
    onPositionChanged: {
        if (!pressed || !target)
            return
        var dx = mouse.x - clickPos.x
        var dy = mouse.y - clickPos.y
        if (mode === "move") {
            target.x += dx
            target.y += dy
        } else {
            if (mode !== "ver") {
                target.width = Math.max(4, target.width + dx)
                clickPos.x = mouse.x
            }
            if (mode !== "hor") {
                target.height = Math.max(4, target.height + dy)
                clickPos.y = mouse.y
            }
        }
    }
}
