import QtQuick

Flickable {
    id: certRow

    property string name: ""
    property string type: ""
    property string validity: ""
    property string identifier: ""
    property string psc: ""
    property bool connection: false
    property color _color: "#000000"
    property int itemHeigth: 60

    height: itemHeigth
    contentWidth: width
    contentHeight: itemHeigth
    clip: true
    interactive: false

    CertificateGlyph {
        id: glyph
        x: 12
        y: 10
        width: 35
        height: 30
        color: certRow._color
        opacity: 0.5
    }
    Text {
        id: nameText
        anchors.left: glyph.right
        anchors.leftMargin: 12
        anchors.top: parent.top
        anchors.topMargin: 8
        width: Math.max(10, certRow.width - 70 - identifierText.implicitWidth - 20)
        font.pixelSize: 15
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 5
        elide: Text.ElideRight
        color: certRow._color
        textFormat: Text.PlainText
        text: certRow.name
    }
    Text {
        anchors.left: nameText.left
        anchors.top: nameText.bottom
        anchors.topMargin: 2
        width: nameText.width
        font.pixelSize: 11
        opacity: 0.5
        elide: Text.ElideRight
        color: certRow._color
        textFormat: Text.PlainText
        text: (certRow.type === "HSM" ? certRow.psc : certRow.type) + " - validade: "
              + certRow.validity.substring(0, 10) + (certRow.connection ? " - Conectado" : "")
    }
    Text {
        id: identifierText
        anchors.right: parent.right
        anchors.rightMargin: 15
        anchors.top: parent.top
        anchors.topMargin: certRow.width - 70 - nameText.implicitWidth > 170 ? 20 : 30
        font.pixelSize: 13
        color: certRow._color
        textFormat: Text.PlainText
        text: certRow.identifier
    }
}
