import QtQuick
import QtQuick.Controls.Basic

// signer-ozm's choice of cloud provider; the one-time code is asked next.
Popup {
    id: dialog

    property string _title: "Importação"
    property string warningText: "Escolha o PSC do seu certificado"
    property string choiceHSM: ""

    signal advanced(string provider)

    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    width: 300
    height: 200
    padding: 0
    background: DialogBackground {}

    function advance() {
        close()
        choiceHSM = providers.currentText
        advanced(choiceHSM)
    }

    Column {
        anchors.top: parent.top
        anchors.topMargin: 12
        width: parent.width
        spacing: 10

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            font.pixelSize: 14
            font.bold: true
            text: dialog._title
        }
        Rectangle { width: parent.width; height: 1; color: "#cccccc" }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            font.pixelSize: 13
            text: dialog.warningText
        }
        ComboBox {
            id: providers
            objectName: "providers"
            Accessible.name: "id_certificate_combobox"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 180
            height: 25
            model: ["Quartox", "BirdID"]
        }
    }

    Row {
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 10

        DialogButton {
            id: rejectButton
            objectName: "rejectButton"
            text: "Cancelar"
            onClicked: dialog.close()
        }
        DialogButton {
            id: acceptButton
            objectName: "acceptButton"
            primary: true
            text: "Avançar"
            onClicked: dialog.advance()
        }
    }

    DialogKeys {
        cancelButton: rejectButton
        defaultButton: acceptButton
        active: dialog.opened
    }
}
