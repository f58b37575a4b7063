import QtQuick 2.12

// The settings menu. This unit holds its place in the main page until it joins the client.
Rectangle {
    objectName: "settingPage"

    color: "#FFFFFF"
}
