import QtQuick 2.12

// A message of this kind inside a merged forward, shown by a short text.
MergeBodyFrame {
    placeholder: "[通知]"
}
