import QtQuick 2.12
import QtQuick.Controls 2.12

// A separator line between the entries of a message's context menu.
MenuSeparator {
    padding: 0
    topPadding: 2
    bottomPadding: 2
}
