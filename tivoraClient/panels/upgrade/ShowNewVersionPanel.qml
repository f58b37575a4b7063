import QtQuick 2.12
import "../../controls"

// The panel that offers a new version. This unit holds its interface until the upgrade pages join the client.
CustomStackViewItem {
    objectName: "showNewVersionPanel"

    property string versionCode: ""
    property string versionName: ""
    property string versionInfo: ""
    property bool forcedUpdate: false
}
