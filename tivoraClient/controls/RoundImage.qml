import QtQuick 2.12
import QtGraphicalEffects 1.12

// A picture cut to a circle. A picture that is not given or cannot be loaded shows the default head.
Item {
    id: root

    property string source: ""
    property bool failed: false
    // Shown when no picture is given or it cannot be loaded.
    property string defaultSource: "qrc:/images/ico_default_head.svg"
    readonly property url shownSource: photo.source

    signal loadFailed()

    onSourceChanged: failed = false

    Image {
        id: photo
        anchors.fill: parent
        visible: false
        asynchronous: true
        sourceSize: Qt.size(width, height)
        source: root.failed || root.source.length === 0 ? root.defaultSource : root.source
        onStatusChanged: {
            if (status === Image.Error && !root.failed) {
                root.failed = true
                root.loadFailed()
            }
        }
    }
    Rectangle {
        id: mask
        anchors.fill: parent
        radius: width / 2
        visible: false
    }
    OpacityMask {
        anchors.fill: parent
        source: photo
        maskSource: mask
    }
}
