import QtQuick 2.12
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import TivoraUIEvents 1.0

// The settings sections side by side in a tab view whose tabs the settings menu switches (currentIndex).
Rectangle {
    id: settingContainerPage
    objectName: "settingContainerPage"

    property alias currentIndex: settingContainerTabView.currentIndex
    property string title: ["通用", "隐私", "意见反馈"][settingContainerTabView.currentIndex] || ""

    color: "#FFFFFF"

    Text {
        id: txtTitle
        objectName: "settingContainerTitle"
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        height: 50 * Theme.dp
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
        text: settingContainerPage.title
        color: "#333333"
        font.pixelSize: 16 * Theme.dp
    }

    TabView {
        id: settingContainerTabView
        objectName: "settingContainerTabView"
        anchors.top: txtTitle.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        tabsVisible: false

        style: TabViewStyle {
            frameOverlap: 0
            tab: Rectangle {
                implicitWidth: 0
                implicitHeight: 0
                color: "transparent"
            }
            frame: Rectangle {
                color: "#ffffff"
            }
        }

        Tab {
            title: "通用"
            source: "qrc:/pages/setting/GeneralSettingPage.qml"
        }
        Tab {
            title: "隐私"
            source: "qrc:/pages/setting/PrivacySettingPage.qml"
        }
        Tab {
            title: "意见反馈"
            source: "qrc:/pages/setting/FeedbackPage.qml"
        }
    }
}
