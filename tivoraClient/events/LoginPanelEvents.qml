pragma Singleton
import QtQuick 2.12

// Switches the login page between its two login panels.
QtObject {
    signal toShortcutLoginPanel(var properties)
    signal toQRCodeLoginPanel()
}
