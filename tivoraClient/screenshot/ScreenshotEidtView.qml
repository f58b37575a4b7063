import QtQuick 2.12
import ScreenWhiteboard 1.0

// The edit layer over the selected region: the region's picture, shapes, text and pen strokes.
Item {
    id: root

    property var block: null
    property int step: 0
    property point mouseOld: Qt.point(0, 0)
    property point mouseNew: Qt.point(0, 0)
    property string operaType: "pencil"
    property var polygonBuffer: []
    property int polygonIndex: -1
    property bool isclicked: false
    property bool isEidtText: false
    property bool isEnable: true
    property int mouseState: 0
    property var imgSource: null
    property color currentColor: "red"
    property int textFontSize: 12

    signal sigLocationChange(int x, int y, int w, int h)
    signal sigEsc()
    signal sigSaveImage(string imgUrl)

    function updateTxtStatus(inputStatus) {
        isEidtText = inputStatus
    }

    function updateSelecte(index) {
        polygonIndex = index
        for (var i = 0; i < polygonBuffer.length; ++i) {
            if (polygonBuffer[i] && polygonBuffer[i].isSelecte !== undefined)
                polygonBuffer[i].isSelecte = (i === index)
        }
        var selected = index >= 0 && index < polygonBuffer.length ? polygonBuffer[index] : null
        borderView.target = selected
    }

    function saveImage() {
        reSetStatus()
        whiteboard.grapItemImage(root)
    }

    function setLayer(pointTypes) {
        whiteboard.z = pointTypes === "pencil" ? 3 : 1
        polygonPanel.z = pointTypes === "pencil" ? 1 : 3
    }

    function reSetStatus() {
        updateSelecte(-1)
        isEidtText = false
    }

    function setBrushColor(colorValue) {
        currentColor = colorValue
        whiteboard.changePenColor(colorValue)
    }

    function setBrushSize(brushSize) {
        whiteboard.setBrushSize(brushSize)
    }

    function undoBrush() {
        if (operaType === "pencil" || polygonBuffer.length === 0) {
            whiteboard.undo()
            return
        }
        var newest = polygonBuffer.pop()
        polygonBuffer = polygonBuffer
        updateSelecte(-1)
        newest.destroy()
    }

    function clearBuffer() {
        for (var i = 0; i < polygonBuffer.length; ++i)
            polygonBuffer[i].destroy()
        polygonBuffer = []
        updateSelecte(-1)
        whiteboard.clearScreen()
    }

    onOperaTypeChanged: setLayer(operaType)

    ShaderEffectSource {
        id: bgImg
        anchors.fill: parent
        sourceItem: root.imgSource
        sourceRect: Qt.rect(root.x, root.y, root.width, root.height)
        live: true
        hideSource: false
    }

    Item {
        id: polygonPanel
        anchors.fill: parent
        z: 1
        property int start_X: 0
        property int start_Y: 0
        property bool isCheck: false

        Rectangle {
            anchors.fill: parent
            color: "#00000000"
        }

        MouseArea {
            anchors.fill: parent
            enabled: root.operaType !== "pencil"
            cursorShape: Qt.CrossCursor
            onPressed: {
                root.reSetStatus()
                polygonPanel.start_X = mouse.x
                polygonPanel.start_Y = mouse.y
                polygonPanel.isCheck = true
                var url = root.operaType === "ellipse" ? "qrc:/screenshot/CirclePanel.qml"
                        : root.operaType === "text" ? "qrc:/screenshot/TextEidtView.qml"
                        : "qrc:/screenshot/PolygonPanel.qml"
                var component = Qt.createComponent(url)
                var properties = { "x": mouse.x, "y": mouse.y, "pageIndex": root.polygonBuffer.length }
                if (root.operaType === "text") {
                    properties.width = 120
                    properties.height = root.textFontSize * 2 + 8
                    properties.fontSize = root.textFontSize
                    properties.fontColor = root.currentColor
                } else {
                    properties.width = 1
                    properties.height = 1
                    properties.lineColor = root.currentColor
                }
                root.block = component.createObject(polygonPanel, properties)
                if (!root.block)
                    return
                root.block.sigIsSelected.connect(root.updateSelecte)
                root.polygonBuffer.push(root.block)
                root.polygonBuffer = root.polygonBuffer
            }
            onPositionChanged: {
                if (!polygonPanel.isCheck || !root.block || root.operaType === "text")
                    return
                root.block.x = Math.min(mouse.x, polygonPanel.start_X)
                root.block.y = Math.min(mouse.y, polygonPanel.start_Y)
                root.block.width = Math.max(1, Math.abs(mouse.x - polygonPanel.start_X))
                root.block.height = Math.max(1, Math.abs(mouse.y - polygonPanel.start_Y))
            }
            onReleased: {
                polygonPanel.isCheck = false
                root.block = null
            }
        }
    }

    ScreenWhiteboard {
        id: whiteboard
        objectName: "whiteboard"
        anchors.fill: parent
        z: 3
        enabled: root.operaType === "pencil"
        onSigBeSavedGrapAnswer: root.sigSaveImage(imageUrl)
        Component.onCompleted: {
            changePenColor(root.currentColor)
            setBrushSize(0.002)
        }
    }

    EidtborderView {
        id: borderView
        z: 4
    }

    Image {
        id: cursorStyel
        visible: false
        source: "qrc:/images/cursorShapeArrowCursor.svg"
    }

    MouseArea {
        id: mouse_area
        anchors.fill: parent
        z: 0
        acceptedButtons: Qt.RightButton
        onClicked: root.sigEsc()
    }
}
