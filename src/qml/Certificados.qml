import QtQuick
import QtQuick.Controls.Basic
import "dialogs"

// Valmorinde's certificates page: tokens and connected certificates show
// their own details; a token or a file needs no import, which it explains.
CertificadosBase {
    id: page

    tokenDetails: certificateInfoDialogToken
    onTokenRequested: tokenSmartCardInfo.open()
    onConnectionRemovalConfirmed: certificadoModel.removeConnectionCertificate()

    CertificadoInfoDialogToken {
        id: certificateInfoDialogToken
        objectName: "certificateInfoDialogToken"
    }

    WarningDialog {
        id: tokenSmartCardInfo
        objectName: "tokenSmartCardInfo"
        x: (page.width - width) / 2
        y: (page.height - height) / 2
        _title: "Importação Token ou SmartCard"
        warningText: "Certificados em Token ou SmartCard não precisam ser importados, basta inseri-los para que sejam reconhecidos"
    }

    WarningDialog {
        id: a1Info
        objectName: "a1Info"
        x: (page.width - width) / 2
        y: (page.height - height) / 2
        _title: "Importação Certificado em Arquivo"
        warningText: "Certificados em arquivo não precisam ser importados ou excluídos pelo Valmorinde,  basta cadastrá-los ou removê-los em seu sistema operacional para que sejam reconhecidos."
        onConfirm: tokenSmartCardInfo.close()
    }
}
