import QtQuick
import QtQuick.Controls.Basic

// A round floating button with a soft shadow below it.
RoundButton {
    id: control

    property int shadowX: 3
    property int shadowY: 3
    property string iconSource: ""

    font.family: "fontello"
    font.pixelSize: 16
    leftPadding: 8
    rightPadding: 8

    contentItem: Item {
        Row {
            anchors.centerIn: parent
            spacing: 4
            Image {
                visible: control.iconSource !== ""
                width: 24
                height: 24
                anchors.verticalCenter: parent.verticalCenter
                source: control.iconSource
                sourceSize: Qt.size(24, 24)
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                // With an image the image stands for the text's icon glyph.
                text: control.iconSource !== "" ? control.text.replace(/[\ue000-\uf8ff]/g, "").trim()
                                                : control.text
                font: control.font
                color: "#104858"
            }
        }
    }

    background: Item {
        implicitWidth: 48
        implicitHeight: 48
        Rectangle {
            x: control.shadowX
            y: control.shadowY
            width: parent.width
            height: parent.height
            radius: height / 2
            color: "#30000000"
        }
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: control.down ? "#eeeeee" : "white"
            border.color: "#dddddd"
        }
    }
}
