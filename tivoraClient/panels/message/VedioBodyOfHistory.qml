import QtQuick 2.12

// A video in the history.
HistoryBodyFrame {
    text: "[视频]"
    menuKinds: ["forward", "open", "receive", "redownload", "resend", "saveAs", "delete"]
}
