import QtQuick 2.12
import QtTest 1.12
import TivoraUIEvents 1.0
import TivoraService 1.0

// The settings and upgrade pages: the feedback counter and its cut, and the offer of a new version.
TestCase {
    id: testCase
    name: "Settings"
    when: windowShown
    visible: true
    width: 600
    height: 500

    function createUnit(url, properties) {
        var component = Qt.createComponent(url)
        compare(component.status, Component.Ready, component.errorString())
        return createTemporaryObject(component, testCase, properties || {})
    }

    function test_feedbackCounterAndCut() {
        var page = createUnit("qrc:/pages/setting/FeedbackPage.qml")
        var input = findChild(page, "txtFeedback")
        var left = findChild(page, "txtFeedbackLeft")
        var limit = SettingService.feedbackMaxLength()
        compare(limit, 499)
        compare(left.text, "(还可以输入499个字符)")

        input.forceActiveFocus()
        keyClick(Qt.Key_A)
        keyClick(Qt.Key_B)
        compare(input.text, "ab")
        compare(left.text, "(还可以输入497个字符)")

        // Pasted or typed past the limit, the text is cut to it.
        input.text = new Array(limit + 12).join("x")
        compare(input.length, limit)
        compare(left.text, "(还可以输入0个字符)")
        input.cursorPosition = input.length
        keyClick(Qt.Key_C)
        compare(input.length, limit)
        verify(input.text.indexOf("c") === -1)
    }

    function test_offerTitleAndLaterButton_data() {
        return [
            { tag: "optional", forced: false, title: "发现新版本", later: true },
            { tag: "forced", forced: true, title: "重要版本更新", later: false }
        ]
    }

    function test_offerTitleAndLaterButton(data) {
        var panel = createUnit("qrc:/panels/upgrade/ShowNewVersionPanel.qml", {
                                   "versionCode": 130, "versionName": "3.5.0", "versionInfo": "新功能",
                                   "forcedUpdate": data.forced })
        compare(findChild(panel, "newVersionTitle").text, data.title)
        compare(findChild(panel, "newVersionName").text, "V3.5.0")
        compare(findChild(panel, "newVersionInfo").text, "新功能")
        compare(findChild(panel, "btnUpdateLater").visible, data.later)
        verify(findChild(panel, "btnUpdateNow").visible)

        var dialog = createUnit("qrc:/pages/setting/NewVersionDialog.qml", {
                                    "versionCode": 130, "versionName": "3.5.0", "versionInfo": "新功能",
                                    "forcedUpdate": data.forced })
        dialog.show()
        compare(findChild(dialog, "newVersionTitle").text, data.title)
        compare(findChild(dialog, "btnUpdateLater").visible, data.later)
        dialog.close()
    }

    function test_dialogClosesOnSkip() {
        var dialog = createUnit("qrc:/pages/setting/NewVersionDialog.qml", {
                                    "versionCode": 130, "versionName": "3.5.0", "forcedUpdate": false })
        dialog.show()
        tryVerify(function() { return dialog.visible })
        ClientUpgrade.skipAppVersion(130)
        tryVerify(function() { return !dialog.visible })
    }
}
