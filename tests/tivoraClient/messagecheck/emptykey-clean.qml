import QtQuick 2.12
import TivoraService 1.0

// The same drawer reading the key its opener passes.
Item {
    property var args: ({ "groupId": "g-1" })
    Component.onCompleted: GroupService.getGroupDetail(args.groupId)
}
