import QtQuick
import QtQuick.Controls.Basic

Button {
    id: control
    width: 100
    height: 35
    font.pixelSize: 11
    leftPadding: 4
    rightPadding: 4
    contentItem: Text {
        text: control.text
        font: control.font
        color: "white"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 8
        elide: Text.ElideRight
    }
    background: Rectangle {
        radius: 4
        color: control.down ? "#0b3541" : "#104858"
        opacity: control.enabled ? 1 : 0.3
    }
}
