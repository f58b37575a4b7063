import QtQuick 2.12

// The feedback page. This unit holds its place in the main page until it joins the client.
Rectangle {
    objectName: "feedbackPage"

    color: "#FFFFFF"
}
