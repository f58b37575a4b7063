import QtQuick 2.12

// A group card in the history.
HistoryBodyFrame {
    text: "群组名片"
}
