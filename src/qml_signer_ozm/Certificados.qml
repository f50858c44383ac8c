import QtQuick
import "dialogs"

// signer-ozm's certificates page: every certificate can be removed, and the
// import reaches files, tokens and cloud providers through the password grant.
CertificadosBase {
    id: page

    itemNumber: 1
    showsConnections: false
    alwaysRemovable: true
    compactImportButton: true

    function importFromCard() {
        if (typeof importFlow !== "undefined" && importFlow)
            importFlow.importA3Certificate()
    }

    function importFromCloud(provider, identifier, code) {
        if (typeof importFlow !== "undefined" && importFlow)
            importFlow.importHsmCertificate(provider, identifier, code)
    }

    onTokenRequested: page.importFromCard()
    onProviderAdvanced: function (provider) {
        askOtpPopup.hsm = provider
        askOtpPopup.open()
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
