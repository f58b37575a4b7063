import QtQuick 2.12

// A picture in the history.
HistoryBodyFrame {
    picture: messageModel && messageModel.localFilePath !== "" ? "image://syncMessageImage/" + messageModel.localFilePath : "qrc:/images/ico_img_missing.svg"
    menuKinds: ["forward", "open", "receive", "redownload", "resend", "saveAs"]
}
