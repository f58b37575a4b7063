import QtQuick 2.12
import QtTest 1.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "qrc:/js/Units.js" as Units

// The conversation row's own texts and the container's handling of a chat page that cannot be created.
TestCase {
    id: testCase
    name: "ConversationList"
    when: windowShown
    visible: true
    width: 400
    height: 300

    function createUnit(url, properties) {
        var component = Qt.createComponent(url)
        compare(component.status, Component.Ready, component.errorString())
        return createTemporaryObject(component, testCase, properties || {})
    }

    function test_rowTime_data() {
        var now = new Date(2026, 5, 15, 10, 30, 0)
        return [
            {tag: "same day", time: new Date(2026, 5, 15, 8, 5, 0), now: now, text: "08:05"},
            {tag: "yesterday", time: new Date(2026, 5, 14, 23, 59, 0), now: now, text: "昨天"},
            {tag: "two days ago", time: new Date(2026, 5, 13, 12, 0, 0), now: now, text: "26/6/13"},
            {tag: "last year", time: new Date(2025, 11, 31, 12, 0, 0), now: now, text: "25/12/31"},
            {tag: "none", time: null, now: now, text: ""},
        ]
    }

    function test_rowTime(data) {
        var row = createUnit("qrc:/panels/chat/ConversationItem.qml", {width: 300})
        compare(row.timeText(data.time, data.now.getTime()), data.text)
    }

    function test_unreadBadge_data() {
        return [
            {tag: "none", count: 0, visible: false, text: "0"},
            {tag: "one", count: 1, visible: true, text: "1"},
            {tag: "99", count: 99, visible: true, text: "99"},
            {tag: "100", count: 100, visible: true, text: "99+"},
        ]
    }

    function test_unreadBadge(data) {
        var row = createUnit("qrc:/panels/chat/ConversationItem.qml", {width: 300, itemUnreadCount: data.count})
        var badge = findChild(row, "unreadBadge")
        compare(badge.visible, data.visible)
        compare(badge.text, data.text)
    }

    function test_unitsAreCreatedByUrlAndAMissingOneGivesNull() {
        var popup = Units.create("test", "qrc:/panels/cards/UserAtPopup.qml", testCase, {}, false)
        verify(popup !== null, "a unit that exists is created")
        popup.destroy()
        ignoreWarning(new RegExp("test: qrc:/panels/nowhere.qml could not be created:.*"))
        compare(Units.create("test", "qrc:/panels/nowhere.qml", testCase, {}, false), null)
    }

    function test_lastMessageAndDraft() {
        var page = createUnit("qrc:/pages/ConversationListPage.qml", {width: 300, height: 300})
        compare(page.draftText("{}"), "", "an empty draft object shows no draft")
        compare(page.draftText({}), "")
        compare(page.draftText(""), "")
        // The chat page's draft: the input's HTML beside its text; the row shows the HTML's text.
        compare(page.draftText({content: "<html><body><p>see you</p><p>at 5</p></body></html>", text: "see you"}),
                "see you\nat 5")

        var row = createUnit("qrc:/panels/chat/ConversationItem.qml", {
            width: 300, itemMessage: JSON.stringify({msgContent: "line one\nline <b>two</b>"}),
            draftMsg: page.draftText({})})
        compare(findChild(row, "conversationMark").visible, false, "no [草稿] for {}")
        compare(findChild(row, "conversationMessage").text, "line one line <b>two</b>")
        compare(findChild(row, "conversationMessage").textFormat, Text.PlainText)

        row.draftMsg = "unsent"
        compare(findChild(row, "conversationMark").text, "[草稿]")
        compare(findChild(row, "conversationMessage").text, "unsent")
        row.isShowAtMy = true
        compare(findChild(row, "conversationMark").text, "[有人@我]")

        row.itemMessage = "not json {"
        row.isShowAtMy = false
        row.draftMsg = ""
        compare(findChild(row, "conversationMessage").text, "not json {")

        // A group row: the list model has put the sender's name in front already.
        var group = createUnit("qrc:/panels/chat/ConversationItem.qml", {
            width: 300, itemMode: ChatMode.GROUP, itemMessageSenderName: "林夕", itemMessage: "林夕:请确认"})
        compare(findChild(group, "conversationMessage").text, "林夕:请确认", "the sender's name once")
    }

    function test_failedChatPageIsLogged() {
        var container = createUnit("qrc:/pages/container/ConversationTabView.qml", {width: 300, height: 300})
        container.chatPageUrl = "qrc:/pages/NoSuchChatPage.qml"
        ignoreWarning(new RegExp("^createComponent containerPage Error: Component.Error: .*NoSuchChatPage"))
        ignoreWarning("createComponent containerPage Failed")
        var page = container.loadConversation({chatMode: 0, chatType: 0, userId: "u2", userName: "bob"})
        compare(page, null)
        compare(container.containerPage, null, "nothing is shown")
    }

    function test_chatPageCreatedWithTheConversation() {
        var container = createUnit("qrc:/pages/container/ConversationTabView.qml", {width: 300, height: 300})
        container.chatPageUrl = Qt.resolvedUrl("ChatPageProbe.qml")
        var page = container.loadConversation({chatMode: 0, chatType: 3, userId: "u1", userName: "文件小助手",
                                               isMsgTop: true})
        verify(page !== null)
        compare(page.itemKey, ConversationService.initItemKey(0, 3, "u1"))
        compare(page.friendId, "u1")
        compare(page.chatType, 3)
        compare(page.itemName, "文件小助手")
        compare(page.isMsgTop, true)
        MainPageEvents.clearConversationContainer()
        compare(container.containerPage, null)
    }

    SignalSpy {
        id: loads
        target: MainPageEvents
        signalName: "loadConversationContainer"
    }

    function test_clickOpensTheConversation() {
        loads.clear()
        var row = createUnit("qrc:/panels/chat/ConversationItem.qml", {
            width: 300, conversationKey: "0_me_u2", userOrGroupId: "u2", userOrGroupName: "bob", itemMode: 0,
            itemType: 0, isShowTopTip: true})
        mouseClick(row)
        compare(loads.count, 1)
        var args = loads.signalArguments[0][0]
        compare(args.itemKey, "0_me_u2")
        compare(args.userId, "u2")
        compare(args.itemName, "bob")
        compare(args.isMsgTop, true)

        var privateRow = createUnit("qrc:/panels/chat/ConversationItem.qml", {
            width: 300, conversationKey: "0_me_u3", userOrGroupId: "u3", loadsConversation: false})
        var clicks = createTemporaryQmlObject("import QtTest 1.12; SignalSpy { signalName: \"clicked\" }", testCase)
        clicks.target = privateRow
        mouseClick(privateRow)
        compare(clicks.count, 1)
        compare(loads.count, 1, "a private-message row opens its own container")
    }
}
