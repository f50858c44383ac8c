import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import "dialogs"

Popup {
    id: dialog

    property string certName: "Nome desconhecido"
    property string identifier: ""
    property string issuer: "Emissor desconhecido"
    property string validity: "Validade desconhecida"
    property string type: "A1/A3/HSM"
    property string serial: "Serial desconhecido"
    property bool valid: true
    property bool connection: false
    property int index: 1000
    property bool tokenOnly: false
    // signer-ozm offers the removal of every certificate.
    property bool alwaysRemovable: false

    signal removalRequested(bool isConnection)

    readonly property bool removable: alwaysRemovable || !tokenOnly && (Qt.platform.os === "ios"
                                                     || (type !== "A1" && !connection))

    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    width: Math.min(350, (parent ? parent.width : 370) - 20)
    height: Math.min(330, (parent ? parent.height : 350) - 20)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    padding: 0
    background: DialogBackground {}
    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 300 } }
    T.Overlay.modal: Rectangle {
        color: "black"
        opacity: 0
        NumberAnimation on opacity { from: 0; to: 0.5; duration: 300 }
    }

    Column {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 15
            font.bold: true
            text: "Detalhes do certificado"
        }
        Rectangle { width: parent.width; height: 1; color: "#aaaaaa" }
        CertInfoRow { width: parent.width; label_text: "Nome:"; value_text: dialog.certName }
        CertInfoRow {
            width: parent.width
            visible: dialog.identifier !== ""
            label_text: "CPF/CNPJ:"
            value_text: dialog.identifier
        }
        CertInfoRow {
            width: parent.width
            label_text: "Válido até:"
            value_text: dialog.validity
            _color: dialog.valid ? "#000000" : "#ea4335"
        }
        CertInfoRow { width: parent.width; label_text: "Emissor:"; value_text: dialog.issuer }
        CertInfoRow { width: parent.width; label_text: "Serial:"; value_text: dialog.serial }
        CertInfoRow {
            width: parent.width
            label_text: "Tipo:"
            value_text: dialog.type + (dialog.connection ? " - Conectado" : "")
            _color: dialog.connection ? "#0E7B0D" : "#000000"
        }
    }

    Row {
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 10

        DialogButton {
            objectName: "removeButton"
            visible: dialog.removable
            text: dialog.connection ? "Desconectar" : "Excluir"
            onClicked: {
                dialog.removalRequested(dialog.connection)
                dialog.close()
            }
        }
        DialogButton {
            id: okButton
            objectName: "okButton"
            primary: true
            text: "Ok"
            onClicked: dialog.close()
        }
    }

    DialogKeys {
        defaultButton: okButton
        active: dialog.opened
    }
}
