import QtQuick 2.12
import TivoraService 1.0

// A drawer opened with arguments it does not read: it asks for the group of an empty key.
Item {
    property var args: ({ "groupId": "g-1" })
    Component.onCompleted: GroupService.getGroupDetail(args.itemKey || "")
}
