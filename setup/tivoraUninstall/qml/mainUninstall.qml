import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15
import QtGraphicalEffects 1.0
import TivoraService 1.0

// The uninstaller's one window: a button that removes the client's registration, then its progress or
// why it failed.
Window {
    id: root
    objectName: "uninstallWindow"
    width: 544
    height: 424
    visible: true
    color: "transparent"
    title: qsTr("Tivora卸载程序")
    flags: Qt.Window | Qt.FramelessWindowHint | Qt.WindowMinimizeButtonHint | Qt.WindowMaximizeButtonHint

    UninstallService {
        id: uninstallService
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
        width: 520
        height: 400
        color: "#FFFFFF"

        Image {
            id: imgBg
            width: parent.width
            height: 259
            anchors.top: parent.top
            source: "qrc:/images/ico_setup_bg.png"
        }

        Text {
            x: 5
            y: 3
            color: "white"
            font.pixelSize: 15
            text: qsTr("卸载Tivora")
        }

        Row {
            id: winWindowMenu
            width: 35
            height: 10
            spacing: 15
            anchors.top: parent.top
            anchors.topMargin: 12
            anchors.right: parent.right
            anchors.rightMargin: 20

            Item {
                width: 10
                height: 10

                Image {
                    id: imgMin
                    anchors.fill: parent
                    source: "qrc:/images/ico_win_min.svg"
                    sourceSize: Qt.size(10, 10)
                    visible: false
                }
                ColorOverlay {
                    anchors.fill: imgMin
                    source: imgMin
                    color: "#FFFFFF"
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: root.showMinimized()
                }
            }

            Item {
                width: 10
                height: 10

                Image {
                    id: imgClose
                    anchors.fill: parent
                    source: "qrc:/images/ico_win_close.svg"
                    sourceSize: Qt.size(10, 10)
                    visible: false
                }
                ColorOverlay {
                    anchors.fill: imgClose
                    source: imgClose
                    color: "#FFFFFF"
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: Qt.quit()
                }
            }
        }

        Image {
            width: 70
            height: 17
            anchors.top: parent.top
            anchors.topMargin: 45
            anchors.horizontalCenter: parent.horizontalCenter
            source: "qrc:/images/ico_setup_logo.png"
        }

        Rectangle {
            id: btnOK
            objectName: "btnOK"
            visible: uninstallService.uninstallState === UninstallStateClass.NoState
            width: 160
            height: 40
            radius: 5
            color: "#3D7EFF"
            opacity: btnArea.containsMouse ? 0.8 : 1
            anchors.top: imgBg.bottom
            anchors.topMargin: 40
            anchors.horizontalCenter: parent.horizontalCenter

            Text {
                anchors.centerIn: parent
                color: "white"
                font.pixelSize: 17
                text: qsTr("卸载Tivora")
            }

            MouseArea {
                id: btnArea
                objectName: "btnArea"
                anchors.fill: parent
                hoverEnabled: true
                onClicked: uninstallService.uninstall()
            }
        }

        ProgressBar {
            id: progressBar
            objectName: "progressBar"
            visible: uninstallService.uninstallState === UninstallStateClass.Uninstalling
            from: 0
            to: uninstallService.progressBarMaxValue
            value: uninstallService.progressBarValue
            width: mainWindowContainer.width - 80
            height: 4
            anchors.top: imgBg.bottom
            anchors.topMargin: 40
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

        Row {
            visible: progressBar.visible
            width: 100
            height: 12
            spacing: 3
            anchors.top: progressBar.bottom
            anchors.topMargin: 20
            anchors.horizontalCenter: parent.horizontalCenter

            Text {
                id: lblInstallingTxt
                font.pixelSize: 12
                color: "#070707"
                text: qsTr("卸载中…")
            }

            Text {
                id: lblInstallingPercent
                font.pixelSize: 12
                color: "#070707"
                text: {
                    var max = uninstallService.progressBarMaxValue;
                    var percent = max > 0 ? parseInt(uninstallService.progressBarValue * 100 / max) : 0;
                    return qsTr("(") + percent + qsTr("%)");
                }
            }
        }

        Text {
            id: lblError
            objectName: "lblError"
            visible: uninstallService.uninstallState === UninstallStateClass.UninstallFail
            anchors.top: imgBg.bottom
            anchors.topMargin: 40
            anchors.horizontalCenter: parent.horizontalCenter
            font.pixelSize: 12
            color: "#070707"
            text: uninstallService.uninstallError
        }
    }
}
