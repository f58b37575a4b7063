import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "../controls"
import "../js/MemberEditor.js" as MemberEditor

// The search field of the list pages, with its edit menu and the "+" menu (create a group, find people).
Item {
    id: searchPanelRoot
    objectName: "searchPanel"

    property alias keywords: txtSearch.text
    property alias txtSearch: txtSearch
    property alias clearButton: imgClear
    property bool txtSearchFocus: txtSearch.activeFocus
    readonly property bool keywordsIsEmpty: txtSearch.text.length === 0

    signal message(var msg)
    signal searchInputPressed()
    signal icoClearSearchSig()

    height: 48 * Theme.dp

    function openGroupMemberEditPanel() {
        return MemberEditor.open("SearchPanel", searchPanelRoot, {"actionType": "create"})
    }

    Rectangle {
        id: field
        anchors.left: parent.left
        anchors.right: imgAdd.left
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 12 * Theme.dp
        anchors.rightMargin: 8 * Theme.dp
        height: 28 * Theme.dp
        radius: height / 2
        color: "#F5F5F5"

        Image {
            id: imgSearch
            anchors.left: parent.left
            anchors.leftMargin: 10 * Theme.dp
            anchors.verticalCenter: parent.verticalCenter
            width: 14 * Theme.dp
            height: 14 * Theme.dp
            source: "qrc:/images/ico_search.svg"
        }

        TextField {
            id: txtSearch
            objectName: "txtSearch"
            anchors.left: imgSearch.right
            anchors.right: imgClear.left
            anchors.verticalCenter: parent.verticalCenter
            placeholderText: "搜索"
            selectByMouse: true
            font.pixelSize: 12 * Theme.dp
            background: Item {}

            onPressed: {
                MainWindowEvents.closeDrawer()
                searchPanelRoot.searchInputPressed()
            }

            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.RightButton
                onClicked: editMenu.popup()
            }
        }

        Image {
            id: imgClear
            objectName: "searchClear"
            anchors.right: parent.right
            anchors.rightMargin: 10 * Theme.dp
            anchors.verticalCenter: parent.verticalCenter
            width: 10 * Theme.dp
            height: 10 * Theme.dp
            visible: txtSearch.text.length > 0
            source: "qrc:/images/ico_win_close.svg"

            MouseArea {
                anchors.fill: parent
                anchors.margins: -4 * Theme.dp
                onClicked: {
                    txtSearch.clear()
                    searchPanelRoot.icoClearSearchSig()
                }
            }
        }
    }

    Image {
        id: imgAdd
        objectName: "searchAdd"
        anchors.right: parent.right
        anchors.rightMargin: 12 * Theme.dp
        anchors.verticalCenter: parent.verticalCenter
        width: 24 * Theme.dp
        height: 24 * Theme.dp
        source: "qrc:/images/ico_add.svg"

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: {
                MainWindowEvents.closeDrawer()
                addMenu.popup()
            }
        }
    }

    CustomContextMenu {
        id: editMenu

        Action {
            text: "剪切"
            enabled: txtSearch.selectedText.length > 0
            onTriggered: {
                console.log("cutActionMenu txtSearch.selectedText:", txtSearch.selectedText.length, "chars")
                txtSearch.cut()
            }
        }
        Action {
            text: "复制"
            enabled: txtSearch.selectedText.length > 0
            onTriggered: {
                console.log("copyActionMenu txtSearch.selectedText:", txtSearch.selectedText.length, "chars")
                txtSearch.copy()
            }
        }
        Action {
            text: "粘贴"
            enabled: txtSearch.canPaste
            onTriggered: txtSearch.paste()
        }
    }

    CustomContextMenu {
        id: addMenu

        Action {
            text: "创建群聊"
            icon.source: "qrc:/images/icon_groupmessage.svg"
            onTriggered: searchPanelRoot.openGroupMemberEditPanel()
        }
        Action {
            text: "查      找"
            onTriggered: MainPageEvents.loadSubMenu("search")
        }
    }
}
