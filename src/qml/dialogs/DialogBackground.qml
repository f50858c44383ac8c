import QtQuick

// The white card behind an in-window dialog.
Rectangle {
    color: "white"
    radius: 6
    border.color: "#dddddd"
}
