import QtQuick 2.12

// The general settings page. This unit holds its place in the main page until it joins the client.
Rectangle {
    objectName: "generalSettingPage"

    color: "#FFFFFF"
}
