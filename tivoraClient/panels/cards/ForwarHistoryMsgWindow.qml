import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Window 2.12
import TivoraService 1.0
import TivoraUIEvents 1.0
import "qrc:/js/MergedForward.js" as MergedForward

// The messages of one merged forward, fetched by its transmit id through the fans and followings service.
// Openers set title, chatMode, transmitId and friendId in this order, so the chat mode is known when the id
// arrives.
Window {
    id: historyWindow
    objectName: "forwarHistoryMsgWindow"
    title: "聊天记录"

    property int transmitId: 0
    property int chatMode: 0
    property string friendId: ""
    property point clickPos: Qt.point(0, 0)

    flags: Qt.FramelessWindowHint | Qt.WindowCloseButtonHint | Qt.WindowMinimizeButtonHint
           | Qt.WindowMaximizeButtonHint
    width: 560 * Theme.dp
    height: 640 * Theme.dp

    onTransmitIdChanged: {
        if (chatMode === ChatMode.GROUP)
            FansAttentionService.getTransmitGroupMsg(transmitId)
        else
            FansAttentionService.getTransmitMsg(transmitId)
    }

    ListModel {
        id: mergerMsgModel
        objectName: "mergerMsgModel"
    }

    Connections {
        target: FansAttentionService
        function onSignalMergerMsg(jsonArray) {
            mergerMsgModel.clear()
            console.log("ForwarHistoryMsgWindow::onSignalMergerMsg messages:", jsonArray.length)
            var keys = ["localMsgId", "from", "to", "senderName", "senderPhoto", "chatMode", "chatType", "msgType",
                        "msgState", "msgTime", "msgId", "msgContent", "isSyncMsg", "isReaded", "conversationId",
                        "isSelfMsg", "msgTimeFormatted", "isShowMsgTimeFormatted", "msgBody", "processValue",
                        "thumbnailFilePath", "localFilePath"]
            for (var i = 0; i < jsonArray.length; ++i) {
                var record = jsonArray[i]
                var row = {}
                for (var k = 0; k < keys.length; ++k)
                    row[keys[k]] = record[keys[k]] === undefined ? "" : record[keys[k]]
                // The body stays a list (a list of its own in the row); every row holds one, so the role keeps
                // its type.
                if (!Array.isArray(row.msgBody))
                    row.msgBody = []
                row.seleceted = false
                row.multipSelected = false
                mergerMsgModel.append(row)
            }
        }
    }

    CursorPosProvider {
        id: cursorProvider
    }

    Rectangle {
        anchors.fill: parent
        border.color: "#cccccc"
        color: "#FFFFFF"

        MouseArea {
            id: headerItem
            width: parent.width
            height: 44 * Theme.dp
            onPressed: historyWindow.clickPos = Qt.point(mouse.x, mouse.y)
            onPositionChanged: {
                var cursor = cursorProvider.cursorPos()
                historyWindow.setX(cursor.x - historyWindow.clickPos.x)
                historyWindow.setY(cursor.y - historyWindow.clickPos.y)
            }

            Label {
                x: 16 * Theme.dp
                anchors.verticalCenter: parent.verticalCenter
                text: historyWindow.title
                textFormat: Text.PlainText
                font.pixelSize: 14 * Theme.dp
            }

            Image {
                anchors.right: parent.right
                anchors.rightMargin: 12 * Theme.dp
                anchors.verticalCenter: parent.verticalCenter
                width: 20 * Theme.dp
                height: width
                sourceSize: Qt.size(width, height)
                opacity: closeArea.containsMouse ? 1 : 0.6
                source: "qrc:/images/ico_win_close.svg"
                MouseArea {
                    id: closeArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: historyWindow.close()
                }
            }
        }

        ListView {
            id: chatContainerList
            objectName: "chatContainerList"
            anchors.top: headerItem.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 1
            clip: true
            spacing: 4 * Theme.dp
            model: mergerMsgModel
            delegate: ItemDelegate {
                id: msgRect
                property bool selected: model.seleceted
                property bool multipSelect: model.multipSelected
                width: chatContainerList.width
                height: chatMsgLoader.height
                background: null

                Loader {
                    id: chatMsgLoader
                    objectName: "chatMsgLoader"
                    width: parent.width
                }

                Component.onCompleted: {
                    console.log("ForwarHistoryMsgWindow friendId:", historyWindow.friendId, "msgType:", model.msgType,
                                "localMsgId:", model.localMsgId)
                    var load = MergedForward.bodyLoad(model.msgType, {
                        "messageModel": mergerMsgModel.get(index), "msgState": model.msgState,
                        "chatMode": historyWindow.chatMode, "chatType": model.chatType,
                        "groupId": historyWindow.friendId, "width": chatContainerList.width,
                        "multipSelect": msgRect.multipSelect, "msgBody": model.msgBody,
                        "selfMsg": model.isSelfMsg === true, "msgContent": model.msgContent, "fromId": model.from,
                        "toId": model.to, "msgId": model.msgId})
                    if (load)
                        chatMsgLoader.setSource(load.url, load.properties)
                }
            }
        }
    }
}
