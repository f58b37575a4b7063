import QtQuick 2.12

// A file in the history: its name.
HistoryBodyFrame {
    text: {
        var path = messageModel ? String(messageModel.localFilePath) : ""
        return "[文件] " + path.substring(path.lastIndexOf("/") + 1)
    }
    menuKinds: ["forward", "open", "receive", "redownload", "resend", "saveAs"]
}
