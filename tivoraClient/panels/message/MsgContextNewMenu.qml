import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraUIEvents 1.0

// The context menu of stickers, user cards and link cards: every entry comes from the menu script.
Menu {
    id: msgMenu
    width: 120 * Theme.dp
}
