import QtQuick 2.12
import QtQuick.Controls 2.12

// An item with a stack view of its own and a thin interface over it.
Item {
    id: root

    property int stackIndex: 0
    property alias stackViewRoot: stackViewRoot

    function push(item, properties) {
        return stackViewRoot.push(item, properties)
    }

    // Pops the items above the one at index (all but the first when index is out of range).
    function pop(index) {
        var target = stackViewRoot.get(index)
        return target ? stackViewRoot.pop(target) : stackViewRoot.pop(null)
    }

    function replaceRoot(item, properties) {
        stackViewRoot.clear()
        return stackViewRoot.push(item, properties)
    }

    function get(index) {
        return stackViewRoot.get(index)
    }

    function clear() {
        stackViewRoot.clear()
    }

    StackView {
        id: stackViewRoot
        anchors.fill: parent
    }
}
