import QtQuick 2.12

// The main window as macOS builds show it: without a taskbar button.
ShellWindow {
    id: mainWindow
    objectName: "mainWindow"
    logName: "MacWindow"
}
