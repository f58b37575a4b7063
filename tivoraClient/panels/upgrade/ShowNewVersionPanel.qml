import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "../../controls"

// The offered version with its release notes: update now, or later (a forced update offers no later).
CustomStackViewItem {
    id: showNewVersionPanel
    objectName: "showNewVersionPanel"

    property int versionCode: 0
    property string versionName: ""
    property string versionInfo: ""
    property bool forcedUpdate: false

    Component.onCompleted: console.log("Component.onCompleted ShowNewVersionPanel")

    Rectangle {
        anchors.fill: parent
        color: "#FFFFFF"
    }

    Text {
        id: txtTitle
        objectName: "newVersionTitle"
        anchors.top: parent.top
        anchors.topMargin: 30 * Theme.dp
        anchors.horizontalCenter: parent.horizontalCenter
        textFormat: Text.PlainText
        text: showNewVersionPanel.forcedUpdate ? "重要版本更新" : "发现新版本"
        color: "#333333"
        font.pixelSize: 18 * Theme.dp
        font.bold: true
    }

    Text {
        id: txtVersionName
        objectName: "newVersionName"
        anchors.top: txtTitle.bottom
        anchors.topMargin: 8 * Theme.dp
        anchors.horizontalCenter: parent.horizontalCenter
        textFormat: Text.PlainText
        text: "V" + showNewVersionPanel.versionName
        color: "#999999"
        font.pixelSize: 13 * Theme.dp
    }

    Rectangle {
        id: rectInfo
        anchors.top: txtVersionName.bottom
        anchors.topMargin: 16 * Theme.dp
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: rowButtons.top
        anchors.margins: 24 * Theme.dp
        color: "#F4F6F9"
        radius: 4 * Theme.dp

        Text {
            id: txtInfoTitle
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.margins: 12 * Theme.dp
            text: "本次更新内容"
            color: "#333333"
            font.pixelSize: 13 * Theme.dp
        }

        Flickable {
            id: flickInfo
            anchors.top: txtInfoTitle.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 12 * Theme.dp
            clip: true
            contentHeight: txtInfo.height
            ScrollBar.vertical: ScrollBar {}

            Text {
                id: txtInfo
                objectName: "newVersionInfo"
                width: flickInfo.width
                textFormat: Text.PlainText
                text: showNewVersionPanel.versionInfo
                wrapMode: Text.WrapAnywhere
                color: "#666666"
                font.pixelSize: 12 * Theme.dp
            }
        }
    }

    Row {
        id: rowButtons
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24 * Theme.dp
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 20 * Theme.dp

        FormButton {
            id: btnUpdate
            objectName: "btnUpdateNow"
            width: 120 * Theme.dp
            height: 34 * Theme.dp
            text: "马上更新"
            color: "#3D7EFF"
            bgHoverColor: "#3D7EFF"
            boderColor: "#3D7EFF"
            hoverBoderColor: "#3D7EFF"
            fontColor: "#FFFFFF"
            fontHoverColor: "#FFFFFF"
            onClicked: {
                if (btnUpdate.text !== "马上更新")
                    return
                ClientUpgrade.downloadUpgradePackage(showNewVersionPanel.versionCode)
                btnUpdate.text = "准备更新..."
            }
        }

        FormButton {
            id: btnLater
            objectName: "btnUpdateLater"
            visible: !showNewVersionPanel.forcedUpdate
            width: 120 * Theme.dp
            height: 34 * Theme.dp
            text: "以后再说"
            onClicked: ClientUpgrade.skipAppVersion(showNewVersionPanel.versionCode)
        }
    }
}
