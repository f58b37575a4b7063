import QtQuick 2.12
import QtTest 1.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "qrc:/js/ExternalLinks.js" as ExternalLinks

// The shell's pages as the user first sees them: offline marks, an empty notification list, and a page
// that cannot be made.
TestCase {
    id: testCase
    name: "Pages"
    when: windowShown
    visible: true
    width: 954
    height: 694

    function createUnit(url) {
        var component = Qt.createComponent(url)
        compare(component.status, Component.Ready, component.errorString())
        return createTemporaryObject(component, testCase)
    }

    function cleanup() {
        AppBackstageEvents.setIsOnline(true)
    }

    function test_offlineAtStartIsShown() {
        AppBackstageEvents.setIsOnline(false)
        var login = createUnit("qrc:/pages/LoginPage.qml")
        var mark = findChild(login, "loginNetworkError")
        verify(mark.visible)
        compare(mark.text, "网络断开")
        var navigation = createUnit("qrc:/panels/NavigationPanel.qml")
        verify(findChild(navigation, "navigationNetworkButton").visible)

        AppBackstageEvents.setIsOnline(true)
        verify(!mark.visible)
        verify(!findChild(navigation, "navigationNetworkButton").visible)
    }

    function test_emptyNotificationListShowsOnlyItsPicture() {
        var page = createUnit("qrc:/pages/notify/SystemNotifyPage.qml")
        var list = findChild(page, "sysNotifyList")
        compare(list.count, 0)
        verify(findChild(page, "sysNotifyEmpty").visible)
    }

    function test_pageThatCannotBeMadeLeavesTheContainerEmpty() {
        var component = Qt.createComponent("qrc:/WinWindow.qml")
        var window = createTemporaryObject(component, null)
        var container = findChild(window, "mainWindowContainer")
        tryVerify(function() { return container.children.length === 1 })
        window.mainContainerClear()
        compare(window.loadPage("qrc:/pages/Missing.qml", "Missing.qml"), null)
        tryCompare(container.children, "length", 0)
    }

    function test_emojiTable() {
        compare(EmojiMap.emojiNames.length, 100)
        compare(EmojiMap.emojiCode(0), "[可爱]")
        compare(EmojiMap.emojiCode(1), "[winking]")
        compare(EmojiMap.emojiCode(71), "[666]")
        compare(EmojiMap.emojiCode(99), "[大便]")
        compare(EmojiMap.emojiCode(100), "")
        compare(EmojiMap.indexOfCode("[微笑]"), 40)
        compare(EmojiMap.indexOfCode("微笑"), -1)
        compare(EmojiMap.indexOfCode("[nothing]"), -1)
    }

    function test_onlyWebAddressesAreOpened_data() {
        return [
            {"tag": "http", "url": "http://example.test/a", "web": true},
            {"tag": "https in capitals", "url": "HTTPS://example.test/a", "web": true},
            {"tag": "leading blank", "url": "  https://example.test", "web": true},
            {"tag": "file", "url": "file:///etc/passwd", "web": false},
            {"tag": "script", "url": "javascript:alert(1)", "web": false},
            {"tag": "program", "url": "/usr/bin/xterm", "web": false},
            {"tag": "other scheme", "url": "ftp://example.test", "web": false},
            {"tag": "http inside", "url": "mailto:x?http://example.test", "web": false},
            {"tag": "empty", "url": "", "web": false}
        ]
    }

    function test_onlyWebAddressesAreOpened(data) {
        compare(ExternalLinks.isWebAddress(data.url), data.web)
        if (!data.web) {
            ignoreWarning(new RegExp("ExternalLinks: not opened, not a web address:.*"))
            compare(ExternalLinks.open(data.url), false)
        }
    }
}
