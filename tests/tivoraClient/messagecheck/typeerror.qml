import QtQuick 2.12

// A menu entry whose action is called as a function but is not one.
Item {
    property var entry: ({ "action": "recall" })
    Component.onCompleted: entry.action()
}
