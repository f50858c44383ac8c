import QtQuick
import QtQuick.Controls.Basic

Popup {
    id: dialog

    property string _title: "Importação"
    property string warningText: "Escolha o PSC do seu certificado"
    property string buttonAcceptText: "Avançar"
    property string buttonRejectText: "Cancelar"
    property bool certificateConnection: false
    property bool signBelow: false
    property string choiceHSM: ""
    property alias rejectedButton: rejectButton

    // The provider was chosen.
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
        if (!certificateConnection && typeof importFlow !== "undefined" && importFlow)
            importFlow.importHsmCertificate(choiceHSM, certificateConnection, signBelow)
        advanced(choiceHSM)
    }

    Text {
        id: titleText
        anchors.top: parent.top
        anchors.topMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        font.pixelSize: 14
        font.bold: true
        text: dialog._title
    }

    Rectangle {
        id: line
        anchors.top: titleText.bottom
        anchors.topMargin: 8
        width: parent.width
        height: 1
        color: "#cccccc"
    }

    Text {
        id: question
        anchors.top: line.bottom
        anchors.topMargin: 10
        anchors.horizontalCenter: parent.horizontalCenter
        font.pixelSize: 13
        text: dialog.warningText
    }

    ComboBox {
        id: providers
        objectName: "providers"
        Accessible.name: "id_certificate_combobox"
        anchors.top: question.bottom
        anchors.topMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        width: 250
        model: ["BirdID", "SerproID", "SafeID", "VIDaaS", "RemoteID", "DSCloud", "Syn"]
    }

    Row {
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 10

        DialogButton {
            id: rejectButton
            objectName: "rejectButton"
            text: dialog.buttonRejectText
            onClicked: dialog.close()
        }
        DialogButton {
            id: acceptButton
            objectName: "acceptButton"
            primary: true
            text: dialog.buttonAcceptText
            onClicked: dialog.advance()
        }
    }

    DialogKeys {
        cancelButton: rejectButton
        defaultButton: acceptButton
        active: dialog.opened
    }
}
