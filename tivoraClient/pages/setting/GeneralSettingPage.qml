import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "../../controls"

// General settings: the data folder, the version and its update check, clearing the chat history, logging out.
Rectangle {
    id: rootRect
    objectName: "generalSettingPage"

    color: "#FFFFFF"

    function openNewVersionDialog(jsonObject) {
        var component = Qt.createComponent("qrc:/pages/setting/NewVersionDialog.qml")
        if (component.status !== Component.Ready) {
            console.error("GeneralSettingPage could not load NewVersionDialog", component.errorString())
            return null
        }
        var dialog = component.createObject(rootRect, {
                                                "versionCode": jsonObject.versionCode,
                                                "versionName": jsonObject.versionName,
                                                "versionInfo": jsonObject.versionInfo,
                                                "forcedUpdate": jsonObject.forcedUpdate
                                            })
        dialog.show()
        return dialog
    }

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
                id: txtFileDir
                objectName: "txtFileDir"
                width: 260 * Theme.dp
                height: 30 * Theme.dp
                readOnly: true
                selectByMouse: true
                text: SettingService.getAppCacheDir()
                font.pixelSize: 12 * Theme.dp
            }

            FormButton {
                objectName: "btnChangeFileDir"
                text: "修改默认"
                onClicked: SettingService.openSetSysGui()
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
                id: txtVersion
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
                onClicked: SettingService.checkAppVersion()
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

            Text {
                objectName: "txtClearCache"
                text: "清除所有聊天记录"
                color: "#5F97FF"
                font.pixelSize: 14 * Theme.dp

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: clearCacheDialog.show()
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

    MessageDialog {
        id: clearCacheDialog
        objectName: "clearCacheDialog"
        contentText: "确定清除所有缓存吗?"
        onOk: SettingService.clearCache()
    }

    MessageDialog {
        id: noNewVersionDialog
        objectName: "noNewVersionDialog"
        contentText: "当前已是最新版本"
        isVisibleButtonCancel: false
    }

    Connections {
        target: SettingService
        function onCheckAppVersionResult(jsonObject) {
            console.log("GeneralSettingPage onCheckAppVersionResult jsonObject.code:", jsonObject.code)
            console.log("GeneralSettingPage onCheckAppVersionResult jsonObject.isHasNewVersion:", jsonObject.isHasNewVersion)
            console.log("GeneralSettingPage onCheckAppVersionResult jsonObject.versionCode:", jsonObject.versionCode)
            console.log("GeneralSettingPage onCheckAppVersionResult jsonObject.versionName:", jsonObject.versionName)
            if (jsonObject.code === 0 && jsonObject.isHasNewVersion) {
                openNewVersionDialog(jsonObject)
                return
            }
            // An offered version whose package this installation has no key to verify is said so.
            noNewVersionDialog.contentText = jsonObject.notInstallable ? "发现新版本，但无法验证更新包，不能安装"
                                                                       : "当前已是最新版本"
            noNewVersionDialog.show()
        }
    }
}
