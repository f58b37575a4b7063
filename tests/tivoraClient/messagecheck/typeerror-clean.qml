import QtQuick 2.12

// The same menu entry with its action a function.
Item {
    property var entry: ({ "action": function () { return "recall" } })
    Component.onCompleted: entry.action()
}
