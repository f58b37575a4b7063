import QtQuick 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "../../controls"

// The download of the chosen version until the updater takes over; a failed download, check or unpacking is
// shown here with a way on (goOn).
CustomStackViewItem {
    id: downloadPanel
    objectName: "downloadUpgradePackagePanel"

    property int versionCode: 0
    property string versionName: ""
    property int progressValue: 0
    property string failure: ""

    // The user read the failure and goes on.
    signal goOn()

    // What the user reads of a failure: a reason written for the user (in Chinese) as it stands; a developer's
    // text (a path, a code, a digest) only in the log, the user reads a general sentence instead.
    function failureText(error) {
        return /[\u4e00-\u9fff]/.test(error) ? error : "更新包没能下载或安装，请稍后再试"
    }

    Rectangle {
        anchors.fill: parent
        color: "#FFFFFF"
    }

    Column {
        anchors.centerIn: parent
        width: parent.width - 60 * Theme.dp
        spacing: 14 * Theme.dp

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 64 * Theme.dp
            height: 64 * Theme.dp
            source: "qrc:/images/ico_upgrade.png"
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            textFormat: Text.PlainText
            text: "V" + downloadPanel.versionName
            color: "#999999"
            font.pixelSize: 13 * Theme.dp
        }

        Rectangle {
            id: rectTrack
            objectName: "downloadProgressBar"
            width: parent.width
            height: 6 * Theme.dp
            radius: height / 2
            color: "#e6e6e6"
            visible: downloadPanel.failure === ""

            Rectangle {
                width: parent.width * Math.min(100, Math.max(0, downloadPanel.progressValue)) / 100
                height: parent.height
                radius: parent.radius
                color: "#3D7EFF"
            }
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: downloadPanel.failure === ""

            Text {
                id: txtState
                objectName: "downloadState"
                textFormat: Text.PlainText
                text: downloadPanel.progressValue >= 100 ? "下载完成" : "正在下载"
                color: "#333333"
                font.pixelSize: 13 * Theme.dp
            }

            Text {
                id: txtDots
                textFormat: Text.PlainText
                width: 20 * Theme.dp
                visible: downloadPanel.progressValue < 100
                text: "."
                color: "#333333"
                font.pixelSize: 13 * Theme.dp
            }
        }

        Text {
            objectName: "downloadFailure"
            width: parent.width
            visible: downloadPanel.failure !== ""
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WrapAnywhere
            textFormat: Text.PlainText
            text: "更新失败：" + downloadPanel.failureText(downloadPanel.failure)
            color: "#FF3E3D"
            font.pixelSize: 13 * Theme.dp
        }

        FormButton {
            objectName: "btnDownloadGoOn"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: downloadPanel.failure !== ""
            text: "确定"
            onClicked: downloadPanel.goOn()
        }
    }

    Timer {
        interval: 500
        repeat: true
        running: downloadPanel.progressValue < 100 && downloadPanel.failure === ""
        onTriggered: txtDots.text = txtDots.text.length >= 3 ? "." : txtDots.text + "."
    }

    Connections {
        target: ClientUpgrade
        function onDownloadProgressBarValue(value, text) {
            downloadPanel.progressValue = value
        }
        function onUpgradeFailed(error) {
            console.warn("DownloadUpgradePackagePanel upgrade failed:", error)
            downloadPanel.failure = error
        }
    }
}
