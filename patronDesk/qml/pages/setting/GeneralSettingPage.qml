import QtQuick 2.12
import QtQuick.Window 2.12
import QtQuick.Controls 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "qrc:/controls"
import "qrc:/panels"
import "qrc:/js/WindowPlace.js" as WindowPlace

// The desk's general settings: the data folder, the version and its update check, the size of the cached data
// with clearing it, and logging out of the customer-service desk.
Rectangle {
    id: rootRect
    objectName: "generalSettingPage"

    property string cacheSize: SettingService.getCacheSize()

    color: "#FFFFFF"

    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 30 * Theme.dp
        spacing: 24 * Theme.dp

        Row {
            spacing: 12 * Theme.dp

            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: 70 * Theme.dp
                text: "文件目录"
                color: "#333333"
                font.pixelSize: 14 * Theme.dp
            }
            TextField {
                objectName: "txtFileDir"
                width: 260 * Theme.dp
                height: 30 * Theme.dp
                readOnly: true
                selectByMouse: true
                text: SettingService.getAppCacheDir()
                font.pixelSize: 12 * Theme.dp
            }
            // The desk keeps its data in its own folder beside the client's: no other is offered.
            FormButton {
                objectName: "btnChangeFileDir"
                text: "修改默认"
                onClicked: generalNotice.show("客服工作台的文件目录固定为默认目录，不能修改", true)
            }
            FormButton {
                objectName: "btnOpenFileDir"
                text: "打开文件夹"
                onClicked: SettingService.openCacheDir()
            }
        }

        Row {
            spacing: 12 * Theme.dp

            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: 70 * Theme.dp
                text: "版本信息"
                color: "#333333"
                font.pixelSize: 14 * Theme.dp
            }
            Text {
                objectName: "txtVersion"
                anchors.verticalCenter: parent.verticalCenter
                width: 260 * Theme.dp
                textFormat: Text.PlainText
                text: SettingService.getAppVersion()
                color: "#666666"
                font.pixelSize: 14 * Theme.dp
            }
            FormButton {
                objectName: "btnCheckUpdate"
                text: "检查更新"
                onClicked: ClientUpgrade.checkAppVersion(false)
            }
        }

        Row {
            spacing: 12 * Theme.dp

            Text {
                width: 70 * Theme.dp
                text: "缓存记录"
                color: "#333333"
                font.pixelSize: 14 * Theme.dp
            }
            Column {
                spacing: 8 * Theme.dp
                Text {
                    objectName: "txtCacheSize"
                    textFormat: Text.PlainText
                    text: rootRect.cacheSize
                    color: "#666666"
                    font.pixelSize: 14 * Theme.dp
                }
                Text {
                    objectName: "txtClearCache"
                    text: "清除所有聊天记录"
                    color: "#5F97FF"
                    font.pixelSize: 14 * Theme.dp
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: WindowPlace.showOver(clearCacheDialog, rootRect.Window.window)
                    }
                }
            }
        }

        FormButton {
            objectName: "btnLogout"
            width: 120 * Theme.dp
            height: 34 * Theme.dp
            text: "退出登录"
            fontColor: "#FF3E3D"
            fontHoverColor: "#FF9191"
            bgHoverColor: "#ffffff"
            onClicked: SettingService.logout()
        }
    }

    // Clearing logs the agent out (the engine closes his history first); the login page then says how it went.
    MessageDialog {
        id: clearCacheDialog
        objectName: "clearCacheDialog"
        contentText: "清除所有聊天记录后将退出登录，进行中的会话全部结束。确定清除吗?"
        onOk: SettingService.clearCache()
    }

    DeskNotice {
        id: generalNotice
        objectName: "generalNotice"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20 * Theme.dp
    }

    Connections {
        target: SettingService
        function onClearCacheResult(jsonObject) {
            rootRect.cacheSize = SettingService.getCacheSize()
            generalNotice.show(String(jsonObject.message || ""), jsonObject.code !== 0)
        }
    }
}
