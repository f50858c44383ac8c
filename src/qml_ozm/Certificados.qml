import QtQuick
import QtQuick.Controls
import Qt.labs.platform as Platform
import "dialogs"

// signer-ozm's certificates page: every certificate can be removed, and the
// import reaches files, tokens and cloud providers through the password grant.
Page {
    id: page
    objectName: "CertificadosPage"

    property int itemNumber: 1
    property string file: "Certificados.qml"
    property int selected: -1

    signal fileSelected(string fileName)

    title: qsTr("\uf2c3     Certificados")

    function showDetails(index, name, identifier, issuer, type, serial, validity, valid) {
        certificateInfoDialog.certName = name
        certificateInfoDialog.identifier = identifier
        certificateInfoDialog.issuer = issuer
        certificateInfoDialog.type = type
        certificateInfoDialog.serial = serial
        certificateInfoDialog.validity = validity
        certificateInfoDialog.valid = valid
        selected = index
        certificateInfoDialog.open()
    }

    function importFromCard() {
        if (typeof importFlow !== "undefined" && importFlow)
            importFlow.importA3Certificate()
    }

    function importFromCloud(provider, identifier, code) {
        if (typeof importFlow !== "undefined" && importFlow)
            importFlow.importHsmCertificate(provider, identifier, code)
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
        onClicked: function (index, name, identifier, issuer, type, serial, validity, valid) {
            page.showDetails(index, name, identifier, issuer, type, serial, validity, valid)
        }
    }

    CertificadoInfoDialog {
        id: certificateInfoDialog
        objectName: "certificateInfoDialog"
        alwaysRemovable: true
        onRemovalRequested: certificateRemovalConfirmation.open()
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
        onConfirm: {
            if (typeof certificadoModel !== "undefined" && certificadoModel)
                certificadoModel.remove(page.selected)
        }
    }

    ShadowButton {
        id: novo_cert_botao
        objectName: "importButton"
        Accessible.name: "id_certificate_import"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        width: 48
        height: 48
        font.pixelSize: 18
        iconSource: "qrc:/images/import_icon.png"
        text: qsTr("\ue803")
        onClicked: chooseCertTypePopup.open()
    }

    ChooseCertType {
        id: chooseCertTypePopup
        objectName: "chooseCertTypeImport"
        x: (page.width - width) / 2
        y: (page.height - height) / 2
        onHsmRequested: chooseHsmPopup.open()
        onFileRequested: fileDialog.open()
        onTokenRequested: page.importFromCard()
    }

    ChooseHsm {
        id: chooseHsmPopup
        objectName: "chooseHsmImport"
        x: (page.width - width) / 2
        y: (page.height - height) / 2
        onAdvanced: function (provider) {
            askOtpPopup.hsm = provider
            askOtpPopup.open()
        }
    }

    AskOtpDialog {
        id: askOtpPopup
        objectName: "askOtpPopup"
        x: (page.width - width) / 2
        y: (page.height - height) / 2
        onSend: function (cpf, otp) {
            page.importFromCloud(hsm, cpf, otp)
        }
    }

    ChooseCertToImport {
        id: chooseCertToImportPopup
        objectName: "chooseCertToImportPopup"
    }
}
