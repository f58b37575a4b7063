import QtQuick 2.12
import QtTest 1.12
import TivoraUIEvents 1.0
import TivoraService 1.0

// The main window swaps its pages: the login page at start, the main page after a login, and back.
TestCase {
    id: testCase
    name: "Window"
    when: windowShown

    function pageIn(window) {
        var container = findChild(window, "mainWindowContainer")
        var shown = []
        for (var i = 0; i < container.children.length; ++i) {
            if (container.children[i].visible)
                shown.push(container.children[i].objectName)
        }
        return shown.join(",")
    }

    function test_pagesSwapOnLoginAndLogout() {
        var component = Qt.createComponent("qrc:/WinWindow.qml")
        compare(component.status, Component.Ready, component.errorString())
        var window = createTemporaryObject(component, null)
        verify(window)
        tryVerify(function() { return pageIn(window) === "loginPage" })

        MainWindowEvents.loginWinToMainWin()
        tryVerify(function() { return pageIn(window) === "mainPage" }, 5000, "shown: " + pageIn(window))
        tryVerify(function() { return findChild(window, "loginPage") === null })

        AccountSerivce.logoutToUI()
        tryVerify(function() { return pageIn(window) === "loginPage" }, 5000, "shown: " + pageIn(window))
        tryVerify(function() { return findChild(window, "mainPage") === null })
    }
}
