import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraService 1.0
import TivoraUIEvents 1.0

// One sticker of the user's collection: its local thumbnail (or the default picture while there is none), the
// local full image playing while hovered (when within the bound, no frames kept), and a menu to delete it or move
// it to the front.
Rectangle {
    id: customerButton

    property int faceId: 0
    property string faceName: ""
    property string originalUrl: ""
    property string originalMD5: ""
    property int originalWidth: 0
    property int originalHeight: 0
    property string localThumbUrl: ""
    property string localOriginalUrl: ""
    property string emojiSource: localThumbUrl !== "" ? "image://syncMessageImage/" + localThumbUrl
                                                      : "qrc:/images/gif/gif_default.png"

    signal hovered()
    signal clicked()
    signal deleteExpress()
    signal moveToForward()

    // Asks for the full image when it is not on this computer yet; the download sets the row's local path.
    // Returns whether a download was asked for.
    function fetchOriginalIfMissing() {
        if (originalUrl === "" || ConversationService.existLocalFace(originalUrl))
            return false
        var json = JSON.stringify({"originalMD5": originalMD5, "originalUrl": originalUrl})
        console.log("downloadFace,need json: " + json)
        ConversationService.downloadFace(originalUrl, json)
        return true
    }

    color: mouseArea.containsMouse ? "#D2DBE7" : "transparent"
    radius: 4 * Theme.dp

    Image {
        anchors.fill: parent
        anchors.margins: 4 * Theme.dp
        visible: !animation.visible
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        source: customerButton.emojiSource
        onStatusChanged: {
            if (status === Image.Error)
                source = "qrc:/images/gif/gif_default.png"
        }
    }

    AnimatedImage {
        id: animation
        anchors.fill: parent
        anchors.margins: 4 * Theme.dp
        fillMode: Image.PreserveAspectFit
        visible: mouseArea.containsMouse && bound.playable && status === AnimatedImage.Ready
        cache: false
        source: mouseArea.containsMouse && bound.playable ? FileUrls.toUrl(customerButton.localOriginalUrl) : ""
        playing: visible
        // Checked while hovered: a sticker too large to play keeps its thumbnail.
        AnimationBound {
            id: bound
            path: mouseArea.containsMouse ? customerButton.localOriginalUrl : ""
        }
    }

    MouseArea {
        id: mouseArea
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: Qt.PointingHandCursor
        onEntered: {
            customerButton.hovered()
            customerButton.fetchOriginalIfMissing()
        }
        onClicked: {
            if (mouse.button === Qt.RightButton)
                stickerMenu.popup()
            else
                customerButton.clicked()
        }
    }

    Menu {
        id: stickerMenu
        objectName: "stickerMenu"
        MenuItem {
            text: "删除"
            onTriggered: customerButton.deleteExpress()
        }
        MenuSeparator {}
        MenuItem {
            text: "移到最前"
            onTriggered: customerButton.moveToForward()
        }
    }
}
