import QtQuick 2.12

// A group live notice in the history.
HistoryBodyFrame {
    text: "您收到了一条群直播消息,请在手机端查看"
    menuKinds: ["copy"]
}
