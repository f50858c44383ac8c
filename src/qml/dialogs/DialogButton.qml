import QtQuick
import QtQuick.Controls.Basic

// A dialog button that Enter or Return presses.
Button {
    id: control
    property bool primary: false

    implicitHeight: 32
    leftPadding: 12
    rightPadding: 12
    font.pixelSize: 13
    focusPolicy: Qt.StrongFocus
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.primary ? "white" : "#104858"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        opacity: control.enabled ? 1.0 : 0.3
    }

    background: Rectangle {
        implicitWidth: 90
        radius: 4
        color: control.primary ? (control.down ? "#0b3541" : "#104858")
                               : (control.down ? "#e6eef0" : "white")
        border.color: "#104858"
        border.width: control.visualFocus ? 2 : 1
    }
}
