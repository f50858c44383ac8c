import QtQuick
import QtQuick.Controls.Basic

ListView {
    id: list_certificados

    property bool paddingOnLast: true
    property bool isTokenizar: false
    property int itemSelectedTokenizar: -1
    property bool isOTP: false
    property bool showAndroidOptions: false
    property var otpCert
    property int itemHeigth: 50
    property int itemLongHeigth: 110
    // signer-ozm words the line under the name its own way.
    property bool signerOzmRows: false

    signal clicked(int index, string name, string identifier, string issuer, string type,
                   string serial, string validity, bool valid, bool connection)

    clip: true
    spacing: 10
    anchors.fill: parent
    model: typeof certificadoModel !== "undefined" ? certificadoModel : null
    ScrollIndicator.vertical: ScrollIndicator {}

    delegate: ItemDelegate {
        id: row
        objectName: "certificateRow"
        Accessible.name: "id_certificate_delegate"

        readonly property bool hiddenRow: list_certificados.isTokenizar && model.type === "A3"
        readonly property color rowColor: !model.valid ? "#ea4335"
                                          : (model.connection ? "#0E7B0D" : "#000000")
        readonly property bool lastRow: index === list_certificados.count - 1
        readonly property string nameLine: model.name
                                           + (model.statusDescription ? " - " + model.statusDescription : "")

        width: ListView.view.width
        height: hiddenRow ? 0 : (list_certificados.paddingOnLast && lastRow
                                 ? list_certificados.itemLongHeigth : list_certificados.itemHeigth + 5)
        visible: !hiddenRow
        padding: 0

        background: Rectangle {
            color: row.down ? "#f4f7f8" : "transparent"
            radius: 8
            border.width: list_certificados.isTokenizar
                          && index === list_certificados.itemSelectedTokenizar ? 2 : 0
            border.color: "#003997"
            Rectangle {
                visible: index > 0 && !list_certificados.isOTP
                anchors.top: parent.top
                anchors.topMargin: -5
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 10
                anchors.rightMargin: 10
                height: 1
                color: "#eeeeee"
            }
        }

        contentItem: Item {
            CertificateGlyph {
                id: glyph
                objectName: "certificateGlyph"
                x: 12
                y: 8
                width: 35
                height: 30
                color: row.rowColor
                opacity: 0.5
            }
            Text {
                id: nameText
                visible: model.name !== ""
                anchors.left: glyph.right
                anchors.leftMargin: 12
                anchors.top: parent.top
                anchors.topMargin: 6
                width: Math.max(10, row.width - 70 - identifierText.implicitWidth - 20)
                font.pixelSize: 15
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 5
                elide: Text.ElideRight
                color: row.rowColor
                textFormat: Text.PlainText
                text: row.nameLine
            }
            Text {
                visible: model.name !== ""
                anchors.left: nameText.left
                anchors.top: nameText.bottom
                anchors.topMargin: 2
                width: nameText.width
                font.pixelSize: 11
                opacity: 0.5
                elide: Text.ElideRight
                color: row.rowColor
                textFormat: Text.PlainText
                text: list_certificados.signerOzmRows
                      ? model.type + " - válido até " + String(model.validity).substring(0, 10)
                      : (model.type === "HSM" ? model.psc : model.type)
                        + " - validade: " + String(model.validity).substring(0, 10)
                        + (model.connection ? " - Conectado" : "")
            }
            Text {
                id: identifierText
                visible: model.name !== ""
                anchors.right: parent.right
                anchors.rightMargin: 15
                anchors.top: parent.top
                anchors.topMargin: row.width - 70 - nameText.implicitWidth > 170 ? 20 : 30
                font.pixelSize: 13
                color: row.rowColor
                textFormat: Text.PlainText
                text: model.identifier
            }
        }

        onClicked: list_certificados.clicked(index, model.name, model.identifier, model.issuer,
                                             model.type, model.serial, model.validity,
                                             model.valid, model.connection === true)
    }
}
