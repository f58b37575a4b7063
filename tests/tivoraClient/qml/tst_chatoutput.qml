import QtQuick 2.12
import QtTest 1.12
import TivoraUIEvents 1.0
import TivoraService 1.0

// The chat output panel draws each message with the body of its type, and the bodies' own rules.
TestCase {
    id: testCase
    name: "ChatOutput"
    when: windowShown
    visible: true
    width: 800
    height: 600

    function createUnit(url, properties) {
        var component = Qt.createComponent(url)
        compare(component.status, Component.Ready, component.errorString())
        return createTemporaryObject(component, testCase, properties || {})
    }

    function message(type, extra) {
        var m = {localMsgId: "L" + type, msgId: "M" + type, from: "2", to: "1", senderName: "bob", senderPhoto: "",
                 chatMode: 0, chatType: 0, msgType: type, msgState: MsgState.SUCCESS, msgTime: 1700000000000,
                 msgContent: "content " + type, isSyncMsg: false, isReaded: true, conversationId: "0_1_2",
                 isSelfMsg: false, msgTimeFormatted: "", isShowMsgTimeFormatted: false, msgBody: [],
                 processValue: 0, thumbnailFilePath: "", localFilePath: "", msgLinkStatus: 0, extData: ""}
        for (var key in extra || {})
            m[key] = extra[key]
        return m
    }

    function test_bodyPerType_data() {
        return [
            {tag: "TEXT", type: MsgType.TEXT, mode: 0, body: "textBody"},
            {tag: "TEXT robot", type: MsgType.TEXT, mode: ChatMode.ROTBOT, body: "robotTextBody"},
            {tag: "FACE", type: MsgType.FACE, mode: 0, body: "faceBody"},
            {tag: "LOCATION", type: MsgType.LOCATION, mode: 0, body: "locationBody"},
            {tag: "IMAGE", type: MsgType.IMAGE, mode: 0, body: "imageBody"},
            {tag: "IMAGE robot", type: MsgType.IMAGE, mode: ChatMode.ROTBOT, body: "robotImageBody"},
            {tag: "VOICE", type: MsgType.VOICE, mode: 0, body: "audioBody"},
            {tag: "VIDEO", type: MsgType.VIDEO, mode: 0, body: "vedioBody"},
            {tag: "FILES", type: MsgType.FILES, mode: 0, body: "fileBody"},
            {tag: "CMD", type: MsgType.CMD, mode: 0, body: "cmdBody"},
            {tag: "RETRACT", type: MsgType.RETRACT, mode: 0, body: "retractBody"},
            {tag: "JoinGroupCardBody", type: MsgType.JoinGroupCardBody, mode: 0, body: "joinGroupCardBody"},
            {tag: "ForeignDyn", type: MsgType.ForeignDyn, mode: 0, body: "foreignDynBody"},
            {tag: "AddGroupNotice", type: MsgType.AddGroupNotice, mode: 0, body: "groupNoticeBody"},
            {tag: "GIF", type: MsgType.GIF, mode: 0, body: "gifBody"},
            {tag: "AVChat", type: MsgType.AVChat, mode: 0, body: "avChatBody"},
            {tag: "AVGroupCard", type: MsgType.AVGroupCard, mode: 0, body: "avGroupCardBody"},
            {tag: "Customize", type: MsgType.Customize, mode: 0, body: "customizeBody"},
            {tag: "UserCard", type: MsgType.UserCard, mode: 0, body: "userCardBody"},
            {tag: "LinkCard", type: MsgType.LinkCard, mode: 0, body: "linkCardBody"},
            {tag: "type outside the table", type: 99, mode: 0, body: ""},
        ]
    }

    function test_bodyPerType(data) {
        var panel = createUnit("qrc:/panels/ChatOutputPanel.qml", {width: 700, height: 500, chatMode: data.mode})
        panel.msgConversationModel.append(panel.toElement(message(data.type, {chatMode: data.mode})))
        tryCompare(panel.listView, "count", 1)
        tryVerify(function () { return panel.listView.itemAtIndex(0) !== null })
        var row = panel.listView.itemAtIndex(0)
        if (data.body === "") {
            compare(row.body, null, "no body for a type without one")
            return
        }
        verify(row.body !== null)
        compare(row.body.objectName, data.body)
        verify(row.body.implicitHeight > 0)
    }

    function test_texts() {
        var panel = createUnit("qrc:/panels/ChatOutputPanel.qml", {width: 700, height: 500})
        panel.msgConversationModel.append(panel.toElement(message(MsgType.RETRACT, {msgContent: "bob撤回了一条消息"})))
        panel.msgConversationModel.append(panel.toElement(message(MsgType.Customize)))
        panel.msgConversationModel.append(panel.toElement(message(MsgType.VOICE, {isSelfMsg: true})))
        tryCompare(panel.listView, "count", 3)
        tryVerify(function () { return panel.listView.itemAtIndex(2) !== null })
        compare(findChild(panel.listView.itemAtIndex(0), "retractText").text, "bob撤回了一条消息")
        compare(findChild(panel.listView.itemAtIndex(1), "customizeText").text, "[此消息暂不支持显示，请在手机端查看]")
        compare(findChild(panel.listView.itemAtIndex(2), "audioText").text, "您发送了一条语音消息，请在手机端查看")
    }

    function test_fileBodyIcon() {
        var body = createUnit("qrc:/panels/message/FileBody.qml", {width: 600,
            messageModel: message(MsgType.FILES, {msgBody: [{msgType: 7, msgContent: {fileName: "Report.PDF",
                                                                                      fileSize: 2048}}]})})
        compare(findChild(body, "fileIcon").source, "qrc:/images/file/ico_file_type_pdf.svg")
        compare(findChild(body, "fileName").text, "Report.PDF")
        compare(findChild(body, "fileName").textFormat, Text.PlainText)
    }

    // The texts of the entries of the body's menu as it opens now (separators left out).
    function entryTexts(body) {
        var menu = body.openMenu(10, 10)
        if (!menu)
            return []
        var texts = []
        for (var i = 0; i < menu.count; ++i) {
            var item = menu.itemAt(i)
            if (item && item.text !== undefined && item.text !== "")
                texts.push(item.text)
        }
        menu.close()
        return texts
    }

    function test_menuByState() {
        var old = createUnit("qrc:/panels/message/TextBody.qml", {width: 600,
            messageModel: message(MsgType.TEXT, {isSelfMsg: true, msgState: MsgState.SUCCESS, msgTime: 1000})})
        verify(entryTexts(old).indexOf("撤回") < 0, "no recall for an old message: " + entryTexts(old))
        verify(entryTexts(old).indexOf("删除") >= 0)

        var failed = createUnit("qrc:/panels/message/TextBody.qml", {width: 600,
            messageModel: message(MsgType.TEXT, {isSelfMsg: true, msgState: MsgState.FAIL})})
        verify(entryTexts(failed).indexOf("重新发送") >= 0)

        var image = createUnit("qrc:/panels/message/ImageBody.qml", {width: 600,
            messageModel: message(MsgType.IMAGE, {msgState: MsgState.UnDownload})})
        var texts = entryTexts(image)
        verify(texts.indexOf("重新接收") >= 0, texts)
        verify(texts.indexOf("重新下载") >= 0, texts)
        verify(texts.indexOf("查看") < 0, texts)
    }

    function test_namesArePlainText() {
        var panel = createUnit("qrc:/panels/ChatOutputPanel.qml", {width: 700, height: 500, chatMode: ChatMode.GROUP})
        panel.msgConversationModel.append(panel.toElement(message(MsgType.TEXT, {
            chatMode: ChatMode.GROUP, senderName: "<img src='http://127.0.0.1:9/x.png'>",
            msgContent: "<b>bold</b>"})))
        tryCompare(panel.listView, "count", 1)
        tryVerify(function () { return panel.listView.itemAtIndex(0) !== null })
        var row = panel.listView.itemAtIndex(0)
        var name = findChild(row, "messageSenderName")
        verify(name.visible)
        compare(name.textFormat, Text.PlainText)
        var text = findChild(row, "messageText")
        compare(text.getText(0, text.length), "<b>bold</b>", "markup in a message is shown as text")
    }

    function test_menuBuiltTwiceHoldsEachEntryOnce() {
        var body = createUnit("qrc:/panels/message/FaceBody.qml", {width: 600,
            messageModel: message(MsgType.FACE, {isSelfMsg: true, msgState: MsgState.FAIL})})
        var menu = body.openMenu(10, 10)
        verify(menu !== null)
        var count = menu.count
        menu.close()
        var expected = entryTexts(body)
        compare(expected, ["多选", "重新发送", "删除"], "a failed sticker is not forwarded")
        menu = body.openMenu(10, 10)
        compare(menu.count, count, "a second opening does not add the entries again")
        menu.close()
    }

    function test_aBodysForwardOpensTheDialogForItsMessage_data() {
        return [
            {"tag": "text in a group", "type": MsgType.TEXT, "mode": ChatMode.GROUP, "operation": 0},
            {"tag": "sticker", "type": MsgType.FACE, "mode": ChatMode.SINGLE, "operation": 2}
        ]
    }

    function test_aBodysForwardOpensTheDialogForItsMessage(data) {
        var panel = createUnit("qrc:/panels/ChatOutputPanel.qml", {width: 700, height: 500, itemKey: "1_1_g5",
                                                                    chatMode: data.mode, chatType: 3})
        var dialog = panel.forwardMessage(message(data.type))
        verify(dialog)
        compare(dialog.forwardItemKey, "1_1_g5")
        compare(dialog.localMsgId, "M" + data.type, "the service finds the source by its msgId")
        compare(dialog.operationType, data.operation)
        compare(dialog.chatMode, data.mode)
        compare(dialog.chatType, 3)
        dialog.close()
        dialog.destroy()
    }

    function test_noticeLinksNeverReachTheBrowser() {
        var body = createUnit("qrc:/panels/message/CmdBody.qml", {width: 600, messageModel: message(MsgType.CMD, {
            msgContent: "<a href='https://example.com'>x</a>"})})
        var piece = findChild(body, "cmdPiece")
        compare(piece.text, "<a href='https://example.com'>x</a>", "a notice's own markup is its text")
        compare(piece.textFormat, Text.PlainText, "and is shown as text")
        compare(findChild(body, "cmdLink"), null)
        ignoreWarning("CmdBody: link not opened: https://example.com")
        compare(body.handleLink("https://example.com"), null)
    }
}
