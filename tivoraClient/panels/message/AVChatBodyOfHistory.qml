import QtQuick 2.12

// A call in the history.
HistoryBodyFrame {
    text: "[音视频通话]"
    menuKinds: ["delete"]
}
