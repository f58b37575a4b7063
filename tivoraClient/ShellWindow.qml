import QtQuick 2.12
import QtQuick.Window 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "pages"

// The client's top-level window as every desktop has it: the login page at start and after a logout, the
// main page after a login, and the drawer beside the page. WinWindow.qml and MacWindow.qml are its forms.
Window {
    id: mainWindow
    objectName: "mainWindow"

    // The window's name in log lines.
    property string logName: "WinWindow"

    property int loginWindowWidth: 320 * Theme.dp
    property int loginWindowHeight: 424 * Theme.dp
    property int mainWindowWidth: 954 * Theme.dp
    property int mainWindowHeight: 694 * Theme.dp
    property int drawerWindowWidth: 280 * Theme.dp
    property int drawerWindowHeight: mainWindowHeight
    property point clickPos: "0,0"

    title: "Tivora "
    flags: Qt.Window | Qt.FramelessWindowHint | Qt.WindowMinimizeButtonHint | Qt.WindowMaximizeButtonHint
    color: "transparent"
    width: loginWindowWidth
    height: loginWindowHeight
    visible: true

    // Creates the page at url in the page container; the container stays empty when it does not load.
    function loadPage(url, name) {
        var component = Qt.createComponent(url)
        if (component.status === Component.Ready) {
            var page = component.createObject(mainWindowContainer)
            if (page)
                page.anchors.fill = mainWindowContainer
            return page
        }
        if (component.status === Component.Error)
            console.error("createComponent " + name + " status  Component.Error:", component.errorString())
        else
            console.error("createComponent Failed")
        return null
    }

    // The page goes at once; its object is deleted when the event loop next runs.
    function mainContainerClear() {
        for (var i = mainWindowContainer.children.length - 1; i >= 0; --i) {
            var page = mainWindowContainer.children[i]
            page.visible = false
            page.parent = null
            page.destroy()
        }
    }

    function initLoginPage() {
        mainContainerClear()
        mainWindow.width = loginWindowWidth
        mainWindow.height = loginWindowHeight
        loadPage("qrc:/pages/LoginPage.qml", "LoginPage.qml")
    }

    // On a screen smaller than the window, the window stands at its top left corner: its title row, with the
    // window's buttons, stays on the screen.
    function windowToScreenCenter() {
        mainWindow.x = Math.max(0, (Screen.desktopAvailableWidth - mainWindow.width) / 2)
        mainWindow.y = Math.max(0, (Screen.desktopAvailableHeight - mainWindow.height) / 2)
    }

    // The close button: a logged-in client goes to the notification area, otherwise it ends. Where the desktop
    // has no notification area a hidden client could be neither reached nor ended: it ends then too.
    function slot_closeWindow() {
        if (AccountSerivce.isLogined() && AppCommon.isSystemTrayAvailable())
            exitToSystemTrayIcon()
        else
            AccountSerivce.exitProcess()
    }

    function slot_maxWindow() {
        if (mainWindow.visibility === Window.Maximized)
            mainWindow.showNormal()
        else
            mainWindow.showMaximized()
    }

    function slot_minWindow() {
        mainWindow.showMinimized()
    }

    function slot_normalWindow() {
        mainWindow.showNormal()
    }

    function exitToSystemTrayIcon() {
        mainWindow.hide()
    }

    function showFromSystemTrayIcon() {
        mainWindow.show()
        mainWindow.requestActivate()
    }

    function openDrawer(url, args) {
        console.log("onOpenDrawer mainWindow.width1:", mainWindow.width)
        if (!drawerWindowContainer.visible)
            mainWindow.width = mainWindow.width + drawerWindowWidth
        drawerWindowContainer.visible = true
        mainDrawerPage.loadPage(url, args)
    }

    function closeDrawer() {
        console.log("onCloseDrawer mainWindow.width1:", mainWindow.width)
        if (drawerWindowContainer.visible) {
            mainDrawerPage.clear()
            drawerWindowContainer.visible = false
            mainWindow.width = mainWindow.width - drawerWindowWidth
        }
        console.log("onCloseDrawer mainWindow.width2:", mainWindow.width)
        console.log(logName + " onCloseDrawer drawerWindowContainer.visible:", drawerWindowContainer.visible)
    }

    onActiveChanged: {
        console.log(logName + " onActiveChanged active:", active)
        AppBackstageEvents.setIsActiveOfMainWindow(active)
        if (active)
            AppBackstageEvents.setIsStopTaskbarFlashing(true)
    }

    onClosing: {
        close.accepted = false
        AccountSerivce.exitProcess()
    }

    Component.onCompleted: {
        console.log(logName.toLowerCase() + "::Component.onCompleted:")
        initLoginPage()
        windowToScreenCenter()
    }

    CursorPosProvider {
        id: cursorPosProvider
    }

    Rectangle {
        id: windowBorder
        anchors.fill: parent
        color: "#FFFFFF"
        border.color: "#e3e7ef"
        border.width: 1
    }

    MouseArea {
        id: dragArea
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton

        onPressed: {
            mainWindow.clickPos = Qt.point(mouse.x, mouse.y)
            console.log("Window onPressed mouse.x:", mouse.x)
            console.log("Window onPressed cursorPosProvider.cursorPos().x:", cursorPosProvider.cursorPos().x)
            console.log("Window onPressed mainWindow.x:", mainWindow.x)
        }
        onPositionChanged: {
            var cursor = cursorPosProvider.cursorPos()
            mainWindow.x = cursor.x - mainWindow.clickPos.x
            mainWindow.y = cursor.y - mainWindow.clickPos.y
        }
    }

    // While the window is destroyed, its content item goes before these items and their bindings are evaluated
    // once more without a parent: they then let go of their anchors instead of reading from nothing.
    Item {
        id: mainWindowContainer
        objectName: "mainWindowContainer"
        anchors.left: parent ? parent.left : undefined
        anchors.top: parent ? parent.top : undefined
        anchors.bottom: parent ? parent.bottom : undefined
        anchors.margins: 1
        width: parent ? parent.width - (drawerWindowContainer.visible ? drawerWindowWidth : 0) - 2 : 0
    }

    Rectangle {
        id: drawerWindowContainer
        objectName: "drawerWindowContainer"
        visible: false
        anchors.right: parent ? parent.right : undefined
        anchors.top: parent ? parent.top : undefined
        anchors.bottom: parent ? parent.bottom : undefined
        anchors.margins: 1
        width: drawerWindowWidth
        color: "#ffffff"

        MainDrawerPage {
            id: mainDrawerPage
            anchors.fill: parent
        }

        Rectangle {
            id: drawerClose
            objectName: "drawerClose"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 8 * Theme.dp
            width: 24 * Theme.dp
            height: 24 * Theme.dp
            radius: 2 * Theme.dp
            color: drawerCloseArea.containsMouse ? "#FF3E3D" : "transparent"

            Image {
                anchors.centerIn: parent
                width: 12 * Theme.dp
                height: 12 * Theme.dp
                source: drawerCloseArea.containsMouse ? "qrc:/images/ico_close_sed.svg" : "qrc:/images/ico_win_close.svg"
            }

            MouseArea {
                id: drawerCloseArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: MainWindowEvents.closeDrawer()
            }
        }
    }

    Connections {
        target: MainWindowEvents
        function onLoginWinToMainWin() {
            console.log("mainWindow onLoginSucceed")
            mainContainerClear()
            mainWindow.width = mainWindowWidth
            mainWindow.height = mainWindowHeight
            loadPage("qrc:/pages/MainPage.qml", "MainPage.qml")
            windowToScreenCenter()
        }
        function onMainWinToLoginWin() {
            closeDrawer()
            initLoginPage()
            windowToScreenCenter()
        }
        function onCloseMainWindow() {
            slot_closeWindow()
        }
        function onMinMainWindow() {
            slot_minWindow()
        }
        function onMaxMainWindow() {
            slot_maxWindow()
        }
        function onNormalWindow() {
            slot_normalWindow()
        }
        function onCloseSubWindow() {
            closeDrawer()
        }
        function onOpenDrawer(url, args) {
            openDrawer(url, args)
        }
        function onCloseDrawer() {
            closeDrawer()
        }
    }

    // The window requests of the pages that ask the application's events (the chat page's history drawer,
    // the screenshot's hiding of the window).
    Connections {
        target: AppBackstageEvents
        function onSignal_openDrawer(url, args) {
            openDrawer(url, args)
        }
        function onSignal_closeDrawer() {
            closeDrawer()
        }
        function onSignal_minMainWindow() {
            slot_minWindow()
        }
        function onSignal_maxMainWindow() {
            slot_maxWindow()
        }
    }

    Connections {
        target: AccountSerivce
        function onLogoutToUI() {
            console.log(logName + " onLogoutToUI")
            closeDrawer()
            initLoginPage()
            windowToScreenCenter()
            showFromSystemTrayIcon()
        }
    }

    Connections {
        target: AppCommon
        function onScreenDpiChanged(rate) {
            console.log("onScreenDpiChanged:", rate)
        }
    }
}
