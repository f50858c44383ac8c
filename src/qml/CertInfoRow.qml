import QtQuick
import QtQuick.Controls.Basic

Row {
    id: infoRow

    property alias label_text: label.text
    property alias value_text: value.text
    property color _color: "#000000"
    property int font_size_text: 13
    property bool isBold: false

    spacing: 10

    Label {
        id: label
        width: 70
        opacity: 0.6
        color: infoRow._color
        font.pixelSize: infoRow.font_size_text
        font.bold: infoRow.isBold
    }
    TextEdit {
        id: value
        textFormat: TextEdit.PlainText
        width: infoRow.width - 80
        readOnly: true
        selectByMouse: Qt.platform.os !== "android"
        wrapMode: TextEdit.Wrap
        color: infoRow._color
        font.pixelSize: infoRow.font_size_text
        font.bold: infoRow.isBold
    }
}
