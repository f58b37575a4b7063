import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Window 2.12
import Qt.labs.platform 1.1
import TivoraUIEvents 1.0
import ScreenshotItem 1.0

// The client's own screenshot tool: a full-screen window over a fresh grab of the screen. Drag with the left
// button to select a region, annotate it, then save it to a file or finish to clip it into the chat.
Window {
    id: window
    objectName: "screenshotWindow"
    title: "截图"
    flags: Qt.FramelessWindowHint | Qt.Window
    modality: Qt.ApplicationModal
    color: "black"
    x: 0
    y: 0
    width: Screen.width
    height: Screen.height

    property bool isOpera: false
    property bool isSave: false
    property bool isScreenshot: false
    property string paintType: "pencil"
    property var canvas: null
    property int startX: 0
    property int startY: 0
    property int endX: 0
    property int endY: 0
    property color paintColor: "red"
    property int paintLineWidth: 2
    property int fontSize: 12
    property color screenshotBorderColor: "#3D7EFF"
    property bool isEnableMouseMove: true
    property bool isFirstRectPainted: false
    // Varies the background's source, so every opening shows a fresh grab.
    property int grabCounter: 0

    readonly property int selectionX: Math.min(startX, endX)
    readonly property int selectionY: Math.min(startY, endY)
    readonly property int selectionWidth: Math.abs(endX - startX)
    readonly property int selectionHeight: Math.abs(endY - startY)

    signal sigClipImg(string filePath, string fileName)

    function saveImage() {
        dialog_save.open()
    }

    function clipScreenImage() {
        if (!isOpera)
            return
        isScreenshot = true
        screenEidtView.reSetStatus()
        screenshotSaveImage.grabImage(screenEidtView, 0, 0, screenEidtView.width, screenEidtView.height)
    }

    function clearCanvas() {
        screenEidtView.clearBuffer()
        isOpera = false
        isFirstRectPainted = false
        startX = 0; startY = 0; endX = 0; endY = 0
        maskPicture.requestPaint()
    }

    function quit() {
        MainWindowEvents.normalWindow()
        window.close()
    }

    onVisibleChanged: {
        if (visible) {
            grabCounter += 1
            clearCanvas()
            mouseArea.forceActiveFocus()
        }
    }

    ScreenshotItem {
        id: screenshotSaveImage
        onSigScreeImgName: {
            if (window.isSave) {
                window.isSave = false
                return
            }
            if (window.isScreenshot && path !== "") {
                window.isScreenshot = false
                window.sigClipImg(path, imgName)
                window.quit()
            }
        }
    }

    Image {
        id: imgBackgroupd
        anchors.fill: parent
        cache: false
        smooth: true
        mipmap: true
        source: window.visible ? "image://screenshotImage/" + window.grabCounter : ""
    }

    Canvas {
        id: maskPicture
        anchors.fill: parent
        onPaint: {
            var context = getContext("2d")
            context.clearRect(0, 0, width, height)
            context.fillStyle = "#a0000000"
            context.fillRect(0, 0, width, height)
            if (window.isFirstRectPainted)
                context.clearRect(window.selectionX, window.selectionY, window.selectionWidth, window.selectionHeight)
        }
    }

    Rectangle {
        id: selectionBorder
        visible: window.isFirstRectPainted
        x: window.selectionX - 1
        y: window.selectionY - 1
        width: window.selectionWidth + 2
        height: window.selectionHeight + 2
        color: "transparent"
        border.color: window.screenshotBorderColor
        border.width: 1
    }

    Rectangle {
        id: rectTip
        visible: !window.isFirstRectPainted
        anchors.centerIn: parent
        width: tipText.implicitWidth + 24
        height: tipText.implicitHeight + 16
        color: "#333333"
        radius: 4
        Text {
            id: tipText
            anchors.centerIn: parent
            color: "white"
            text: "按钮鼠标左键选择截图区域\n鼠标右键或者ESC键退出"
        }
    }

    MouseArea {
        id: mouseArea
        objectName: "selectionArea"
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        hoverEnabled: true
        focus: true
        cursorShape: Qt.BlankCursor
        property bool selecting: false
        onPressed: {
            if (mouse.button === Qt.RightButton) {
                window.quit()
                return
            }
            if (window.isOpera)
                return
            selecting = true
            window.startX = mouse.x
            window.startY = mouse.y
            window.endX = mouse.x
            window.endY = mouse.y
            window.isFirstRectPainted = true
        }
        onPositionChanged: {
            cursorShapeArrowCursor.x = mouse.x - cursorShapeArrowCursor.width / 2
            cursorShapeArrowCursor.y = mouse.y - cursorShapeArrowCursor.height / 2
            if (selecting && window.isEnableMouseMove) {
                window.endX = Math.max(0, Math.min(mouse.x, window.width))
                window.endY = Math.max(0, Math.min(mouse.y, window.height))
                maskPicture.requestPaint()
            }
        }
        onReleased: {
            if (!selecting)
                return
            selecting = false
            maskPicture.requestPaint()
            window.isOpera = window.selectionWidth > 4 && window.selectionHeight > 4
            if (!window.isOpera)
                window.isFirstRectPainted = false
        }
        onDoubleClicked: window.clipScreenImage()
        Keys.onEscapePressed: window.quit()
    }

    ScreenshotEidtView {
        id: screenEidtView
        objectName: "screenEidtView"
        visible: window.isOpera
        x: window.selectionX
        y: window.selectionY
        width: Math.max(1, window.selectionWidth)
        height: Math.max(1, window.selectionHeight)
        imgSource: imgBackgroupd
        currentColor: window.paintColor
        textFontSize: window.fontSize
        operaType: window.paintType
        onSigEsc: window.quit()
        onSigSaveImage: console.log("ScreenshotWindow: the edited region is stored in", imgUrl)
        onSigLocationChange: {
            window.startX = x; window.startY = y
            window.endX = x + w; window.endY = y + h
            maskPicture.requestPaint()
        }
    }

    Image {
        id: cursorShapeArrowCursor
        source: "qrc:/images/cursorShapeArrowCursor.svg"
        visible: !window.isOpera
        width: 24
        height: 24
    }

    Rectangle {
        id: imgPaintTool
        objectName: "imgPaintTool"
        visible: window.isOpera
        height: 36
        width: toolRow.width + 12
        x: Math.max(0, Math.min(window.selectionX + window.selectionWidth - width, window.width - width))
        y: window.selectionY + window.selectionHeight + height + 4 < window.height
           ? window.selectionY + window.selectionHeight + 4 : Math.max(0, window.selectionY - height - 4)
        radius: 3
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#FFFFFF" }
            GradientStop { position: 1.0; color: "lightsteelblue" }
        }

        Row {
            id: toolRow
            anchors.centerIn: parent
            spacing: 4
            Repeater {
                model: [
                    { "name": "toolShapes", "icon": "qrc:/images/ico_screenshot_arrow.svg" },
                    { "name": "toolPen", "icon": "qrc:/images/ico_screenshot_pencil.svg" },
                    { "name": "toolText", "icon": "qrc:/images/ico_screenshot_text.svg" },
                    { "name": "toolUndo", "icon": "qrc:/images/ico_screenshot_undo.svg" },
                    { "name": "toolSave", "icon": "qrc:/images/ico_screenshot_save.svg" },
                    { "name": "toolExit", "icon": "qrc:/images/ico_screenshot_exit.svg" },
                    { "name": "toolFinish", "icon": "qrc:/images/ico_screenshot_over.svg" }
                ]
                delegate: Rectangle {
                    objectName: modelData.name
                    width: 30
                    height: 30
                    radius: 3
                    color: toolMouse.containsMouse ? "#dddedf" : "transparent"
                    Image {
                        anchors.centerIn: parent
                        source: modelData.icon
                        sourceSize: Qt.size(24, 24)
                    }
                    MouseArea {
                        id: toolMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: {
                            switch (modelData.name) {
                            case "toolShapes":
                                window.paintType = window.paintType === "rect" ? "ellipse" : "rect"
                                break
                            case "toolPen":
                                window.paintType = "pencil"
                                break
                            case "toolText":
                                window.paintType = "text"
                                break
                            case "toolUndo":
                                screenEidtView.undoBrush()
                                break
                            case "toolSave":
                                window.saveImage()
                                break
                            case "toolExit":
                                window.quit()
                                break
                            case "toolFinish":
                                window.clipScreenImage()
                                break
                            }
                        }
                    }
                }
            }
        }
    }

    Rectangle {
        id: subPaintTool
        visible: window.isOpera && window.paintType !== "text"
        x: imgPaintTool.x
        y: imgPaintTool.y + imgPaintTool.height + 2
        width: subPaintRow.width + 12
        height: 30
        color: "#F5F5F5"
        radius: 3
        Row {
            id: subPaintRow
            anchors.centerIn: parent
            spacing: 6
            Repeater {
                model: [
                    { "name": "rectPaintLineWidth_1", "width": 2 },
                    { "name": "rectPaintLineWidth_2", "width": 4 },
                    { "name": "rectPaintLineWidth_3", "width": 6 }
                ]
                delegate: Rectangle {
                    objectName: modelData.name
                    width: 20
                    height: 20
                    color: window.paintLineWidth === modelData.width ? "#dddedf" : "transparent"
                    Rectangle {
                        anchors.centerIn: parent
                        width: modelData.width + 2
                        height: width
                        radius: width / 2
                        color: "#333333"
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: {
                            window.paintLineWidth = modelData.width
                            screenEidtView.setBrushSize(modelData.width / 1000)
                        }
                    }
                }
            }
            Loader {
                id: subArrowColorTool
                sourceComponent: colorSelector
            }
        }
    }

    Rectangle {
        id: subTextFontTool
        visible: window.isOpera && window.paintType === "text"
        x: imgPaintTool.x
        y: imgPaintTool.y + imgPaintTool.height + 2
        width: 90
        height: 30
        color: "#F5F5F5"
        ComboBox {
            id: cboxFontSize
            anchors.fill: parent
            textRole: "size"
            model: ListModel {
                id: cboxFontSizeElement
                ListElement { size: "8" }
                ListElement { size: "9" }
                ListElement { size: "10" }
                ListElement { size: "11" }
                ListElement { size: "12" }
                ListElement { size: "14" }
                ListElement { size: "16" }
                ListElement { size: "18" }
            }
            currentIndex: 4
            onActivated: window.fontSize = parseInt(cboxFontSizeElement.get(index).size)
            delegate: ItemDelegate {
                width: cboxFontSize.width
                highlighted: cboxFontSize.highlightedIndex === index
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: size
                    color: "#070707"
                    elide: Text.ElideRight
                }
                background: Rectangle {
                    color: highlighted ? "#dddedf" : (hovered ? "#eeeeee" : "#F5F5F5")
                }
            }
        }
    }

    Rectangle {
        id: subZoomTool
        visible: !window.isOpera && mouseArea.containsMouse
        color: "#000000"
        width: 150
        height: 148
        x: Math.min(cursorShapeArrowCursor.x + 28, window.width - width)
        y: Math.min(cursorShapeArrowCursor.y + 28, window.height - height)
        // The screen under the pointer, magnified four times, with the pointer's pixel marked.
        Rectangle {
            id: subZoomFoucRect
            x: 4
            y: 4
            width: parent.width - 8
            height: 88
            color: "transparent"
            border.color: window.screenshotBorderColor
            ShaderEffectSource {
                id: zoomView
                objectName: "zoomView"
                readonly property real factor: 4
                readonly property real pointerX: cursorShapeArrowCursor.x + cursorShapeArrowCursor.width / 2
                readonly property real pointerY: cursorShapeArrowCursor.y + cursorShapeArrowCursor.height / 2
                anchors.fill: parent
                anchors.margins: 1
                visible: subZoomTool.visible
                live: visible
                smooth: false
                sourceItem: imgBackgroupd
                sourceRect: Qt.rect(pointerX - width / factor / 2, pointerY - height / factor / 2, width / factor,
                                    height / factor)
            }
            Rectangle {
                anchors.centerIn: parent
                width: parent.width - 2
                height: 1
                color: window.screenshotBorderColor
                opacity: 0.6
            }
            Rectangle {
                anchors.centerIn: parent
                width: 1
                height: parent.height - 2
                color: window.screenshotBorderColor
                opacity: 0.6
            }
        }
        Column {
            x: 6
            y: 96
            Text {
                objectName: "zoomColorText"
                color: "white"
                font.pixelSize: 11
                textFormat: Text.PlainText
                text: "当前RGB：" + (subZoomTool.visible
                                    ? screenshotSaveImage.screenColorText(cursorShapeArrowCursor.x + cursorShapeArrowCursor.width / 2,
                                                                         cursorShapeArrowCursor.y + cursorShapeArrowCursor.height / 2,
                                                                         window.width, window.height)
                                    : "")
            }
            Text {
                color: "white"
                font.pixelSize: 11
                textFormat: Text.PlainText
                text: "区域大小：" + window.selectionWidth + " x " + window.selectionHeight
            }
            Text { color: "white"; font.pixelSize: 11; text: "双击可以快速完成截图" }
        }
    }

    Component {
        id: colorSelector
        Row {
            spacing: 4
            Rectangle {
                objectName: "rectColor0_0"
                width: 24
                height: 24
                color: window.paintColor
                border.color: "#999999"
            }
            Grid {
                columns: 8
                spacing: 1
                Repeater {
                    model: [
                        { "name": "rectColor1_1", "color": "black" }, { "name": "rectColor1_2", "color": "gray" },
                        { "name": "rectColor1_3", "color": "red" }, { "name": "rectColor1_4", "color": "yellow" },
                        { "name": "rectColor1_5", "color": "green" }, { "name": "rectColor1_6", "color": "blue" },
                        { "name": "rectColor1_7", "color": "purple" }, { "name": "rectColor1_8", "color": "cyan" },
                        { "name": "rectColor2_1", "color": "white" }, { "name": "rectColor2_2", "color": "darkgray" },
                        { "name": "rectColor2_3", "color": "darkred" },
                        { "name": "rectColor2_4", "color": "darkgoldenrod" },
                        { "name": "rectColor2_5", "color": "darkgreen" }, { "name": "rectColor2_6", "color": "darkblue" },
                        { "name": "rectColor2_7", "color": "mediumpurple" }, { "name": "rectColor2_8", "color": "darkcyan" }
                    ]
                    delegate: Rectangle {
                        objectName: modelData.name
                        width: 11
                        height: 11
                        color: modelData.color
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: {
                                window.paintColor = parent.color
                                screenEidtView.setBrushColor(parent.color)
                            }
                        }
                    }
                }
            }
        }
    }

    FileDialog {
        id: dialog_save
        title: "保存"
        fileMode: FileDialog.SaveFile
        nameFilters: ["图片 (*.jpg)"]
        onAccepted: {
            window.isSave = true
            screenEidtView.reSetStatus()
            screenshotSaveImage.savePicture(file)
            screenshotSaveImage.grabImage(screenEidtView, 0, 0, screenEidtView.width, screenEidtView.height)
        }
    }
}
