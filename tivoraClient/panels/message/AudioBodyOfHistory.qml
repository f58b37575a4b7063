import QtQuick 2.12

// A voice message in the history.
HistoryBodyFrame {
    text: "您收到了一条语音消息,请在手机端查看"
    menuKinds: ["copy"]
}
