import QtQuick 2.12
import "../../controls"

// The panel that shows the download of a new version. This unit holds its interface until the upgrade pages join the client.
CustomStackViewItem {
    objectName: "downloadUpgradePackagePanel"

    property string versionCode: ""
    property string versionName: ""
}
