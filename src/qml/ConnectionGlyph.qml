import QtQuick

// Two linked rings.
Item {
    property color color: "#104858"
    Rectangle {
        x: 2; y: parent.height * 0.3
        width: parent.width * 0.55; height: parent.height * 0.4
        radius: height / 2; color: "transparent"; border.width: 3; border.color: parent.color
    }
    Rectangle {
        x: parent.width * 0.4; y: parent.height * 0.3
        width: parent.width * 0.55; height: parent.height * 0.4
        radius: height / 2; color: "transparent"; border.width: 3; border.color: parent.color
    }
}
