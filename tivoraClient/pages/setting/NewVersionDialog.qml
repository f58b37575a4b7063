import QtQuick 2.12
import QtQuick.Window 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "../../controls"
import "../../panels/upgrade"

// The window that offers a new version in the main window and shows its download. Closing it leaves an optional
// version for another time; a forced update cannot wait, so closing its dialog ends the client.
Window {
    id: newVersionDialog
    objectName: "newVersionDialog"
    title: forcedUpdate ? "重要版本更新" : "发现新版本"

    property int versionCode: 0
    property string versionName: ""
    property string versionInfo: ""
    property bool forcedUpdate: false

    function closeDialog() {
        if (newVersionDialog.forcedUpdate) {
            console.log("NewVersionDialog: a forced update was refused; the client ends")
            AccountSerivce.exitProcess()
            return
        }
        newVersionDialog.close()
    }

    modality: Qt.WindowModal
    flags: Qt.FramelessWindowHint | Qt.Dialog
    color: "transparent"
    width: 420 * Theme.dp
    height: 460 * Theme.dp

    BorderImage {
        anchors.fill: parent
        source: "qrc:/images/splash/bg_shadow.png"
        border.left: 12
        border.right: 12
        border.top: 12
        border.bottom: 12
    }

    Item {
        anchors.fill: parent
        anchors.margins: 10

        ShowNewVersionPanel {
            id: showPanel
            anchors.fill: parent
            visible: !downloadPanel.visible
            versionCode: newVersionDialog.versionCode
            versionName: newVersionDialog.versionName
            versionInfo: newVersionDialog.versionInfo
            forcedUpdate: newVersionDialog.forcedUpdate
        }

        DownloadUpgradePackagePanel {
            id: downloadPanel
            anchors.fill: parent
            visible: false
            versionCode: newVersionDialog.versionCode
            versionName: newVersionDialog.versionName
            onGoOn: newVersionDialog.close()
        }

        Image {
            id: imgClose
            objectName: "newVersionClose"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 10 * Theme.dp
            width: 14 * Theme.dp
            height: 14 * Theme.dp
            source: "qrc:/images/ico_close.svg"

            MouseArea {
                anchors.fill: parent
                anchors.margins: -6 * Theme.dp
                cursorShape: Qt.PointingHandCursor
                onClicked: newVersionDialog.closeDialog()
            }
        }
    }

    Connections {
        target: ClientUpgrade
        function onToDownloadUpgradePackage(jsonObject) {
            console.log("setting NewVersionDialog onToDownloadUpgradePackage")
            downloadPanel.visible = true
        }
        function onSkipAppVersionResult() {
            newVersionDialog.close()
        }
    }
}
