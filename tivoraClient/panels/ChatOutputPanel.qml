import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "qrc:/js/Units.js" as Units

// The upper half of the chat page: the conversation's title bar, its messages with paging towards older ones,
// the @-me and join-request banners and multiple selection. Each message is drawn by the body of its type.
Item {
    id: chatOutputPanel
    objectName: "chatOutputPanel"

    property string itemKey: ""
    property int chatMode: 0
    property int chatType: 0
    property int pageTotal: 0
    property string friendId: ""
    property var friendModel: null
    property var groupModel: null
    property var imgArray: []
    property string itemName: ""
    property string itemPhoto: ""
    property string title: ""
    property string remark: ""
    property string trueName: ""
    property var deleteMultipMsgId: []
    property bool multipSelected: false
    property bool privateMessage: false
    property bool showAtMe: false
    // Pages asked for beyond the first; -1 once 清屏 has taken the first page off the screen too.
    property int pagesRequested: 0
    // The time of the oldest row when an older page was last asked for: until the page's messages come, the
    // oldest row stays the same, and the page is not asked for again.
    property var olderPageAskedAt: undefined
    // After 清屏 with no row left: the older pages start before this time (just after the newest message cleared).
    property var clearedBefore: undefined
    // Older messages left: held by the service, or pages to ask for (the page total counts the first page, and one
    // more once there are several).
    readonly property bool hasOlderPages: olderHeld || pagesRequested + 1 < (pageTotal > 1 ? pageTotal - 1 : 1)
    // While set, the view keeps its end (the newest message) in sight as rows are added and reach their
    // heights (pictures load after their rows are made); a person scrolling away clears it.
    property bool followEnd: true
    // While set ({id, offset, row}), the row of that message (last found at row) keeps its place on the screen
    // (offset below the view's top) as rows come or go above it and reach their heights. A person scrolling
    // clears it; where he stops, the row at the top of the view is held.
    property var readingAnchor: null
    // The older page on its way in, oldest first: its messages come one by one and go into the list at once.
    property var olderArriving: []
    // The messages the service holds are listed a part at a time: the newest when the list is filled, the part
    // before the oldest listed one as the person reads up to it. Opening a chat costs the same however many
    // messages it has loaded.
    property int listedPart: 40
    // The service may hold messages older than the oldest listed one.
    property bool olderHeld: false
    property alias msgConversationModel: msgConversationModel
    property alias listView: messageList

    signal sigShowMultipMessage()
    signal sigEnableDel(bool isEnable)

    readonly property bool robot: chatMode === ChatMode.ROTBOT
    readonly property var bodyUrls: ({
        1: "qrc:/panels/message/TextBody.qml", 2: "qrc:/panels/message/FaceBody.qml",
        3: "qrc:/panels/message/LocationBody.qml", 4: "qrc:/panels/message/ImageBody.qml",
        5: "qrc:/panels/message/AudioBody.qml", 6: "qrc:/panels/message/VedioBody.qml",
        7: "qrc:/panels/message/FileBody.qml", 8: "qrc:/panels/message/CmdBody.qml",
        10: "qrc:/panels/message/RetractBody.qml", 11: "qrc:/panels/message/JoinGroupCardBody.qml",
        12: "qrc:/panels/message/ForeignDynBody.qml", 13: "qrc:/panels/message/GroupNoticeBody.qml",
        14: "qrc:/panels/message/GifBody.qml", 15: "qrc:/panels/message/AVChatBody.qml",
        16: "qrc:/panels/message/MergerMultiMsg.qml", 17: "qrc:/panels/message/AVGroupCardBody.qml",
        255: "qrc:/panels/message/CustomizeBody.qml", 256: "qrc:/panels/message/UserCardBody.qml",
        257: "qrc:/panels/message/LinkCardBody.qml"
    })
    property var bodyComponents: ({})

    // The body unit of a message type; "" for a type without one.
    function bodyUrl(msgType, mode) {
        if (mode === ChatMode.ROTBOT && msgType === MsgType.TEXT)
            return "qrc:/panels/message/RobotTextBody.qml"
        if (mode === ChatMode.ROTBOT && msgType === MsgType.IMAGE)
            return "qrc:/panels/message/RobotImageBody.qml"
        return bodyUrls[msgType] || ""
    }

    // The compiled body of a message type, made once per panel; null (logged once) when it cannot be made.
    function bodyComponent(msgType) {
        var url = bodyUrl(msgType, chatMode)
        if (url === "")
            return null
        if (!(url in bodyComponents)) {
            var component = Qt.createComponent(url)
            if (component.status !== Component.Ready) {
                console.warn("ChatOutputPanel: body " + url + " could not be created:", component.errorString())
                component = null
            }
            bodyComponents[url] = component
        }
        return bodyComponents[url]
    }

    // A chat-page message object made a list element, in place: the body array kept as its JSON text (an element
    // given again keeps its text).
    function toElement(message) {
        if (typeof message.msgBody !== "string")
            message.msgBody = JSON.stringify(message.msgBody || [])
        message.seleceted = false
        if (message.processValue === undefined)
            message.processValue = 0
        return message
    }

    // The row of the message with the id (its local id or its id), -1 when none: looked for outwards from the row
    // near, else from the newest row back (what changes is mostly recent).
    function indexOfMessage(id, near) {
        var count = msgConversationModel.count
        var from = near !== undefined && near >= 0 && near < count ? near : count - 1
        for (var distance = 0; distance < count; ++distance) {
            var before = from - distance
            var after = from + distance
            if (before < 0 && after >= count)
                break
            if (before >= 0 && isMessage(before, id))
                return before
            if (distance > 0 && after < count && isMessage(after, id))
                return after
        }
        return -1
    }

    function isMessage(row, id) {
        var element = msgConversationModel.get(row)
        return element.localMsgId === id || element.msgId === id
    }

    function isImage(message) {
        return message.msgType === MsgType.IMAGE || message.msgType === MsgType.GIF
    }

    function pictureOf(message) {
        return {"imgUrl": message.localFilePath, "imgThumbnailFilePath": message.thumbnailFilePath}
    }

    function pushImage(message) {
        if (isImage(message))
            imgArray.push(pictureOf(message))
    }

    function fillList() {
        var newest = ConversationService.getConversationMsgListPart(itemKey, "", listedPart)
        olderHeld = newest.length === listedPart
        setMessages(newest)
        pageTotal = ConversationService.getCurrentMessagePageTotal(itemKey)
        pagesRequested = 0
        olderPageAskedAt = undefined
        clearedBefore = undefined
    }

    // "清屏": the rows go; the history stays, and 查看更多消息 brings it back a page at a time from the newest
    // message cleared.
    function clearScreen() {
        var count = msgConversationModel.count
        if (count > 0) {
            clearedBefore = Number(msgConversationModel.get(count - 1).msgTime) + 1
            pagesRequested = -1
        }
        olderPageAskedAt = undefined
        olderArriving = []
        olderHeld = false
        setMessages([])
    }

    // Shows messages (chat-page message objects, oldest first) in place of the list, from its end.
    function setMessages(messages) {
        var elements = []
        for (var i = 0; i < messages.length; ++i)
            elements.push(toElement(messages[i]))
        showElements(elements)
    }

    // Shows list elements (oldest first) in place of the list, from its end.
    function showElements(elements) {
        msgConversationModel.clear()
        imgArray = []
        for (var i = 0; i < elements.length; ++i)
            pushImage(elements[i])
        // One insertion for the whole list: the view lays out once, making the rows in sight.
        msgConversationModel.append(elements)
        showEnd()
    }

    // Shows the newest message and keeps it in sight until the person scrolls away.
    function showEnd() {
        followEnd = true
        readingAnchor = null
        keepEnd()
    }

    // Whether the view shows the newest row's end.
    function atNewest() {
        var count = msgConversationModel.count
        var last = count > 0 ? messageList.itemAtIndex(count - 1) : null
        return count === 0 || (last !== null && messageList.contentY + messageList.height >= last.y + last.height - 1)
    }

    // Puts the newest row's end at the bottom of the view (the list's top when the rows do not fill it). The view
    // makes only the rows in sight and a margin and estimates the places of the others: the end is placed by the
    // row itself, made first when it is not.
    function keepEnd() {
        var count = msgConversationModel.count
        if (count === 0)
            return
        messageList.forceLayout()
        var last = messageList.itemAtIndex(count - 1)
        if (!last) {
            messageList.positionViewAtEnd()
            last = messageList.itemAtIndex(count - 1)
            if (!last)
                return
        }
        var end = last.y + last.height - messageList.height
        var first = messageList.itemAtIndex(0)
        if (first)
            end = Math.max(end, first.y - messageList.headerItem.height)
        if (Math.abs(messageList.contentY - end) > 0.5)
            messageList.contentY = end
    }

    // The row at the top of the view (the first one there that is not leaving, the ids of leaving) as the
    // anchor {id, offset} that keeps it on the screen; null when the list has no such row. Above the first row
    // (the view at its top), the first row, below the header.
    function anchorAtTop(leaving) {
        var top = messageList.indexAt(messageList.width / 2, messageList.contentY + 1)
        if (top < 0 && msgConversationModel.count > 0 && messageList.contentY < messageList.originY + 1)
            top = 0
        var topItem = top >= 0 ? messageList.itemAtIndex(top) : null
        var offset = topItem ? topItem.y - messageList.contentY : 0
        for (var i = top; i >= 0 && i < msgConversationModel.count; ++i) {
            var element = msgConversationModel.get(i)
            var id = String(element.msgId || element.localMsgId || "")
            if (leaving.indexOf(id) < 0 && leaving.indexOf(String(element.localMsgId)) < 0)
                return {"id": id, "offset": offset, "row": i}
            offset = Math.max(offset, 0) // the next row takes the leaving one's place, its start in view
        }
        return null
    }

    // Puts the anchored row back at its place on the screen, by the row itself (made first when it is not).
    function holdAnchor() {
        if (!readingAnchor)
            return
        var row = indexOfMessage(readingAnchor.id, readingAnchor.row)
        if (row < 0) {
            readingAnchor = null
            return
        }
        readingAnchor.row = row
        messageList.forceLayout()
        var item = messageList.itemAtIndex(row)
        if (!item) {
            messageList.positionViewAtIndex(row, ListView.Beginning)
            item = messageList.itemAtIndex(row)
            if (!item)
                return
        }
        var target = item.y - readingAnchor.offset
        // Within the content: a row that cannot stay (too little below it) goes no further than the end, and none
        // above the first row's header.
        var count = msgConversationModel.count
        var last = messageList.itemAtIndex(count - 1)
        if (last)
            target = Math.min(target, last.y + last.height - messageList.height)
        var first = messageList.itemAtIndex(0)
        if (first)
            target = Math.max(target, first.y - messageList.headerItem.height)
        if (Math.abs(messageList.contentY - target) > 0.5)
            messageList.contentY = target
    }

    // Runs change (a removal or a replacement of rows) and keeps what the person reads where it was: a view at
    // its end stays at the end; otherwise the row at the top of the view, or the first row after it that stays,
    // keeps its place on the screen, also while the rows reach their new heights.
    function keepReadingPosition(change, leaving) {
        var atEnd = followEnd || atNewest()
        var anchor = atEnd ? null : anchorAtTop(leaving)
        change()
        if (atEnd) {
            showEnd()
            return
        }
        readingAnchor = anchor
        holdAnchor()
    }

    // The older page that has come goes in above the rows.
    function insertOlderArrived() {
        var elements = olderArriving
        olderArriving = []
        insertOlder(elements)
    }

    // Older messages (list elements, oldest first) go in above the rows, which keep their places on the screen;
    // into an empty list (after 清屏) they come as a chat opens, the newest message in sight.
    function insertOlder(elements) {
        if (elements.length === 0)
            return
        if (msgConversationModel.count === 0) {
            showElements(elements)
            return
        }
        var pictures = []
        for (var i = 0; i < elements.length; ++i)
            if (isImage(elements[i]))
                pictures.push(pictureOf(elements[i]))
        imgArray = pictures.concat(imgArray)
        var anchor = anchorAtTop([])
        msgConversationModel.insert(0, elements)
        readingAnchor = anchor
        holdAnchor()
    }

    // Takes the rows of deleted messages out; the other rows keep their places on the screen.
    function removeMessages(ids) {
        var gone = []
        keepReadingPosition(function () {
            for (var i = 0; i < ids.length; ++i) {
                var row = indexOfMessage(ids[i])
                if (row < 0)
                    continue
                var element = msgConversationModel.get(row)
                if (isImage(element))
                    gone.push(element.localFilePath)
                msgConversationModel.remove(row)
                var chosen = deleteMultipMsgId.indexOf(ids[i])
                if (chosen >= 0) {
                    var left = deleteMultipMsgId.slice()
                    left.splice(chosen, 1)
                    deleteMultipMsgId = left
                }
            }
        }, ids)
        if (gone.length > 0)
            imgArray = imgArray.filter(function (picture) { return gone.indexOf(picture.imgUrl) < 0 })
    }

    function requestOlder() {
        if (!hasOlderPages)
            return
        // What the service holds comes first, at once.
        if (olderHeld && msgConversationModel.count > 0) {
            var first = msgConversationModel.get(0)
            var held = ConversationService.getConversationMsgListPart(itemKey, String(first.msgId || first.localMsgId),
                                                                      listedPart)
            olderHeld = held.length === listedPart
            if (held.length > 0) {
                followEnd = false
                for (var i = 0; i < held.length; ++i)
                    toElement(held[i])
                insertOlder(held)
                return
            }
        }
        var oldest = msgConversationModel.count > 0 ? msgConversationModel.get(0).msgTime : clearedBefore
        if (oldest === undefined || oldest === olderPageAskedAt)
            return
        olderPageAskedAt = oldest
        // The older messages come in above the reading position, which stays where it is.
        followEnd = false
        ++pagesRequested
        ConversationService.getMessageListModelPagedata(chatMode, chatType, itemKey, oldest)
    }

    // The group's detail: the conversation service's (member count, join requests, removal) with the name and
    // remark the group service keeps; null when the conversation service knows no such group.
    function groupDetail() {
        if (itemKey === "")
            return null
        var detail = typeof ConversationService.getGroupDetail === "function"
                ? ConversationService.getGroupDetail(itemKey) : null
        if (!detail || detail.groupOwnerId === undefined)
            return null
        var merged = {}
        var named = GroupService.getGroupDetail(itemKey) || {}
        for (var key in named)
            merged[key] = named[key]
        for (key in detail)
            merged[key] = detail[key]
        return merged
    }

    function updateTitle() {
        var newTitle = ""
        if (chatMode === ChatMode.GROUP) {
            var detail = groupDetail()
            groupModel = detail
            var name = detail ? String(detail.groupRemark || detail.groupName || "") : ""
            if (name === "") {
                console.log("ChatOutputPanel onCompleted groupModel is null:", itemKey)
                newTitle = ConversationService.getConversationName(itemKey) || itemName
            } else {
                newTitle = name + "(" + (detail.groupNumMember || 0) + ")"
            }
        } else if (chatType === ChatType.FILEHELPER) {
            newTitle = "文件小助手"
        } else {
            friendModel = ContactService.getContactDetail(friendId)
            if (friendModel && friendModel.userRemark)
                newTitle = friendModel.userRemark
            else if (friendModel && friendModel.userName)
                newTitle = friendModel.userName
            else
                newTitle = itemName
        }
        if (newTitle !== title) {
            title = newTitle
            MainPageEvents.setWindowRemark(title)
        }
    }

    function openSetting() {
        if (chatMode === ChatMode.GROUP) {
            if (!groupModel || groupModel.isRemoved !== true)
                MainWindowEvents.openDrawer("qrc:/pages/drawer/GroupDetailPage.qml",
                                            {"itemKey": itemKey, "groupId": friendId})
        } else if (chatMode === ChatMode.SINGLE) {
            MainWindowEvents.openDrawer("qrc:/pages/drawer/ChatSettingPage.qml",
                                        {"friendId": friendId, "friendName": title, "friendPhoto": itemPhoto})
        }
    }

    function setMultipleSelection(on) {
        multipSelected = on
        for (var i = 0; i < msgConversationModel.count; ++i)
            msgConversationModel.setProperty(i, "seleceted", false)
        if (!on)
            exitDeleteMultipMsg()
        else
            sigShowMultipMessage()
    }

    function exitDeleteMultipMsg() {
        multipSelected = false
        deleteMultipMsgId = []
        sigEnableDel(false)
    }

    function chooseMessage(id, chosen) {
        var ids = deleteMultipMsgId.slice()
        var at = ids.indexOf(id)
        if (chosen && at < 0)
            ids.push(id)
        else if (!chosen && at >= 0)
            ids.splice(at, 1)
        deleteMultipMsgId = ids
        var row = indexOfMessage(id)
        if (row >= 0)
            msgConversationModel.setProperty(row, "seleceted", chosen)
        sigEnableDel(ids.length > 0)
    }

    // A body's forward: a sticker goes through the sticker forward, any other message as it is. The service
    // finds the source in this conversation's list by its msgId.
    function forwardMessage(message) {
        var face = message && message.msgType === MsgType.FACE
        var dialog = Units.create("ChatOutputPanel", "qrc:/panels/message/ForwardSelectDialog.qml", chatOutputPanel,
                                  {"titleText": "转发消息", "operationType": face ? 2 : 0, "forwardItemKey": itemKey,
                                   "localMsgId": message ? String(message.msgId || message.localMsgId || "") : "",
                                   "chatMode": chatMode, "chatType": chatType})
        // A closed dialog goes at once, not with the chat panel later.
        if (dialog)
            dialog.closing.connect(function () { dialog.destroy() })
        return dialog
    }

    // A group's members name the senders who are not friends and fill the mention list: asked for once the
    // chat opens, unless the group service holds them already.
    function loadGroupMembers() {
        if (chatMode !== ChatMode.GROUP || friendId === "")
            return
        var own = GroupService.getGroupMemberModel(friendId, AccountSerivce.getLoginUserId())
        if (!own || own.userId === undefined)
            GroupService.getGroupMemberList(friendId)
    }

    Component.onCompleted: {
        console.log("ChatOutputPanel onCompleted itemKey:", itemKey, "chatMode:", chatMode, "chatType:", chatType,
                    "friendId:", friendId)
        loadGroupMembers()
        updateTitle()
        // The row's @-me flag comes with the opening (showAtMe); the conversation's model may still hold it.
        var conversation = ConversationService.getConversationModel(itemKey)
        showAtMe = chatMode === ChatMode.GROUP
                && (showAtMe || (conversation !== null && conversation.isAtMsg === true))
        if (privateMessage)
            ConversationService.getPrivateMessageListModel(itemKey)
        else if (itemKey !== "")
            ConversationService.getMessageListModel(itemKey)
    }
    Component.onDestruction: MainWindowEvents.closeDrawer()

    ListModel {
        id: msgConversationModel
    }

    Connections {
        target: ConversationService
        ignoreUnknownSignals: true
        function onSigConversationMessageSuccess() {
            chatOutputPanel.fillList()
        }
        // An older page comes newest first, message by message at once: it goes into the list as a whole.
        function onSigPageMessage(message) {
            if (message.conversationId !== chatOutputPanel.itemKey)
                return
            if (chatOutputPanel.olderArriving.length === 0)
                Qt.callLater(chatOutputPanel.insertOlderArrived)
            chatOutputPanel.olderArriving.unshift(chatOutputPanel.toElement(message))
        }
        function onSignalUIAddMessage(message) {
            if (message.conversationId !== chatOutputPanel.itemKey)
                return
            // The first page arrives message by message, its page total stored before them: older pages can
            // be asked for from then on.
            chatOutputPanel.pageTotal = ConversationService.getCurrentMessagePageTotal(chatOutputPanel.itemKey)
            msgConversationModel.append(chatOutputPanel.toElement(message))
            chatOutputPanel.pushImage(message)
            chatOutputPanel.showEnd()
        }
        // A message changed (its link analysed, sent again, recalled): its row is replaced where it stands.
        function onSignalUIAddLinkMessage(message) {
            var row = chatOutputPanel.indexOfMessage(message.localMsgId)
            if (row >= 0)
                chatOutputPanel.keepReadingPosition(function () {
                    msgConversationModel.set(row, chatOutputPanel.toElement(message))
                }, [])
        }
        function onSigMessagesRemoved(conversationId, msgIds) {
            if (conversationId === chatOutputPanel.itemKey)
                chatOutputPanel.removeMessages(msgIds)
        }
        function onSigUpdateMessageStatus(conversationId, msgId, msgStatus) {
            var row = chatOutputPanel.indexOfMessage(msgId)
            if (row >= 0)
                msgConversationModel.setProperty(row, "msgState", msgStatus)
        }
        function onSigUpdateMessageLocalFilePath(msgId, localFilePath) {
            var row = chatOutputPanel.indexOfMessage(msgId)
            if (row >= 0)
                msgConversationModel.setProperty(row, "localFilePath", localFilePath)
        }
        function onSigUIUpdatedGroupName(conversationId, newGroupName) {
            if (conversationId === chatOutputPanel.itemKey)
                chatOutputPanel.updateTitle()
        }
        function onSigUIUpdatedGroupRemark(conversationId, newGroupRemark) {
            if (conversationId === chatOutputPanel.itemKey)
                chatOutputPanel.updateTitle()
        }
        function onSigUpdateFriendName(userId, newFriendName) {
            if (userId === chatOutputPanel.friendId)
                chatOutputPanel.updateTitle()
        }
        function onSignalUpdateGroupMember(groupId, numbers) {
            if (groupId === chatOutputPanel.friendId)
                chatOutputPanel.updateTitle()
        }
        function onSigUpdateMemeberInfo(conversationId, userId, newName, newPhoto) {
            // Rows made again after scrolling read the element: it keeps the new name and photo.
            for (var i = 0; i < msgConversationModel.count; ++i) {
                if (String(msgConversationModel.get(i).from) !== userId)
                    continue
                msgConversationModel.setProperty(i, "senderName", newName)
                msgConversationModel.setProperty(i, "senderPhoto", newPhoto)
            }
        }
        function onSigGroupNewApply(conversationId, isNew) {
            if (conversationId === chatOutputPanel.itemKey)
                chatOutputPanel.groupModel = chatOutputPanel.groupDetail()
        }
        function onSignalUpdateGroupIsRemover(conversationId, isRemover) {
            if (conversationId === chatOutputPanel.itemKey) {
                chatOutputPanel.groupModel = chatOutputPanel.groupDetail()
                MainWindowEvents.closeSubWindow()
            }
        }
    }

    // The title itself stands in the window's title row (setWindowRemark); the bar holds the chat's settings.
    Rectangle {
        id: titleBar
        objectName: "chatTitleBar"
        width: parent.width
        height: 32 * Theme.dp
        color: "#FFFFFF"
        Image {
            id: settingButton
            objectName: "chatSettingButton"
            visible: !chatOutputPanel.robot
            anchors.right: parent.right
            anchors.rightMargin: 16 * Theme.dp
            anchors.verticalCenter: parent.verticalCenter
            width: 24 * Theme.dp
            height: width
            source: settingArea.containsMouse ? "qrc:/images/ico_chat_setting_sed.svg" : "qrc:/images/ico_chat_setting.svg"
            MouseArea {
                id: settingArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: chatOutputPanel.openSetting()
            }
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: "#EEEEEE"
        }
        // The banners stand in the bar, left of the settings, over no message.
        Row {
            anchors.right: settingButton.visible ? settingButton.left : parent.right
            anchors.rightMargin: 12 * Theme.dp
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8 * Theme.dp
            layoutDirection: Qt.RightToLeft

            Rectangle {
                id: atMeBanner
                objectName: "atMeBanner"
                visible: chatOutputPanel.showAtMe
                width: 90 * Theme.dp
                height: 24 * Theme.dp
                radius: height / 2
                color: "#FFFFFF"
                border.color: "#E7EBF4"
                Text {
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: "有人@我"
                    color: "#3D7EFF"
                    font.pixelSize: 12 * Theme.dp
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        ConversationService.setAtRead(chatOutputPanel.itemKey)
                        chatOutputPanel.showAtMe = false
                    }
                }
            }

            Rectangle {
                objectName: "joinApplyBanner"
                // The count of new join requests, or false.
                visible: chatOutputPanel.groupModel !== null && !!chatOutputPanel.groupModel.isNewApply
                width: 90 * Theme.dp
                height: 24 * Theme.dp
                radius: height / 2
                color: "#FFFFFF"
                border.color: "#E7EBF4"
                Text {
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: "入群申请"
                    color: "#3D7EFF"
                    font.pixelSize: 12 * Theme.dp
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: MainWindowEvents.openDrawer("qrc:/pages/drawer/JoinGroupApplyPage.qml",
                                                           {"groupId": chatOutputPanel.friendId})
                }
            }
        }
    }

    ListView {
        id: messageList
        objectName: "messageList"
        anchors.top: titleBar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        model: msgConversationModel
        // The rows in sight and a screen above and below are made; the others are made as they come near and let
        // go as they leave. A row that reaches its height after it is made (a picture loaded) keeps the row read, or
        // the end, in its place.
        cacheBuffer: Math.max(320, height)
        boundsBehavior: Flickable.StopAtBounds
        // The scroll bar moves the view as the wheel and a drag do: while it is held nothing is kept in place, and
        // the top reached with it asks for the older messages.
        ScrollBar.vertical: ScrollBar {
            id: scrollBar
            objectName: "messageScrollBar"
            onPressedChanged: pressed ? messageList.personMoves() : messageList.personStops()
        }
        readonly property bool movedByPerson: moving || flicking || scrollBar.pressed

        onContentYChanged: {
            if (atYBeginning && movedByPerson)
                chatOutputPanel.requestOlder()
        }
        onMovementStarted: personMoves()
        onMovementEnded: personStops()
        function personMoves() {
            chatOutputPanel.followEnd = false
            chatOutputPanel.readingAnchor = null
        }
        // Where the person stops, the end is followed, or else the row at the top of the view is held.
        function personStops() {
            if (movedByPerson)
                return
            chatOutputPanel.followEnd = chatOutputPanel.atNewest()
            chatOutputPanel.readingAnchor = chatOutputPanel.followEnd ? null : chatOutputPanel.anchorAtTop([])
        }
        // As rows reach their heights the end, or the anchored row, is kept in its place.
        onContentHeightChanged: Qt.callLater(messageList.keepPlace)
        onOriginYChanged: Qt.callLater(messageList.keepPlace)
        onHeightChanged: Qt.callLater(messageList.keepPlace)
        function keepPlace() {
            if (movedByPerson)
                return
            if (chatOutputPanel.followEnd)
                chatOutputPanel.keepEnd()
            else if (chatOutputPanel.readingAnchor)
                chatOutputPanel.holdAnchor()
        }

        header: Item {
            width: messageList.width
            height: chatOutputPanel.hasOlderPages ? 30 * Theme.dp : 0
            Text {
                objectName: "moreMessages"
                visible: parent.height > 0
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: "查看更多消息"
                color: "#3D7EFF"
                font.pixelSize: 12 * Theme.dp
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: chatOutputPanel.requestOlder()
                }
            }
        }

        // The row's height follows its label and body at once (no positioner, which would place them only at the
        // next polish): the view places a row it makes at its height.
        delegate: Item {
            id: msgRect
            objectName: "msgRect"
            width: messageList.width
            height: (timeLabel.visible ? timeLabel.height : 0) + bodyLoader.height
            property bool selected: model.seleceted === true
            property bool multipSelect: chatOutputPanel.multipSelected
            readonly property alias body: bodyLoader.item

            Text {
                id: timeLabel
                objectName: "msgTimeLabel"
                visible: model.isShowMsgTimeFormatted === true
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                topPadding: 8 * Theme.dp
                text: model.msgTimeFormatted || ""
                color: "#999999"
                font.pixelSize: 12 * Theme.dp
            }
            Loader {
                id: bodyLoader
                y: timeLabel.visible ? timeLabel.height : 0
                width: parent.width
                sourceComponent: chatOutputPanel.bodyComponent(model.msgType)
                onLoaded: {
                    item.messageModel = model
                    item.rowIndex = Qt.binding(function () { return index })
                    item.multipSelect = Qt.binding(function () { return msgRect.multipSelect })
                    item.selected = Qt.binding(function () { return msgRect.selected })
                    // "多选" starts the selection with the message it was chosen on.
                    item.sigMultipSelect.connect(function () {
                        chatOutputPanel.setMultipleSelection(true)
                        chatOutputPanel.chooseMessage(item.localMsgId, true)
                    })
                    item.sigMultipSelectMsgId.connect(chatOutputPanel.chooseMessage)
                    item.sigForward.connect(chatOutputPanel.forwardMessage)
                }
                height: item ? item.implicitHeight : 0
            }
        }
    }

    // A turn of the wheel towards older messages while the list rests at its top asks for the next page (the
    // list does not move, so its position tells nothing). The wheel goes on to the list.
    MouseArea {
        objectName: "olderPagesWheel"
        anchors.fill: messageList
        acceptedButtons: Qt.NoButton
        onWheel: {
            if (wheel.angleDelta.y > 0 && messageList.atYBeginning && !messageList.movedByPerson)
                chatOutputPanel.requestOlder()
            wheel.accepted = false
        }
    }
}
