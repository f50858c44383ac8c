import QtQuick
import QtQuick.Controls.Basic

Row {
    id: infoRow

    property alias label_text: label.text
    property alias value_text: value.text
    property color _color: "#000000"

    signal tapped()

    spacing: 10

    function copyValue() {
        value.selectAll()
        value.copy()
        value.deselect()
    }

    Label {
        id: label
        width: 80
        color: infoRow._color
        font.pixelSize: 13
    }
    TextEdit {
        id: value
        textFormat: TextEdit.PlainText
        width: infoRow.width - 90
        readOnly: true
        wrapMode: TextEdit.Wrap
        selectByMouse: Qt.platform.os !== "android" && Qt.platform.os !== "ios"
        color: infoRow._color
        font.pixelSize: 13
        TapHandler { onTapped: infoRow.tapped() }
    }
}
