import QtQuick 2.12
import "qrc:/js/CmdNotice.js" as CmdNotice

// A notice of the service inside a merged forward: its pieces as one plain line (the people by name: the notice
// was the forwarder's, so nobody in it is "你"), "[通知]" when it has none.
MergeBodyFrame {
    readonly property var ext: bodyContent.ext && typeof bodyContent.ext === "object" ? bodyContent.ext : {}
    readonly property string noticeText:
        CmdNotice.plainText(CmdNotice.pieces(String(ext.command || ""), ext,
                                             msgContent !== "" ? msgContent : String(bodyContent.text || ""), ""))
    placeholder: noticeText !== "" ? noticeText : "[通知]"
}
