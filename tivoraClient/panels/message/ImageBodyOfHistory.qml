import QtQuick 2.12

// A picture in the history.
HistoryBodyFrame {
    // The thumbnail, else the picture itself.
    readonly property string shown: messageModel && String(messageModel.thumbnailFilePath || "") !== ""
                                    ? String(messageModel.thumbnailFilePath) : localFile
    picture: shown !== "" ? "image://syncMessageImage/" + shown : "qrc:/images/ico_img_missing.svg"
    menuKinds: ["forward", "open", "receive", "redownload", "resend", "saveAs"]
}
