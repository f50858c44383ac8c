import QtQuick
import QtQuick.Controls.Basic

RadioButton {
    id: control
    width: 150
    font.pixelSize: 12
    opacity: enabled ? 1.0 : 0.3

    indicator: Rectangle {
        implicitWidth: 18
        implicitHeight: 18
        x: control.leftPadding
        y: parent.height / 2 - height / 2
        radius: 9
        color: "transparent"
        border.color: "#104858"
        border.width: 2

        Rectangle {
            width: 8
            height: 8
            x: 5
            y: 5
            radius: 4
            color: "#104858"
            visible: control.checked
        }
    }

    background: Item {}

    contentItem: Text {
        text: control.text
        font: control.font
        color: "#104858"
        verticalAlignment: Text.AlignVCenter
        leftPadding: 30
    }
}
