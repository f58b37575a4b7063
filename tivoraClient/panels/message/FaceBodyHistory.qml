import QtQuick 2.12

// A sticker in the history.
HistoryBodyFrame {
    picture: messageModel && messageModel.localFilePath !== "" ? "image://syncMessageImage/" + messageModel.localFilePath : "qrc:/images/gif/gif_default.png"
    menuKinds: ["forward", "receive", "redownload", "resend"]
}
