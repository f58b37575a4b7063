import QtQuick 2.12
import QtTest 1.12
import TivoraUIEvents 1.0
import TivoraService 1.0

// The contact pages' own rules: the answer button of an application by its status, and the application dialog's
// message limit and greeting.
TestCase {
    id: testCase
    name: "ContactPages"
    when: windowShown
    visible: true
    width: 600
    height: 500

    function createUnit(url, properties) {
        var component = Qt.createComponent(url)
        compare(component.status, Component.Ready, component.errorString())
        return createTemporaryObject(component, testCase, properties || {})
    }

    function test_answerButtonByStatus_data() {
        return [
            {tag: "pending", status: 0, text: "通过", enabled: true},
            {tag: "friend", status: 1, text: "成为好友", enabled: false},
            {tag: "accepted", status: 2, text: "已通过", enabled: false},
            {tag: "refused", status: 3, text: "已拒绝", enabled: false},
            {tag: "other", status: 7, text: "已过期", enabled: false},
        ]
    }

    function test_answerButtonByStatus(data) {
        var page = createUnit("qrc:/pages/container/NewFriendListPage.qml")
        compare(page.buttonTextOf(data.status), data.text)
        compare(page.isEnableOf(data.status), data.enabled)

        var item = createUnit("qrc:/panels/contact/NewFriendItem.qml",
                              {"width": 400, "buttonText": data.text, "isEnable": data.enabled})
        var clicks = createTemporaryQmlObject("import QtTest 1.12; SignalSpy { signalName: \"click\" }", testCase)
        clicks.target = item
        var button = findChild(item, "newFriendButton")
        compare(findChild(item, "newFriendButtonText").text, data.text)
        mouseClick(button)
        compare(clicks.count, data.enabled ? 1 : 0, "only a pending application can be answered")
    }

    function test_messageLimitAndGreeting() {
        var dialog = createUnit("qrc:/panels/contact/AddFriendDialog.qml")
        var remaining = findChild(dialog.contentItem, "addFriendRemaining")
        compare(remaining.text, "还可输入60个字（60个英文或汉字）")
        compare(dialog.messageToSend(), "我是" + AccountSerivce.getLoginName(), "an empty message sends the greeting")

        var sixty = ""
        for (var i = 0; i < 60; ++i)
            sixty += i % 2 ? "好" : "a"
        dialog.text = sixty
        verify(remaining.text.indexOf("还可输入0个字") === 0, remaining.text)
        compare(dialog.messageToSend(), sixty)
        dialog.text = sixty + "x"
        compare(dialog.text, sixty, "input past the limit is refused")
        verify(remaining.text.indexOf("还可输入0个字") === 0)
    }
}
