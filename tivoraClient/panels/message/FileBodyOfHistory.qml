import QtQuick 2.12

// A file in the history: its icon, name and size.
HistoryBodyFrame {
    readonly property var fileContent: content()
    fileName: {
        if (fileContent.fileName)
            return String(fileContent.fileName)
        return localFile.substring(localFile.lastIndexOf("/") + 1)
    }
    fileSize: Number(fileContent.fileSize || 0)
    menuKinds: ["forward", "open", "receive", "redownload", "resend", "saveAs"]
}
