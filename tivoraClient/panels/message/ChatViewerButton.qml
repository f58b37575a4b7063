import QtQuick 2.12
import TivoraUIEvents 1.0
import "qrc:/panels/chat"

// A button of the picture viewer: the chat tool button at the viewer's size.
ChatToolButton {
    width: 32 * Theme.dp
    height: 32 * Theme.dp
}
