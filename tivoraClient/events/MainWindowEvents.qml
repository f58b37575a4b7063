pragma Singleton
import QtQuick 2.12

// Requests to the main window: page swaps, window states and the drawer.
QtObject {
    signal mainWinToLoginWin()
    signal loginWinToMainWin()
    signal closeMainWindow()
    signal minMainWindow()
    signal maxMainWindow()
    signal normalWindow()
    signal closeSubWindow()
    signal openDrawer(var url, var args)
    signal closeDrawer()
}
