import QtQuick
import QtQuick.Controls.Basic
import Qt.labs.platform as Platform
import "dialogs"

// The certificates page each program shows in its own form: the list, a
// certificate's details and its removal, and "Importar" with its choice of
// a file, a token or a cloud provider. What a token or a provider's
// "advanced" choice does is the form's (see the signals).
Page {
    id: page
    objectName: "CertificadosPage"

    property int itemNumber: 3
    property string file: "Certificados.qml"
    property int selected: -1

    // Whether rows tell connected certificates (signer-ozm has none).
    property bool showsConnections: true
    // Whether every certificate may be removed from its details.
    property bool alwaysRemovable: false
    // "Importar" as a round glyph button.
    property bool compactImportButton: false
    // The details of a token's or a connected certificate, where the form
    // has a dialog of its own for them.
    property var tokenDetails: null

    signal fileSelected(string fileName)
    // "Token" chosen in the import's choice.
    signal tokenRequested()
    // A cloud provider chosen through its advanced entry.
    signal providerAdvanced(string provider)
    // "Sim" to disconnecting a connected certificate.
    signal connectionRemovalConfirmed()

    title: qsTr("\uf2c3     Certificados")

    function showDetails(index, name, identifier, issuer, type, serial, validity, valid, connection) {
        const connected = page.showsConnections && connection === true
        const dialog = tokenDetails && (type === "A3" || connected) ? tokenDetails
                                                                     : certificateInfoDialog
        dialog.certName = name
        dialog.identifier = identifier
        dialog.issuer = issuer
        dialog.type = type
        dialog.serial = serial
        dialog.validity = validity
        dialog.valid = valid
        if (page.showsConnections)
            dialog.connection = connected
        selected = index
        dialog.open()
    }

    function confirmRemoval() {
        if (typeof certificadoModel === "undefined" || !certificadoModel)
            return
        if (certificateRemovalConfirmation.isConnectionCertificate)
            connectionRemovalConfirmed()
        else
            certificadoModel.remove(selected)
    }

    onFileSelected: function (fileName) {
        console.log("file: " + fileName)
        if (typeof importFlow !== "undefined" && importFlow)
            importFlow.importA1Certificate(fileName)
    }

    Label {
        objectName: "emptyHint"
        anchors.centerIn: parent
        font.pixelSize: 13
        visible: list_certificados.count === 0
        text: qsTr("Importe um certificado clicando no botão abaixo")
    }

    Platform.FileDialog {
        id: fileDialog
        objectName: "certificateFileDialog"
        title: "Selecione o seu certificado digital"
        nameFilters: ["Arquivo pkcs12 (*.pfx *.p12)", "Todos os Arquivos (*)"]
        onAccepted: page.fileSelected(file.toString())
    }

    CertficadosList {
        id: list_certificados
        objectName: "certificateList"
        // Room under the last row for "Importar" over the list's foot.
        paddingOnLast: false
        bottomMargin: novo_cert_botao.height + 2 * novo_cert_botao.anchors.margins
        onClicked: function (index, name, identifier, issuer, type, serial, validity, valid, connection) {
            page.showDetails(index, name, identifier, issuer, type, serial, validity, valid, connection)
        }
    }

    CertificadoInfoDialog {
        id: certificateInfoDialog
        objectName: "certificateInfoDialog"
        alwaysRemovable: page.alwaysRemovable
        onRemovalRequested: function (isConnection) {
            certificateRemovalConfirmation.isConnectionCertificate = isConnection
            certificateRemovalConfirmation.open()
        }
    }

    WarningDialog {
        id: certificateRemovalConfirmation
        objectName: "certificateRemovalConfirmation"
        x: (page.width - width) / 2
        y: (page.height - height) / 2
        warningText: "Tem certeza que deseja remover o certificado?"
        buttonAcceptText: "Sim"
        buttonRejectText: "Não"
        visibleButtonReject: true
        isConnectionCertificate: false
        onConfirm: page.confirmRemoval()
    }

    ShadowButton {
        id: novo_cert_botao
        objectName: "importButton"
        Accessible.name: "id_certificate_import"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        width: page.compactImportButton ? 48 : 110
        height: 48
        font.pixelSize: page.compactImportButton ? 18 : 16
        iconSource: "qrc:/images/import_icon.png"
        text: page.compactImportButton ? qsTr("\ue803") : qsTr("\ue803 Importar")
        onClicked: chooseCertTypePopup.open()
    }

    ChooseCertType {
        id: chooseCertTypePopup
        objectName: "chooseCertTypeImport"
        x: (page.width - width) / 2
        y: (page.height - height) / 2
        onHsmRequested: chooseHsmPopup.open()
        onFileRequested: fileDialog.open()
        onTokenRequested: page.tokenRequested()
    }

    ChooseHsm {
        id: chooseHsmPopup
        objectName: "chooseHsmImport"
        x: (page.width - width) / 2
        y: (page.height - height) / 2
        onAdvanced: function (provider) {
            page.providerAdvanced(provider)
        }
    }
}
