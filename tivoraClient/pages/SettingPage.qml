import QtQuick 2.12
import TivoraUIEvents 1.0
import "../controls"

// The settings menu: one entry per settings section; a click shows its section in the main page.
Rectangle {
    id: rectSettingPage
    objectName: "settingPage"

    property int selectIndex: 0

    function updateSelectIndex(index) {
        rectSettingPage.selectIndex = index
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
            model: [
                { "name": "generalItem", "text": "通用", "top": "#3D7EFF", "bottom": "#65ABF8",
                  "icon": "qrc:/images/icon_setting_general.svg", "module": "GeneralSettingPage" },
                { "name": "privateItem", "text": "隐私", "top": "#4E66FF", "bottom": "#94A1FA",
                  "icon": "qrc:/images/icon_setting_privacy.svg", "module": "PrivacySettingPage" },
                { "name": "feedItem", "text": "意见反馈", "top": "#FF9A3D", "bottom": "#FFC278",
                  "icon": "qrc:/images/icon_setting_feedback.svg", "module": "FeedbackPage" }
            ]

            delegate: Rectangle {
                objectName: modelData.name
                width: headerItemList.width
                height: 60 * Theme.dp
                color: rectSettingPage.selectIndex === index ? "#E7EBF4" : (entryMouse.containsMouse ? "#F4F6F9" : "#FFFFFF")

                Rectangle {
                    id: icon
                    anchors.left: parent.left
                    anchors.leftMargin: 16 * Theme.dp
                    anchors.verticalCenter: parent.verticalCenter
                    width: 36 * Theme.dp
                    height: 36 * Theme.dp
                    radius: 6 * Theme.dp
                    gradient: Gradient {
                        GradientStop { position: 0.0; color: modelData.top }
                        GradientStop { position: 1.0; color: modelData.bottom }
                    }

                    Image {
                        anchors.centerIn: parent
                        width: 22 * Theme.dp
                        height: 22 * Theme.dp
                        source: modelData.icon
                    }
                }

                Text {
                    anchors.left: icon.right
                    anchors.leftMargin: 12 * Theme.dp
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: modelData.text
                    color: "#333333"
                    font.pixelSize: 14 * Theme.dp
                }

                Rectangle {
                    anchors.bottom: parent.bottom
                    anchors.left: icon.left
                    anchors.right: parent.right
                    height: 1
                    color: "#F0F0F0"
                    visible: index < 2
                }

                MouseArea {
                    id: entryMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        rectSettingPage.updateSelectIndex(index)
                        console.log("SettingPage onClicked :", modelData.module)
                        MainPageEvents.loadSubMenu(modelData.module)
                    }
                }
            }
        }
    }
}
