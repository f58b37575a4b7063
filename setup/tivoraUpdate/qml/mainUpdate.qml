import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15
import TivoraService 1.0

// The updater's one window: the update's version, progress and text, and at the end the button that
// starts the new client.
Window {
    id: root
    objectName: "updateWindow"
    width: 424
    height: 324
    visible: true
    color: "transparent"
    title: qsTr("Tivora升级程序")
    flags: Qt.Window | Qt.FramelessWindowHint | Qt.WindowMinimizeButtonHint | Qt.WindowMaximizeButtonHint

    readonly property bool finished: updateAppModel.progressBarValue === 100

    Component.onCompleted: updateAppModel.startUpdate()

    UpdateAppModel {
        id: updateAppModel
    }

    BorderImage {
        anchors.fill: parent
        source: "qrc:/images/splash/bg_main_border.png"
        border.left: 12
        border.top: 12
        border.right: 12
        border.bottom: 12
    }

    MouseArea {
        property point pressPosition

        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        onPressed: function (mouse) {
            pressPosition = Qt.point(mouse.x, mouse.y);
        }
        onPositionChanged: function (mouse) {
            root.x += mouse.x - pressPosition.x;
            root.y += mouse.y - pressPosition.y;
        }
    }

    Rectangle {
        id: mainWindowContainer
        x: 12
        y: 12
        width: 400
        height: 300
        color: "#FFFFFF"

        Row {
            id: winWindowMenu
            objectName: "winWindowMenu"
            width: 35
            height: 10
            spacing: 15
            anchors.top: parent.top
            anchors.topMargin: 12
            anchors.right: parent.right
            anchors.rightMargin: 20

            Image {
                width: 10
                height: 10
                source: "qrc:/images/ico_win_min.svg"
                sourceSize: Qt.size(10, 10)

                MouseArea {
                    anchors.fill: parent
                    onClicked: root.showMinimized()
                }
            }

            Image {
                width: 10
                height: 10
                source: "qrc:/images/ico_win_close.svg"
                sourceSize: Qt.size(10, 10)

                MouseArea {
                    objectName: "closeButton"
                    anchors.fill: parent
                    onClicked: root.askToClose()
                }
            }
        }

        Image {
            id: imgDownloadIco
            objectName: "imgDownloadIco"
            width: 200
            fillMode: Image.PreserveAspectFit
            anchors.top: parent.top
            anchors.topMargin: 40
            anchors.horizontalCenter: parent.horizontalCenter
            source: root.finished ? "qrc:/images/ico_upgrade_over.png" : "qrc:/images/ico_upgrade.png"
        }

        Text {
            id: lblVersionName
            objectName: "lblVersionName"
            anchors.top: imgDownloadIco.bottom
            anchors.topMargin: 10
            anchors.horizontalCenter: parent.horizontalCenter
            color: "#999999"
            font.pixelSize: 12
            text: qsTr("V") + updateAppModel.version
        }

        ProgressBar {
            id: progressBar
            objectName: "progressBar"
            from: 0
            to: 100
            value: updateAppModel.progressBarValue
            visible: !root.finished
            width: mainWindowContainer.width - 80
            height: 4
            anchors.top: lblVersionName.bottom
            anchors.topMargin: 10
            anchors.horizontalCenter: parent.horizontalCenter

            background: Rectangle {
                implicitWidth: progressBar.width
                implicitHeight: 4
                color: "#e6e6e6"
                radius: 4
            }
            contentItem: Item {
                implicitWidth: progressBar.width
                implicitHeight: 4

                Rectangle {
                    width: progressBar.visualPosition * parent.width
                    height: parent.height
                    radius: 2
                    color: "#3D7EFF"
                }
            }
        }

        Text {
            id: lblText
            objectName: "lblText"
            visible: !root.finished
            anchors.top: progressBar.bottom
            anchors.topMargin: 10
            anchors.horizontalCenter: parent.horizontalCenter
            color: "#070707"
            font.pixelSize: 12
            text: updateAppModel.progressBarText
        }

        Text {
            id: lblTip
            property var steps: ["...", "", ".", ".."]
            property int step: 0

            visible: !root.finished
            anchors.left: lblText.right
            anchors.leftMargin: 5
            anchors.verticalCenter: lblText.verticalCenter
            color: "#070707"
            font.pixelSize: 12
            text: steps[step]

            Timer {
                interval: 500
                repeat: true
                running: !root.finished
                onTriggered: lblTip.step = (lblTip.step + 1) % lblTip.steps.length
            }
        }

        Rectangle {
            id: btnOK
            objectName: "btnOK"
            visible: root.finished
            width: 230
            height: 40
            radius: 5
            color: "#3D7EFF"
            opacity: btnArea.containsMouse ? 0.8 : 1
            anchors.top: progressBar.bottom
            anchors.topMargin: 25
            anchors.horizontalCenter: parent.horizontalCenter

            Text {
                anchors.centerIn: parent
                color: "white"
                font.pixelSize: 17
                text: qsTr("体验新版本")
            }

            MouseArea {
                id: btnArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: updateAppModel.startApp()
            }
        }
    }

    MessageDialog {
        id: messageDialog
        objectName: "messageDialog"
        titleText: qsTr("确定放弃更新?")
        contentText: qsTr("您的版本过低，影响正常使用，请更新最新版本")
        buttonOkText: qsTr("继续")
        buttonCancelText: qsTr("关闭程序")
        onCancel: Qt.quit()
    }

    // Before the end: give up the update? After it: close the updater?
    function askToClose() {
        if (root.finished) {
            messageDialog.buttonOkText = qsTr("取消");
            messageDialog.titleText = qsTr("升级完成!");
            messageDialog.contentText = qsTr("您的版本已经升级成功，是否关闭升级程序？");
        }
        messageDialog.show();
    }
}
