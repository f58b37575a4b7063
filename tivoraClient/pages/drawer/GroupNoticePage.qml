import QtQuick 2.12
import TivoraService 1.0
import TivoraUIEvents 1.0
import "qrc:/js/GroupNotice.js" as GroupNotice

// The notices of the open group, newest last; each can be unfolded to its whole text.
Rectangle {
    id: noticePage
    objectName: "groupNoticePage"

    property var args: ({})

    width: 420 * Theme.dp
    color: "#FFFFFF"

    Component.onCompleted: ConversationService.requestGroupNoticeListModel(String(args && args.itemKey || ""))

    Text {
        id: heading
        x: 16 * Theme.dp
        y: 14 * Theme.dp
        text: "群公告"
        font.pixelSize: 15 * Theme.dp
        color: "#333333"
    }

    ListView {
        id: noticeList
        objectName: "groupNoticeList"
        anchors.top: heading.bottom
        anchors.topMargin: 12 * Theme.dp
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        spacing: 10 * Theme.dp
        model: ConversationService.getGroupNoticeListModel()
        delegate: Item {
            id: noticeRow
            readonly property var message: model.objectModelRole
            readonly property var notice: GroupNotice.noticeOf(message, "GroupNoticePage")
            property bool unfolded: false
            width: noticeList.width
            height: column.height

            Column {
                id: column
                x: 16 * Theme.dp
                width: parent.width - 32 * Theme.dp
                spacing: 4 * Theme.dp

                Item {
                    width: parent.width
                    height: titleText.height
                    Text {
                        id: titleText
                        objectName: "groupNoticeTitle"
                        width: parent.width - 24 * Theme.dp
                        text: noticeRow.notice.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: 14 * Theme.dp
                        color: "#333333"
                    }
                    Image {
                        anchors.right: parent.right
                        width: 16 * Theme.dp
                        height: width
                        sourceSize: Qt.size(width, height)
                        source: noticeRow.unfolded ? "qrc:/images/ico_arrow_up.svg" : "qrc:/images/ico_arrow_down.svg"
                        MouseArea {
                            anchors.fill: parent
                            onClicked: noticeRow.unfolded = !noticeRow.unfolded
                        }
                    }
                }
                Text {
                    objectName: "groupNoticeContent"
                    width: parent.width
                    text: noticeRow.notice.content
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: noticeRow.unfolded ? 1000 : 2
                    elide: Text.ElideRight
                    font.pixelSize: 13 * Theme.dp
                    color: "#666666"
                }
                Text {
                    objectName: "noticeTime"
                    textFormat: Text.PlainText
                    text: noticeRow.message ? String(noticeRow.message.msgTimeFormatted).replace(/\//g, "-") : ""
                    color: "#999999"
                    font.pixelSize: 12 * Theme.dp
                }
            }
        }
    }

    Column {
        anchors.centerIn: noticeList
        visible: noticeList.count === 0
        spacing: 8 * Theme.dp
        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 96 * Theme.dp
            height: width
            sourceSize: Qt.size(width, height)
            source: "qrc:/images/ico_groupNoticePage_empty.svg"
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "暂无群公告"
            color: "#999999"
            font.pixelSize: 13 * Theme.dp
        }
    }
}
