import QtQuick 2.12
import QtWinExtras 1.0
import TivoraService 1.0

// The main window with its taskbar button, whose progress shows the data initialisation after a login.
ShellWindow {
    id: mainWindow
    objectName: "mainWindow"
    logName: "WinWindow"

    TaskbarButton {
        id: taskbarButton
        objectName: "taskbarButton"
    }

    Connections {
        target: AppBackstageEvents
        function onDataInitProgressBarValue(value, text) {
            taskbarButton.progress.visible = true
            taskbarButton.progress.value = value
            console.log("taskbarButton.value:", taskbarButton.progress.value)
        }
        function onDataInitOver() {
            taskbarButton.progress.value = 0
            taskbarButton.progress.visible = false
            console.log("winWindow onDataInitOver 0")
        }
    }
}
