import QtQuick 2.12

// The list of private-message requests. This unit holds its place in the main page until it joins the client.
Rectangle {
    objectName: "privateMessagesPage"

    color: "#FFFFFF"
}
