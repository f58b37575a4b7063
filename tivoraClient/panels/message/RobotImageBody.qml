import QtQuick 2.12

// A robot's picture: as any picture, never retractable.
ImageBody {
    objectName: "robotImageBody"
    canRetract: false
}
