import QtQuick 2.12
import QtQuick.Controls 2.12

// A tool tip that shows its text as written. The style's own tool tip (and the attached ToolTip.text) shows a text
// that looks like markup as styled text, and loads the pictures it names.
ToolTip {
    id: tip

    contentItem: Text {
        text: tip.text
        textFormat: Text.PlainText
        font: tip.font
        wrapMode: Text.Wrap
        color: tip.palette.toolTipText
    }
}
