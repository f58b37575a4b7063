import QtQuick 2.12
import QtTest 1.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "qrc:/controls"
import "qrc:/pages"
import "qrc:/panels"

// The shared controls' behaviours that pages rely on.
TestCase {
    id: testCase
    name: "Controls"
    when: windowShown
    visible: true
    width: 400
    height: 300

    Component {
        id: messageDialogComponent
        MessageDialog {}
    }

    Component {
        id: progressComponent
        CircleProgressBar {
            width: 100
            height: 100
            primaryColor: "#FFFFFF"
            secondaryColor: "#3D7EFF"
        }
    }

    Component {
        id: bannerComponent
        NetworkErrorView {
            width: 400
        }
    }

    Component {
        id: navigationComponent
        NavigationPanel {
            height: 600
        }
    }

    SignalSpy {
        id: cancelSpy
        signalName: "cancel"
    }

    SignalSpy {
        id: okSpy
        signalName: "ok"
    }

    // Presses the key in the dialog's own window, once the window system has made it the active one.
    function pressInDialog(dialog, key) {
        dialog.show()
        dialog.requestActivate()
        tryVerify(function() { return dialog.active }, 10000, "the dialog window did not become active")
        var keys = findChild(dialog.contentItem, "messageDialogKeys")
        tryVerify(function() { return keys.activeFocus }, 10000, "the dialog's keys have no focus")
        waitForRendering(dialog.contentItem)
        keyClick(key)
    }

    function test_escapeCancelsWithoutACancelButton() {
        var dialog = createTemporaryObject(messageDialogComponent, testCase,
                                           {"isVisibleButtonCancel": false, "contentText": "当前已是最新版本"})
        cancelSpy.target = dialog
        okSpy.target = dialog
        cancelSpy.clear()
        okSpy.clear()
        pressInDialog(dialog, Qt.Key_Escape)
        tryCompare(cancelSpy, "count", 1)
        compare(okSpy.count, 0)
        tryCompare(dialog, "visible", false)
    }

    function test_returnAndEnterAreOk_data() {
        return [{"tag": "Return", "key": Qt.Key_Return}, {"tag": "Enter", "key": Qt.Key_Enter}]
    }

    function test_returnAndEnterAreOk(data) {
        var dialog = createTemporaryObject(messageDialogComponent, testCase)
        okSpy.target = dialog
        okSpy.clear()
        pressInDialog(dialog, data.key)
        tryCompare(okSpy, "count", 1)
        tryCompare(dialog, "visible", false)
    }

    function test_okSpansTheWidthWithoutCancel() {
        var dialog = createTemporaryObject(messageDialogComponent, testCase, {"isVisibleButtonCancel": false})
        dialog.show()
        var ok = findChild(dialog.contentItem, "btnOk")
        verify(ok)
        tryVerify(function() { return ok.width > 0 })
        compare(ok.width, ok.parent.width)
    }

    function test_circleProgressAtItsEnd_data() {
        return [
            {"tag": "full", "value": 100, "label": "100%", "leftIsArc": true},
            {"tag": "half", "value": 50, "label": "50%", "leftIsArc": false}
        ]
    }

    function test_circleProgressAtItsEnd(data) {
        var bar = createTemporaryObject(progressComponent, testCase, {"value": data.value})
        compare(bar.label.text, data.label)
        compare(bar.angle, data.value / 100 * 2 * Math.PI)
        waitForRendering(bar)
        // The ring's leftmost point is reached only in the last quarter of the sweep from the top.
        var left = 0
        tryVerify(function() {
            var image = grabImage(bar)
            left = image.pixel(Math.round(bar.centerWidth - bar.radius), Math.round(bar.centerHeight))
            return left.a > 0.5
        })
        verify(data.leftIsArc ? left.r < 0.5 : left.r > 0.9, "ring pixel " + left)
    }

    function test_unreadBadge_data() {
        return [
            {"tag": "none", "count": 0, "visible": false, "text": "0"},
            {"tag": "one", "count": 1, "visible": true, "text": "1"},
            {"tag": "99", "count": 99, "visible": true, "text": "99"},
            {"tag": "100", "count": 100, "visible": true, "text": "99+"},
            {"tag": "many", "count": 12345, "visible": true, "text": "99+"}
        ]
    }

    function test_unreadBadge(data) {
        var panel = createTemporaryObject(navigationComponent, testCase)
        ConversationService.unreadMsgCount = data.count
        var badge = findChild(panel, "navMessageRedPoint")
        verify(badge)
        compare(badge.visible, data.visible)
        compare(badge.text, data.text)
        ConversationService.unreadMsgCount = 0
    }

    function test_reconnectBannerText() {
        var banner = createTemporaryObject(bannerComponent, testCase)
        var text = findChild(banner, "networkErrorText")
        AppBackstageEvents.setIsOnline(false)
        compare(text.text, "网络连接异常")
        AppBackstageEvents.updateConnetionStatus(true)
        compare(text.text, "正在重新连接...")
        verify(!findChild(banner, "networkReconnectLink").visible)
        AppBackstageEvents.setIsOnline(true)
        compare(text.text, "网络连接异常")
        verify(findChild(banner, "networkReconnectLink").visible)
    }
}
