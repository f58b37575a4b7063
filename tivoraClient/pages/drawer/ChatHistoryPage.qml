import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraService 1.0
import TivoraUIEvents 1.0
import "qrc:/js/KeptWindows.js" as KeptWindows

// The history of the open conversation: all messages, pictures and videos, or files, from a chosen day.
Rectangle {
    id: historyPage
    objectName: "chatHistoryPage"

    property var args: ({})
    property string itemKey: args && args.itemKey ? String(args.itemKey) : ""
    // 0 all, 1 pictures and videos, 2 files.
    property int historyMsgType: 0
    property date historyMsgDate: new Date()
    property int defaultWidht: 420 * Theme.dp

    readonly property var bodyUnits: ({
        1: "TextBodyOfHistory", 2: "FaceBodyHistory", 13: "GroupNoticeBodyHistory", 5: "AudioBodyOfHistory",
        4: "ImageBodyOfHistory", 14: "GifBodyHistory", 6: "VedioBodyOfHistory", 7: "FileBodyOfHistory",
        9: "UserCardBodyOfHistory", 256: "UserCardBodyOfHistory", 11: "JoinGroupCardBodyHistory",
        12: "ForeignDynBodyOfHistory", 15: "AVChatBodyOfHistory", 16: "MergerMultiMsgHistory",
        17: "AVGroupCardBodyOfHistory"
    })

    function loadMsgList() {
        console.log("ChatHistoryPage::loadMsgList", itemKey, historyMsgType, historyMsgDate)
        ConversationService.requestMessageHistoryListModel(itemKey, historyMsgType, historyMsgDate)
    }

    function forward(operationType, localMsgId) {
        var component = Qt.createComponent("qrc:/panels/message/ForwardSelectDialog.qml")
        var dialog = component.status === Component.Ready
                ? component.createObject(null, {"titleText": "转发消息", "operationType": operationType,
                                                "localMsgId": localMsgId, "forwardItemKey": itemKey})
                : null
        if (dialog)
            KeptWindows.keep(dialog).show()
        else
            console.warn("ChatHistoryPage: the forward dialog could not be created: " + component.errorString())
    }

    width: defaultWidht
    color: "#FFFFFF"

    Component.onCompleted: loadMsgList()
    Component.onDestruction: ConversationService.clearMessageHistoryListModel()

    Connections {
        target: ConversationService
        function onRequestChatHistorySuccessed() { historyList.positionViewAtEnd() }
    }

    Row {
        id: tabs
        x: 16 * Theme.dp
        y: 12 * Theme.dp
        spacing: 18 * Theme.dp

        Repeater {
            model: ["全部", "图片及视频", "文件"]
            delegate: Text {
                objectName: "historyTab" + index
                textFormat: Text.PlainText
                text: modelData
                color: historyPage.historyMsgType === index ? "#3D7EFF" : "#666666"
                font.pixelSize: 14 * Theme.dp
                MouseArea {
                    anchors.fill: parent
                    onClicked: {
                        historyPage.historyMsgType = index
                        historyPage.loadMsgList()
                    }
                }
            }
        }
    }

    Image {
        id: calendarButton
        objectName: "historyCalendar"
        anchors.right: menuButton.left
        anchors.rightMargin: 12 * Theme.dp
        anchors.verticalCenter: tabs.verticalCenter
        width: 18 * Theme.dp
        height: width
        sourceSize: Qt.size(width, height)
        source: calendarArea.containsMouse ? "qrc:/images/icon_calendar_sed.svg" : "qrc:/images/icon_calendar.svg"
        MouseArea {
            id: calendarArea
            anchors.fill: parent
            hoverEnabled: true
            onClicked: calendarPopup.open()
        }
    }

    Text {
        id: menuButton
        objectName: "historyMenuButton"
        anchors.right: parent.right
        // Left of the drawer's close button, which the window lays over the drawer's top right corner.
        anchors.rightMargin: 44 * Theme.dp
        anchors.verticalCenter: tabs.verticalCenter
        text: "···"
        color: "#666666"
        font.pixelSize: 16 * Theme.dp
        MouseArea {
            anchors.fill: parent
            onClicked: historyMenu.popup()
        }
    }

    Menu {
        id: historyMenu
        MenuItem {
            text: "清空聊天记录"
            onTriggered: ConversationService.clearMessageHistoryListModel()
        }
    }

    ListView {
        id: historyList
        objectName: "historyList"
        anchors.top: tabs.bottom
        anchors.topMargin: 12 * Theme.dp
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        spacing: 8 * Theme.dp
        model: ConversationService.getMessageHistoryListModel()
        delegate: Item {
            id: row
            readonly property var message: model.objectModelRole
            width: historyList.width
            height: header.height + bodyLoader.height + 8 * Theme.dp

            Text {
                id: header
                x: 16 * Theme.dp
                width: parent.width - 32 * Theme.dp
                text: (row.message ? row.message.senderName : "") + "  "
                      + (row.message ? row.message.msgTimeFormatted : "")
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: "#999999"
                font.pixelSize: 12 * Theme.dp
            }

            Loader {
                id: bodyLoader
                anchors.top: header.bottom
                anchors.topMargin: 4 * Theme.dp
                x: 16 * Theme.dp
                width: parent.width - 32 * Theme.dp
                Component.onCompleted: {
                    var unit = row.message ? historyPage.bodyUnits[row.message.msgType] : undefined
                    if (unit)
                        setSource("qrc:/panels/message/" + unit + ".qml",
                                  {"messageModel": row.message, "itemKey": historyPage.itemKey})
                }
            }

            Connections {
                target: bodyLoader.item
                ignoreUnknownSignals: true
                function onSigForward(operationType, localMsgId) { historyPage.forward(operationType, localMsgId) }
            }
        }
    }

    Column {
        anchors.centerIn: historyList
        visible: historyList.count === 0
        spacing: 8 * Theme.dp
        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 96 * Theme.dp
            height: width
            sourceSize: Qt.size(width, height)
            source: "qrc:/images/ico_chat_history_empty.svg"
        }
        Text {
            objectName: "historyEmpty"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "无查询结果"
            color: "#999999"
            font.pixelSize: 13 * Theme.dp
        }
    }

    Popup {
        id: calendarPopup
        objectName: "historyCalendarPopup"
        x: parent.width - width - 16 * Theme.dp
        y: tabs.y + tabs.height + 6 * Theme.dp
        width: 260 * Theme.dp
        height: 250 * Theme.dp
        property int year: historyPage.historyMsgDate.getFullYear()
        property int month: historyPage.historyMsgDate.getMonth()

        contentItem: Column {
            spacing: 6 * Theme.dp
            Row {
                spacing: 10 * Theme.dp
                anchors.horizontalCenter: parent.horizontalCenter
                Image {
                    width: 16 * Theme.dp
                    height: width
                    sourceSize: Qt.size(width, height)
                    source: "qrc:/images/ico_triangle_left.svg"
                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            if (calendarPopup.month === 0) {
                                calendarPopup.month = 11
                                --calendarPopup.year
                            } else {
                                --calendarPopup.month
                            }
                        }
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    text: calendarPopup.year + "年" + (calendarPopup.month + 1) + "月"
                    font.pixelSize: 13 * Theme.dp
                }
                Image {
                    width: 16 * Theme.dp
                    height: width
                    sourceSize: Qt.size(width, height)
                    source: "qrc:/images/ico_triangle_right.svg"
                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            if (calendarPopup.month === 11) {
                                calendarPopup.month = 0
                                ++calendarPopup.year
                            } else {
                                ++calendarPopup.month
                            }
                        }
                    }
                }
            }
            Grid {
                columns: 7
                spacing: 2
                Repeater {
                    model: ["周日", "周一", "周二", "周三", "周四", "周五", "周六"]
                    delegate: Text {
                        width: 32 * Theme.dp
                        horizontalAlignment: Text.AlignHCenter
                        textFormat: Text.PlainText
                        text: modelData
                        color: "#999999"
                        font.pixelSize: 11 * Theme.dp
                    }
                }
                Repeater {
                    // Blank cells before the first day, then the days of the month.
                    model: new Date(calendarPopup.year, calendarPopup.month, 1).getDay()
                           + new Date(calendarPopup.year, calendarPopup.month + 1, 0).getDate()
                    delegate: Text {
                        readonly property int day: index - new Date(calendarPopup.year, calendarPopup.month, 1).getDay()
                                                   + 1
                        width: 32 * Theme.dp
                        height: 22 * Theme.dp
                        horizontalAlignment: Text.AlignHCenter
                        textFormat: Text.PlainText
                        text: day > 0 ? String(day) : ""
                        font.pixelSize: 12 * Theme.dp
                        MouseArea {
                            anchors.fill: parent
                            enabled: parent.day > 0
                            onClicked: {
                                historyPage.historyMsgDate = new Date(calendarPopup.year, calendarPopup.month,
                                                                      parent.day)
                                calendarPopup.close()
                                historyPage.loadMsgList()
                            }
                        }
                    }
                }
            }
        }
    }
}
