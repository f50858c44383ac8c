import QtQuick
import QtQuick.Controls.Basic

// Credentials of the password grant with a cloud provider: the holder's CPF or
// CNPJ (punctuation allowed) and the provider's one-time code. The screen that
// holds the dialog starts the import with them.
Popup {
    id: dialog

    property string _title: "Importação"
    property string infoText: "Credenciais para acesso ao PSC"
    property string hsm: "Quartox"
    property bool askCpf: true

    signal send(string cpf, string otp)

    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    width: 300
    height: askCpf ? 280 : 180
    padding: 0
    background: DialogBackground {}

    onOpened: (askCpf ? cpfField : otpField).forceActiveFocus()

    function clearFields() {
        cpfField.text = ""
        otpField.text = ""
    }

    function advance() {
        const cpf = cpfField.text
        const otp = otpField.text
        cpfField.forceActiveFocus()
        close()
        clearFields()
        send(cpf, otp)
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
            textFormat: Text.PlainText
            text: dialog._title
        }
        Rectangle { width: parent.width; height: 1; color: "#cccccc" }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            font.pixelSize: 13
            textFormat: Text.PlainText
            text: dialog.infoText
        }
        TextField {
            id: cpfField
            objectName: "cpfField"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: dialog.askCpf
            width: 150
            horizontalAlignment: TextInput.AlignHCenter
            font.pixelSize: 14
            // Room for a CNPJ with its punctuation.
            maximumLength: 18
            placeholderText: "CPF ou CNPJ"
            Keys.onReturnPressed: otpField.forceActiveFocus()
            Keys.onEnterPressed: otpField.forceActiveFocus()
        }
        TextField {
            id: otpField
            objectName: "otpField"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 150
            horizontalAlignment: TextInput.AlignHCenter
            maximumLength: 6
            inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
            placeholderText: "Código OTP"
            Keys.onReturnPressed: dialog.advance()
            Keys.onEnterPressed: dialog.advance()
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
            onClicked: {
                dialog.clearFields()
                dialog.close()
            }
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
