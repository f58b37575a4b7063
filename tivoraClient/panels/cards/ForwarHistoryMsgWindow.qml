import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Window 2.12
import TivoraService 1.0
import TivoraUIEvents 1.0

// The messages of one merged forward, fetched by its transmit id through the fans and followings service.
// Openers set title, chatMode, transmitId and friendId in this order, so the chat mode is known when the id
// arrives.
Window {
    id: historyWindow
    objectName: "forwarHistoryMsgWindow"

    property int transmitId: 0
    property int chatMode: 0
    property string friendId: ""
    property point clickPos: Qt.point(0, 0)

    readonly property var bodyUnits: ({
        1: "MergeTextBody", 3: "MergeLocationBody", 5: "MergeAudioBody", 4: "MergeImageBody", 14: "MergeGifBody",
        6: "MergeVedioBody", 7: "MergeFileBody", 9: "MergeUserCardBody", 256: "MergeUserCardBody",
        257: "MergeLinkCardBody", 2: "MergeFaceBody", 11: "MergeJoinGroupCardBody", 15: "MergeAVChatBody",
        16: "MergeMultiMsg", 17: "MergeAVGroupCardBody", 8: "MergeCmdBody", 13: "MergeGroupNoticeBody",
        10: "MergeRetractBody", 12: "MergeForeignDynBody"
    })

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
        dynamicRoles: true
    }

    Connections {
        target: FansAttentionService
        function onSignalMergerMsg(jsonArray) {
            mergerMsgModel.clear()
            console.log("ForwarHistoryMsgWindow::onSignalMergerMsg", JSON.stringify(jsonArray))
            var keys = ["localMsgId", "from", "to", "senderName", "senderPhoto", "chatMode", "chatType", "msgType",
                        "msgState", "msgTime", "msgId", "msgContent", "isSyncMsg", "isReaded", "conversationId",
                        "isSelfMsg", "msgTimeFormatted", "isShowMsgTimeFormatted", "msgBody", "processValue",
                        "thumbnailFilePath", "localFilePath"]
            for (var i = 0; i < jsonArray.length; ++i) {
                var record = jsonArray[i]
                var row = {}
                for (var k = 0; k < keys.length; ++k)
                    row[keys[k]] = record[keys[k]] === undefined ? "" : record[keys[k]]
                // The body travels as JSON text: a ListModel row cannot hold objects of changing shape.
                if (typeof row.msgBody === "object")
                    row.msgBody = JSON.stringify(row.msgBody)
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
                    var unit = historyWindow.bodyUnits[model.msgType]
                    if (!unit)
                        return
                    var body = {}
                    try {
                        body = model.msgBody !== "" ? JSON.parse(model.msgBody) : {}
                    } catch (error) {
                        console.warn("ForwarHistoryMsgWindow: unreadable body of", model.localMsgId, error)
                    }
                    chatMsgLoader.setSource("qrc:/panels/mergeMsg/" + unit + ".qml",
                                            {"messageModel": mergerMsgModel.get(index), "msgBody": body,
                                             "selfMsg": model.isSelfMsg === true, "chatMode": historyWindow.chatMode,
                                             "groupId": historyWindow.friendId, "multipSelect": msgRect.multipSelect,
                                             "width": chatContainerList.width})
                }
            }
        }
    }
}
