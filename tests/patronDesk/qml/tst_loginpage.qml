import QtQuick 2.12
import QtQuick.Controls 2.12
import QtTest 1.12

// "LoginPage choosing UserLogin or ShortcutLogin": the choice for each stored agent, the real start on an empty
// database, and the quick re-login giving way to the agent login form when no password is remembered.
TestCase {
    id: testCase
    name: "LoginPage"
    when: windowShown
    width: 600
    height: 500

    function findByName(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = findByName(item.children[i], name)
            if (found)
                return found
        }
        return null
    }

    function createPage() {
        var component = Qt.createComponent("qrc:/pages/LoginPage.qml")
        compare(component.status, Component.Ready, component.errorString())
        return createTemporaryObject(component, testCase, {"width": 600, "height": 500})
    }

    function test_choice_data() {
        return [
            {"tag": "nobody stored", "account": {"userId": "0"}, "remembered": false,
             "url": "qrc:/panels/UserLogin.qml", "loginName": undefined},
            {"tag": "remembered agent", "account": {"userId": "1234", "loginName": "agent01"}, "remembered": true,
             "url": "qrc:/panels/ShortcutLogin.qml", "loginName": undefined},
            {"tag": "agent without a remembered password", "account": {"userId": "1234", "loginName": "agent01"},
             "remembered": false, "url": "qrc:/panels/UserLogin.qml", "loginName": "agent01"}
        ]
    }

    function test_choice(data) {
        var page = createPage()
        var panel = page.loginPanelFor(data.account, data.remembered)
        compare(panel.url, data.url)
        compare(panel.properties.loginName, data.loginName)
    }

    function test_emptyDatabaseShowsTheEmptyAgentForm() {
        var page = createPage()
        var stack = findByName(page, "loginStackView")
        verify(stack)
        // The version check answers (no server here), then the page loads its login panel.
        tryVerify(function() { return stack.currentItem && stack.currentItem.objectName === "userLoginPanel" }, 15000)
        compare(findByName(stack.currentItem, "txtAccount").text, "")
        compare(findByName(stack.currentItem, "txtPassword").text, "")
        // The form fills the page it was pushed on, whether the page had its size before or gets it after: its
        // 登录 stands at the same place every time.
        compare(stack.currentItem.width, stack.width)
        compare(stack.currentItem.height, stack.height)
        var button = findByName(stack.currentItem, "btnLogin")
        compare(button.mapToItem(page, 0, 0).y + button.height, page.height - 70)
    }

    Component {
        id: stackComponent
        StackView {
            anchors.fill: parent
            initialItem: "qrc:/panels/ShortcutLogin.qml"
        }
    }

    function test_quickLoginGivesWayWithoutARememberedPassword() {
        var stack = createTemporaryObject(stackComponent, testCase)
        tryVerify(function() { return stack.currentItem && stack.currentItem.objectName === "shortcutLoginPanel" })
        stack.currentItem.login()
        tryVerify(function() { return stack.currentItem && stack.currentItem.objectName === "userLoginPanel" })
    }
}
