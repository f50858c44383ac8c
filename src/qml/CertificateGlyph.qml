import QtQuick

// A small identity card drawn in one colour.
Item {
    id: glyph
    property color color: "#000000"

    Rectangle {
        anchors.fill: parent
        radius: 4
        color: "transparent"
        border.width: 2
        border.color: glyph.color
    }
    Rectangle {
        x: parent.width * 0.15
        y: parent.height * 0.25
        width: parent.width * 0.25
        height: parent.height * 0.5
        radius: width / 2
        color: glyph.color
    }
    Repeater {
        model: 3
        Rectangle {
            x: parent.width * 0.5
            y: parent.height * (0.28 + index * 0.18)
            width: parent.width * 0.35
            height: 2
            color: glyph.color
        }
    }
}
