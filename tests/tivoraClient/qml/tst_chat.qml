import QtQuick 2.12
import QtQuick.Controls 2.12
import QtTest 1.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "qrc:/panels/message"
import "qrc:/js/MsgContextMenuScript.js" as MenuScript

// The chat page, its input box, the emoji popup, the message menus, the forward dialog and the picture viewer
// as the user drives them.
TestCase {
    id: testCase
    name: "Chat"
    when: windowShown
    visible: true
    width: 954
    height: 694

    function createUnit(url, properties) {
        var component = Qt.createComponent(url)
        compare(component.status, Component.Ready, component.errorString())
        var object = createTemporaryObject(component, testCase, properties || {})
        verify(object, url)
        return object
    }

    function entryTexts(menu) {
        var texts = []
        for (var i = 0; i < menu.count; ++i) {
            var item = menu.itemAt(i)
            if (item && item.actionText !== undefined)
                texts.push(item.actionText)
        }
        return texts
    }

    SignalSpy {
        id: emojiSpy
        signalName: "emojiInput"
    }

    SignalSpy {
        id: fileSpy
        target: ConversationService
        signalName: "insertFileToInput"
    }

    function test_emojiGridHandsBackTheCodeAndCloses_data() {
        return [
            {"tag": "row 1", "row": 1, "code": "[winking]"},
            {"tag": "row 71", "row": 71, "code": "[666]"},
            {"tag": "row 40", "row": 40, "code": "[微笑]"}
        ]
    }

    function test_emojiGridHandsBackTheCodeAndCloses(data) {
        var popup = createUnit("qrc:/panels/chat/EmojiPageView.qml")
        emojiSpy.target = popup
        emojiSpy.clear()
        popup.open()
        tryCompare(popup, "opened", true)
        var grid = findChild(popup.contentItem, "emojiGrid")
        grid.positionViewAtIndex(data.row, GridView.Contain)
        var cell = grid.itemAtIndex(data.row)
        verify(cell)
        mouseClick(cell)
        compare(emojiSpy.count, 1)
        compare(emojiSpy.signalArguments[0][0], data.code)
        compare(emojiSpy.signalArguments[0][1], 0)
        tryCompare(popup, "visible", false)
    }

    function test_switchingTabsKeepsThePopupOpen() {
        var popup = createUnit("qrc:/panels/chat/EmojiPageView.qml")
        popup.open()
        tryCompare(popup, "opened", true)
        mouseClick(findChild(popup.contentItem, "emojiTab2"))
        compare(popup.selecteIndexs, 2)
        verify(findChild(popup.contentItem, "gifBar").visible)
        verify(!findChild(popup.contentItem, "emojiBar").visible)
        mouseClick(findChild(popup.contentItem, "emojiTab1"))
        compare(popup.selecteIndexs, 1)
        verify(popup.opened)
    }

    function test_gifChoiceIsTheFilesPathInTheEmojiFolder() {
        // The folder is made up: only the chosen file's path matters here.
        ignoreWarning(/QML AnimatedImage: Error Reading Animated Image File file:\/\/\/opt\/my app\/emoji\/01_se\.gif$/)
        var bar = createUnit("qrc:/panels/chat/GifToolBar.qml", {"width": 400, "height": 300,
                                                                 "emojiFolder": "/opt/my app/emoji"})
        compare(bar.emojiPath, "file:///opt/my app/emoji/")
        emojiSpy.target = bar
        emojiSpy.clear()
        var grid = findChild(bar, "gifGrid")
        mouseClick(grid.itemAtIndex(0))
        compare(emojiSpy.signalArguments[0][0], "/opt/my app/emoji/01_se.gif")
    }

    Component {
        id: stickerBody
        Item {
            property alias menu: newMenu
            property int deleted: 0
            function deleteMenuActionFuntion() { ++deleted }
            function forwardMenuActionFuntion() {}
            function addMultipleMenuActionFuntion() {}
            function addToFaceMenuActionFunction() {}
            MsgContextNewMenu { id: newMenu }
        }
    }

    Component {
        id: mediaBody
        Item {
            property alias menu: oldMenu
            MsgContextMenu { id: oldMenu }
        }
    }

    function test_aStickerMenuBuiltTwiceHoldsEachEntryOnce() {
        var body = createTemporaryObject(stickerBody, testCase)
        var message = {"isSelfMsg": false, "msgState": MsgState.RECEIVE, "msgTime": Date.now()}
        var kinds = ["toFace", "forward", "multi", "retract", "resend", "delete"]
        MenuScript.buildMenu(body.menu, body, kinds, ruleOf(message), true)
        MenuScript.buildMenu(body.menu, body, kinds, ruleOf(message), true)
        compare(entryTexts(body.menu), ["添加到表情", "转发", "多选", "删除"])
        MenuScript.deleteMenuAction.clicked()
        compare(body.deleted, 1)
    }

    function test_menuEntriesFollowTheMessage_data() {
        var old = new Date(2020, 0, 1).getTime()
        return [
            {"tag": "own text sent long ago", "kind": "text",
             "message": {"isSelfMsg": true, "msgState": MsgState.SUCCESS, "msgTime": old},
             "absent": ["撤回", "重新发送"], "present": ["转发", "删除", "多选"]},
            {"tag": "own failed text", "kind": "text",
             "message": {"isSelfMsg": true, "msgState": MsgState.FAIL, "msgTime": old},
             "absent": ["撤回"], "present": ["重新发送"]},
            {"tag": "received image not downloaded", "kind": "media",
             "message": {"isSelfMsg": false, "msgState": MsgState.UnDownload, "msgTime": old},
             "absent": ["撤回", "重新发送"], "present": ["重新接收", "重新下载", "另存为", "查看"]},
            {"tag": "received image delivered", "kind": "media",
             "message": {"isSelfMsg": false, "msgState": MsgState.RECEIVE, "msgTime": old},
             "absent": ["重新接收", "重新下载"], "present": ["另存为", "转发"]}
        ]
    }

    // The state rules of the menus, as the bodies apply them.
    function ruleOf(message) {
        return function (kind) {
            if (kind === "retract")
                return MenuScript.retractApplies(message)
            if (kind === "resend")
                return MenuScript.resendApplies(message)
            if (kind === "receive" || kind === "redownload")
                return MenuScript.redownloadApplies(message)
            return true
        }
    }

    function test_menuEntriesFollowTheMessage(data) {
        var body = createTemporaryObject(mediaBody, testCase)
        var kinds = data.kind === "text"
                ? ["retract", "forward", "resend", "delete", "multi"]
                : ["retract", "saveAs", "forward", "open", "redownload", "resend", "receive", "delete", "multi"]
        MenuScript.buildMenu(body.menu, body, kinds, ruleOf(data.message), false)
        var texts = entryTexts(body.menu)
        for (var i = 0; i < data.absent.length; ++i)
            verify(texts.indexOf(data.absent[i]) < 0, data.absent[i] + " in " + texts)
        for (var j = 0; j < data.present.length; ++j)
            verify(texts.indexOf(data.present[j]) >= 0, data.present[j] + " not in " + texts)
        compare(texts[0], "复制")
    }

    function test_viewerSaysWhenThereIsNoPreviousOrNextPicture() {
        var pictures = [{"localMsgId": "1", "imgUrl": "qrc:/images/gif/01_se.png"},
                        {"localMsgId": "2", "imgUrl": "qrc:/images/gif/02_toukui.png"}]
        var viewer = createUnit("qrc:/panels/message/PictureBrowseView.qml", {"imgBufferArray": pictures})
        viewer.show()
        tryCompare(viewer, "visible", true)
        waitForRendering(viewer.contentItem)
        viewer.openImagePath("qrc:/images/gif/01_se.png")
        compare(viewer.currentIndex, 0)
        mouseClick(findChild(viewer.contentItem, "browsePrevious"))
        compare(viewer.pageTips, "已经是第一张了")
        mouseClick(findChild(viewer.contentItem, "browseNext"))
        compare(viewer.currentIndex, 1)
        compare(viewer.localId, "2")
        mouseClick(findChild(viewer.contentItem, "browseNext"))
        compare(viewer.pageTips, "已经是最后一张了")
        compare(viewer.currentIndex, 1)
        viewer.close()
    }

    function test_viewerShowsLocalPathsThroughItsProvider_data() {
        return [
            {"tag": "web", "path": "https://host.test/a.png", "source": "image://networkPicture/https://host.test/a.png"},
            {"tag": "shown photo", "path": "image://networkPicture/http://host.test/a.png",
             "source": "image://networkPicture/http://host.test/a.png"},
            {"tag": "local path holding http", "path": "/home/u/http/a.png",
             "source": "image://pictureBowse//home/u/http/a.png"},
            {"tag": "file URL with a space", "path": "file:///home/u/a%20b.png",
             "source": "image://pictureBowse//home/u/a b.png"}
        ]
    }

    function test_viewerShowsLocalPathsThroughItsProvider(data) {
        var viewer = createUnit("qrc:/panels/message/PictureBrowseView.qml")
        compare(viewer.sourceOf(data.path), data.source)
    }

    function test_forwardDialogSearchAndRemovingTargets() {
        var dialog = createUnit("qrc:/panels/message/ForwardSelectDialog.qml")
        dialog.show()
        tryCompare(dialog, "visible", true)
        var conversations = findChild(dialog.contentItem, "forwardConversationList")
        var search = findChild(dialog.contentItem, "forwardSearch")
        search.text = "bo"
        verify(!conversations.visible)
        verify(findChild(dialog.contentItem, "forwardSearchList").visible)
        search.text = ""
        verify(conversations.visible)
        verify(!findChild(dialog.contentItem, "forwardSearchList").visible)

        var counter = findChild(dialog.contentItem, "forwardCount")
        var bo = {"userId": "u2", "itemKey": "0_1_u2", "name": "Bo", "photo": "", "chatMode": 0, "chatType": 0}
        var team = {"userId": "g5", "itemKey": "1_1_g5", "name": "Team", "photo": "", "chatMode": 1, "chatType": 0}
        dialog.toggle(bo)
        dialog.toggle(team)
        compare(counter.text, "2/9")
        dialog.toggle(bo)
        compare(counter.text, "1/9")
        tryVerify(function() { return findChild(dialog.contentItem, "forwardRemove_g5") !== null })
        var remove = findChild(dialog.contentItem, "forwardRemove_g5")
        waitForRendering(remove)
        mouseClick(remove)
        compare(counter.text, "0/9")
        dialog.close()
    }

    function test_anUntouchedInputIsNotSent() {
        var page = createUnit("qrc:/pages/ChatPage.qml", {"width": 800, "height": 600, "itemKey": "0_1_u2",
                                                           "friendId": "u2"})
        mouseClick(findChild(page, "sendButton"))
        var tip = findChild(page, "chatTip")
        verify(tip.visible)
        compare(tip.text, "不能发送空白消息！")
    }

    function test_elevenDroppedFilesAreRefused() {
        var page = createUnit("qrc:/pages/ChatPage.qml", {"width": 800, "height": 600, "itemKey": "0_1_u2",
                                                           "friendId": "u2"})
        fileSpy.clear()
        var urls = []
        for (var i = 0; i < 11; ++i)
            urls.push("file:///etc/hostname")
        ConversationService.dropToInputMessage(page.itemKey, urls, "")
        compare(findChild(page, "chatTip").text, "单次最多发送10个文件")
        verify(!page.insertFiles(urls))
        wait(50)
        compare(fileSpy.count, 0)
    }

    function test_aMentionOfANameWithSpacesIsInsertedWhole() {
        var page = createUnit("qrc:/pages/ChatPage.qml", {"width": 800, "height": 600, "itemKey": "1_1_g9",
                                                           "friendId": "g9", "chatMode": ChatMode.GROUP})
        var input = findChild(page, "inputboxView")
        var edit = findChild(page, "txtMsg")
        edit.forceActiveFocus()
        keyClick("h")
        keyClick("@")
        keyClick("A")
        compare(input.keyWrod, "A")
        GroupService.signalAtUserInfo({"dataList": [{"userId": "u7", "userName": "Ann Lee Smith", "userPhoto": ""},
                                                    {"userId": "u8", "userName": "Al", "userPhoto": ""}]})
        tryCompare(findChild(page, "groupMemberPopup"), "opened", true)
        keyClick(Qt.Key_Return)
        compare(input.userIdArray, ["u7"])
        var html = input.getInputText()
        verify(html.indexOf("image://atUserNameToImageProvider/Ann Lee Smith_@_@_u7") >= 0, html)
        verify(html.indexOf("@A") < 0, html)
        verify(!findChild(page, "groupMemberPopup").opened)
        // A mention raised by a member's popup lands in the open page too.
        MainPageEvents.createAtInfo("Bo  Two", "u9")
        compare(input.userIdArray, ["u7", "u9"])
        verify(input.getInputText().indexOf("Bo  Two_@_@_u9") >= 0)
    }

    function test_userAtPopupRaisesTheMention() {
        var popup = createUnit("qrc:/panels/cards/UserAtPopup.qml", {"userId": "u3", "userName": "<b>Cy</b>"})
        var raised = []
        var handler = function(atUser, userId) { raised.push([atUser, userId]) }
        MainPageEvents.createAtInfo.connect(handler)
        popup.open()
        tryCompare(popup, "opened", true)
        mouseClick(popup.contentItem)
        MainPageEvents.createAtInfo.disconnect(handler)
        compare(raised, [["<b>Cy</b>", "u3"]])
        tryCompare(popup, "visible", false)
    }

    function test_mergedForwardWindowShowsTheBundle() {
        var component = Qt.createComponent("qrc:/panels/cards/ForwarHistoryMsgWindow.qml")
        var window = createTemporaryObject(component, null, {"title": "聊天记录", "chatMode": ChatMode.GROUP,
                                                             "transmitId": 12, "friendId": "g1"})
        window.show()
        FansAttentionService.signalMergerMsg([
            {"localMsgId": "1", "msgType": MsgType.TEXT, "senderName": "<b>Ann</b>", "msgContent": "hello"},
            {"localMsgId": "2", "msgType": MsgType.FACE, "senderName": "Bo", "msgBody": {"faceId": 3}}])
        var list = findChild(window.contentItem, "chatContainerList")
        tryCompare(list, "count", 2)
        var model = list.model
        compare(model.get(1).seleceted, false)
        compare(model.get(1).multipSelected, false)
        tryVerify(function() { return list.itemAtIndex(1) && list.itemAtIndex(1).height > 0 })
        var face = findChild(list.itemAtIndex(1), "chatMsgLoader").item
        compare(face.placeholder, "[表情]")
        compare(findChild(findChild(list.itemAtIndex(0), "chatMsgLoader").item, "mergeText").source, "hello")
        window.close()
    }

    // The notice window waits for its notice, then shows it, or says it was removed; without ids it waits for
    // nothing and shows its empty state.
    function test_theNoticeWindowEndsItsWait_data() {
        return [
            {"tag": "answered", "ids": {"msgId": "n1", "localMsgId": "l1"}, "answer": {"code": 0, "noticeId": "n1",
             "localMsgId": "l1", "title": "Rules", "content": "Be kind", "publisher": "Ann", "date": "2024-01-02"},
             "title": "Rules", "body": "Be kind", "removed": false},
            {"tag": "unknown to the client", "ids": {"msgId": "gone", "localMsgId": "gone-l"}, "answer": null,
             "title": "群公告标题", "body": "暂无群公告", "removed": true},
            {"tag": "no ids", "ids": {}, "answer": null, "title": "群公告标题", "body": "暂无群公告", "removed": false}
        ]
    }

    function test_theNoticeWindowEndsItsWait(data) {
        var component = Qt.createComponent("qrc:/pages/drawer/GroupPlacardView.qml")
        compare(component.status, Component.Ready, component.errorString())
        var view = createTemporaryObject(component, null)
        for (var key in data.ids)
            view[key] = data.ids[key]
        view.show()
        if (data.answer) {
            // Answered before the client's own lookup (which knows no such notice) can; another window's
            // answer is not this one's.
            ConversationService.sigCurrentGroupNotice({"code": 0, "noticeId": "other", "localMsgId": "x",
                                                       "title": "Not mine"})
            compare(view.loading, true)
            ConversationService.sigCurrentGroupNotice(data.answer)
        }
        tryCompare(view, "loading", false)
        compare(view.removed, data.removed)
        compare(findChild(view.contentItem, "placardBusy").running, false)
        compare(findChild(view.contentItem, "placardRemoved").visible, data.removed)
        compare(findChild(view.contentItem, "placardTitle").text, data.title)
        compare(findChild(view.contentItem, "placardBody").text, data.body)
        view.close()
    }
}
