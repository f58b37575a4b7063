import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Window 2.12
import TivoraService 1.0
import TivoraUIEvents 1.0
import "qrc:/controls"

// The picture viewer: one picture fitted into a frameless, resizable window, zoomed, rotated and dragged,
// with the previous and next pictures of `imgBufferArray`.
Window {
    id: browseView
    objectName: "pictureBrowseView"

    property int browseMode: 0
    property string imageSource: ""
    property string filePath: ""
    property string imageName: ""
    property string itemKey: ""
    property string localId: ""
    property bool lodingTips: false
    property string pageTips: ""
    property bool isScale: false
    property var imgBufferArray: []
    property int currentIndex: -1

    // Opened by the cards with the photo to show: a web address, the source a card shows, or a local file.
    property string imagePath: ""

    // A web address (by its beginning) is shown through the network picture provider, which fetches it within a
    // bound and decodes it within the picture bound at the viewer's size; a provider's or resource address as it
    // is; anything else as a local file through the viewer's image provider.
    function sourceOf(path) {
        var text = String(path)
        var lower = text.toLowerCase()
        if (lower.indexOf("http://") === 0 || lower.indexOf("https://") === 0)
            return "image://networkPicture/" + text
        if (lower.indexOf("qrc:") === 0 || lower.indexOf("image://") === 0)
            return text
        return "image://pictureBowse/" + FileUrls.toPath(text)
    }

    function openImagePath(imgPaths) {
        filePath = FileUrls.toPath(String(imgPaths))
        imageName = filePath.substring(filePath.lastIndexOf("/") + 1)
        currentIndex = -1
        for (var i = 0; i < imgBufferArray.length; ++i) {
            if (FileUrls.toPath(String(imgBufferArray[i]["imgUrl"])) === filePath) {
                currentIndex = i
                localId = String(imgBufferArray[i]["localMsgId"] || "")
                break
            }
        }
        lodingTips = true
        imageSource = sourceOf(imgPaths)
        fit()
    }

    function updateZ() {
        browseView.raise()
        browseView.requestActivate()
    }

    // Whether the viewer can walk step (-1 or 1) from the current picture; at an end the tip says so.
    function check(step) {
        var next = currentIndex + step
        if (step < 0 && next < 0) {
            showTips("已经是第一张了")
            return false
        }
        if (step > 0 && next >= imgBufferArray.length) {
            showTips("已经是最后一张了")
            return false
        }
        return true
    }

    function walk(step) {
        if (!check(step))
            return
        var next = currentIndex + step
        var entry = imgBufferArray[next]
        openImagePath(String(entry["imgUrl"]))
        currentIndex = next
    }

    function showTips(strTips) {
        pageTips = strTips
        tips.display(strTips)
    }

    function fit() {
        picture.scale = 1
        picture.rotation = 0
        picture.x = (stage.width - picture.width) / 2
        picture.y = (stage.height - picture.height) / 2
        isScale = false
    }

    function zoom(factor) {
        picture.scale = Math.max(0.1, Math.min(10, picture.scale * factor))
        isScale = true
    }

    onImagePathChanged: {
        if (imagePath !== "")
            openImagePath(imagePath)
    }

    flags: Qt.FramelessWindowHint | Qt.Window
    color: "#FFFFFF"
    title: "图片预览"
    width: 900 * Theme.dp
    height: 640 * Theme.dp
    minimumWidth: 420 * Theme.dp
    minimumHeight: 320 * Theme.dp

    Shortcut {
        sequence: "Esc"
        onActivated: browseView.close()
    }

    Rectangle {
        id: header
        width: parent.width
        height: 40 * Theme.dp
        color: "#F5F7FA"

        MouseArea {
            anchors.fill: parent
            onPressed: browseView.startSystemMove()
            onDoubleClicked: browseView.visibility === Window.Maximized ? browseView.showNormal()
                                                                         : browseView.showMaximized()
        }

        Text {
            x: 16 * Theme.dp
            anchors.verticalCenter: parent.verticalCenter
            text: "图片预览"
            font.pixelSize: 14 * Theme.dp
            color: "#333333"
        }

        Row {
            anchors.right: parent.right
            anchors.rightMargin: 8 * Theme.dp
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4 * Theme.dp

            Button {
                flat: true
                text: "口"
                width: 32 * Theme.dp
                onClicked: browseView.visibility === Window.Maximized ? browseView.showNormal()
                                                                       : browseView.showMaximized()
            }
            Button {
                flat: true
                text: "×"
                width: 32 * Theme.dp
                onClicked: browseView.close()
            }
        }
    }

    Item {
        id: stage
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: toolRow.top
        clip: true

        Image {
            id: picture
            objectName: "browsePicture"
            width: stage.width
            height: stage.height
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            sourceSize: Qt.size(4096, 4096)
            source: browseView.imageSource
            onStatusChanged: {
                if (status === Image.Ready || status === Image.Error)
                    browseView.lodingTips = false
                if (status === Image.Error)
                    browseView.showTips("图片打开失败!")
            }

            MouseArea {
                anchors.fill: parent
                drag.target: picture
                onWheel: browseView.zoom(wheel.angleDelta.y > 0 ? 1.1 : 1 / 1.1)
            }
        }

        BusyIndicator {
            anchors.centerIn: parent
            running: browseView.lodingTips
            visible: running
        }

        ChatViewerButton {
            objectName: "browsePrevious"
            anchors.left: parent.left
            anchors.leftMargin: 16 * Theme.dp
            anchors.verticalCenter: parent.verticalCenter
            normal: "qrc:/images/browse/pre.svg"
            hovered: "qrc:/images/browse/pre_sed.svg"
            onClicked: browseView.walk(-1)
        }

        ChatViewerButton {
            objectName: "browseNext"
            anchors.right: parent.right
            anchors.rightMargin: 16 * Theme.dp
            anchors.verticalCenter: parent.verticalCenter
            normal: "qrc:/images/browse/next.svg"
            hovered: "qrc:/images/browse/next_sed.svg"
            onClicked: browseView.walk(1)
        }

        PopupDialog {
            id: tips
            objectName: "browseTips"
            anchors.centerIn: parent
        }
    }

    Row {
        id: toolRow
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        height: 48 * Theme.dp
        spacing: 18 * Theme.dp

        ChatViewerButton {
            tip: "放大"
            normal: "qrc:/images/browse/add.svg"
            hovered: "qrc:/images/browse/add_sed.svg"
            onClicked: browseView.zoom(1.25)
        }
        ChatViewerButton {
            tip: "缩小"
            normal: "qrc:/images/browse/less.svg"
            hovered: "qrc:/images/browse/less_sed.svg"
            onClicked: browseView.zoom(0.8)
        }
        ChatViewerButton {
            tip: "旋转"
            normal: "qrc:/images/browse/rotate.svg"
            hovered: "qrc:/images/browse/rotate_sed.svg"
            onClicked: picture.rotation = (picture.rotation + 90) % 360
        }
        ChatViewerButton {
            tip: "适屏"
            normal: "qrc:/images/browse/max.svg"
            hovered: "qrc:/images/browse/max_sed.svg"
            onClicked: browseView.fit()
        }
        ChatViewerButton {
            tip: "另存为"
            normal: "qrc:/images/browse/down.svg"
            hovered: "qrc:/images/browse/down_sed.svg"
            onClicked: {
                if (ConversationService.saveHistoryAsFile(browseView.filePath))
                    browseView.showTips("保存成功!")
            }
        }
    }

    // The edges and corners resize the window.
    Repeater {
        model: [
            {"edges": Qt.LeftEdge, "cursor": Qt.SizeHorCursor},
            {"edges": Qt.RightEdge, "cursor": Qt.SizeHorCursor},
            {"edges": Qt.TopEdge, "cursor": Qt.SizeVerCursor},
            {"edges": Qt.BottomEdge, "cursor": Qt.SizeVerCursor},
            {"edges": Qt.LeftEdge | Qt.TopEdge, "cursor": Qt.SizeFDiagCursor},
            {"edges": Qt.RightEdge | Qt.BottomEdge, "cursor": Qt.SizeFDiagCursor},
            {"edges": Qt.RightEdge | Qt.TopEdge, "cursor": Qt.SizeBDiagCursor},
            {"edges": Qt.LeftEdge | Qt.BottomEdge, "cursor": Qt.SizeBDiagCursor}
        ]
        delegate: MouseArea {
            readonly property int edges: modelData.edges
            readonly property int border: 4
            x: (edges & Qt.RightEdge) ? browseView.width - border : 0
            y: (edges & Qt.BottomEdge) ? browseView.height - border : 0
            width: (edges & (Qt.LeftEdge | Qt.RightEdge)) ? border : browseView.width
            height: (edges & (Qt.TopEdge | Qt.BottomEdge)) ? border : browseView.height
            cursorShape: modelData.cursor
            onPressed: browseView.startSystemResize(edges)
        }
    }
}
