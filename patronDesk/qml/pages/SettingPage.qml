import QtQuick 2.12
import TivoraUIEvents 1.0

// The desk's settings menu: the customer-service settings first, then the system settings; a click shows the
// entry's section in the main page.
Rectangle {
    id: rectSettingPage
    objectName: "settingPage"

    property string selectedModule: "QuickReplySetting"

    readonly property var groups: [
        { "title": "客服设置", "entries": [
              { "name": "quickReplyItem", "text": "快捷回复设置", "module": "QuickReplySetting" },
              { "name": "memberItem", "text": "客服成员管理", "module": "CusterMemberMannager" },
              { "name": "serverItem", "text": "服务设置", "module": "ServerSetting" } ] },
        { "title": "系统设置", "entries": [
              { "name": "generalItem", "text": "通用设置", "module": "GeneralSettingPage" },
              { "name": "hotkeyItem", "text": "热键设置", "module": "HotkeySetting" } ] }
    ]

    function select(module) {
        rectSettingPage.selectedModule = module
        console.log("SettingPage onClicked :", module)
        MainPageEvents.loadSubMenu(module)
    }

    color: "#FFFFFF"

    Column {
        id: headerItemList
        objectName: "headerItemList"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: 10 * Theme.dp

        Repeater {
            model: rectSettingPage.groups

            delegate: Column {
                width: headerItemList.width

                Text {
                    x: 16 * Theme.dp
                    height: 36 * Theme.dp
                    verticalAlignment: Text.AlignVCenter
                    textFormat: Text.PlainText
                    text: modelData.title
                    color: "#999999"
                    font.pixelSize: 12 * Theme.dp
                }

                Repeater {
                    model: modelData.entries

                    delegate: Rectangle {
                        objectName: modelData.name
                        width: headerItemList.width
                        height: 44 * Theme.dp
                        color: rectSettingPage.selectedModule === modelData.module
                               ? "#E7EBF4" : (entryMouse.containsMouse ? "#F4F6F9" : "#FFFFFF")

                        Text {
                            anchors.left: parent.left
                            anchors.leftMargin: 28 * Theme.dp
                            anchors.verticalCenter: parent.verticalCenter
                            textFormat: Text.PlainText
                            text: modelData.text
                            color: "#333333"
                            font.pixelSize: 14 * Theme.dp
                        }

                        MouseArea {
                            id: entryMouse
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: rectSettingPage.select(modelData.module)
                        }
                    }
                }
            }
        }
    }
}
