import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Window 2.12
import TivoraService 1.0
import TivoraUIEvents 1.0

// One group notice in a modal window dragged by its header; a notice the group's administrators removed says
// so.
Window {
    id: placardView
    objectName: "groupPlacardView"

    property string noticeId: ""
    property string placardTitel: "群公告标题"
    property string placardBody: "暂无群公告"
    property string placardMan: ""
    property string placardDate: ""
    property string msgId: ""
    property string localMsgId: ""
    property bool loading: true
    property bool removed: false

    flags: Qt.FramelessWindowHint | Qt.Dialog
    modality: Qt.ApplicationModal
    title: "群公告"
    width: 420 * Theme.dp
    height: 480 * Theme.dp

    // The notice asked for: its id (the message's msgId when the opener gave only that).
    readonly property string requestedId: noticeId !== "" ? noticeId : msgId

    // Asked once the opener has set the ids (openers set them after creating the window). Without ids there is
    // no notice to wait for: the window shows what it was given, "暂无群公告" when nothing.
    function requestNotice() {
        console.log("GroupPlacardView requestGroupNotice noticeId:", requestedId, "localMsgId:", localMsgId)
        ConversationService.requestGroupNotice(requestedId, localMsgId)
        if (requestedId === "" && localMsgId === "")
            loading = false
    }
    Component.onCompleted: Qt.callLater(requestNotice)

    Connections {
        target: ConversationService
        function onSigCurrentGroupNotice(groupNoticeObj) {
            if (!placardView.loading || String(groupNoticeObj["noticeId"] || "") !== placardView.requestedId
                    || String(groupNoticeObj["localMsgId"] || "") !== placardView.localMsgId)
                return
            placardView.loading = false
            if (groupNoticeObj["code"] !== undefined && groupNoticeObj["code"] !== 0) {
                placardView.removed = true
                return
            }
            placardView.placardTitel = String(groupNoticeObj["title"] || placardView.placardTitel)
            placardView.placardBody = String(groupNoticeObj["content"] || placardView.placardBody)
            placardView.placardMan = String(groupNoticeObj["publisher"] || placardView.placardMan)
            placardView.placardDate = String(groupNoticeObj["date"] || placardView.placardDate)
        }
    }

    Rectangle {
        anchors.fill: parent
        color: "#FFFFFF"
        border.color: "#E5E8EC"

        MouseArea {
            id: header
            width: parent.width
            height: 44 * Theme.dp
            onPressed: placardView.startSystemMove()
            Text {
                x: 16 * Theme.dp
                anchors.verticalCenter: parent.verticalCenter
                text: "群公告"
                font.pixelSize: 15 * Theme.dp
            }
            Text {
                anchors.right: parent.right
                anchors.rightMargin: 16 * Theme.dp
                anchors.verticalCenter: parent.verticalCenter
                text: "×"
                font.pixelSize: 18 * Theme.dp
                MouseArea {
                    anchors.fill: parent
                    onClicked: placardView.close()
                }
            }
        }

        Column {
            anchors.top: header.bottom
            x: 20 * Theme.dp
            width: parent.width - 40 * Theme.dp
            spacing: 10 * Theme.dp
            visible: !placardView.removed

            Text {
                objectName: "placardTitle"
                width: parent.width
                text: placardView.placardTitel
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 16 * Theme.dp
            }
            Text {
                text: "发布人：" + placardView.placardMan + "  " + placardView.placardDate
                textFormat: Text.PlainText
                color: "#999999"
                font.pixelSize: 12 * Theme.dp
            }
            Text {
                objectName: "placardBody"
                width: parent.width
                text: placardView.placardBody
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 14 * Theme.dp
            }
        }

        Text {
            objectName: "placardRemoved"
            anchors.centerIn: parent
            visible: placardView.removed
            text: "公告已被管理员删除!"
            color: "#999999"
        }

        BusyIndicator {
            objectName: "placardBusy"
            anchors.centerIn: parent
            running: placardView.loading && !placardView.removed
            visible: running
        }
    }
}
