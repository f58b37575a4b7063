import QtQuick 2.12

// The container of the contact pages. This unit holds its place in the main page until it joins the client.
Rectangle {
    objectName: "contactTabView"

    color: "#FFFFFF"
}
