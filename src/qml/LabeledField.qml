import QtQuick
import QtQuick.Controls.Basic

Row {
    id: field
    property alias label: caption.text
    property alias text: input.text
    property alias echoMode: input.echoMode
    property alias input: input
    signal submitted()

    spacing: 8
    Label {
        id: caption
        width: 60
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: Text.AlignRight
        font.pixelSize: 12
        opacity: field.enabled ? 1 : 0.4
    }
    TextField {
        id: input
        width: 180
        font.pixelSize: 11
        passwordCharacter: "*"
        onAccepted: field.submitted()
    }
}
