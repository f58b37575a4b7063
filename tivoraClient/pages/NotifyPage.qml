import QtQuick 2.12

// The notification column: private-message requests, system notices and private-message conversations. This unit holds its place in the main page until it joins the client.
Rectangle {
    objectName: "notifyPage"

    color: "#FFFFFF"
}
