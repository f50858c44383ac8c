import QtQuick
import QtQuick.Controls
import Qt.labs.platform as Platform
import "dialogs"

Page {
    id: page
    objectName: "CertificadosPage"

    property int itemNumber: 3
    property string file: "Certificados.qml"
    property int selected: -1

    signal fileSelected(string fileName)

    title: qsTr("\uf2c3     Certificados")

    function showDetails(index, name, identifier, issuer, type, serial, validity, valid, connection) {
        const dialog = (type === "A3" || connection) ? certificateInfoDialogToken : certificateInfoDialog
        dialog.certName = name
        dialog.identifier = identifier
        dialog.issuer = issuer
        dialog.type = type
        dialog.serial = serial
        dialog.validity = validity
        dialog.valid = valid
        dialog.connection = connection
        selected = index
        dialog.open()
    }

    function confirmRemoval() {
        if (typeof certificadoModel === "undefined" || !certificadoModel)
            return
        if (certificateRemovalConfirmation.isConnectionCertificate)
            certificadoModel.removeConnectionCertificate()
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
        title: "Selecione o seu certificado digital"
        nameFilters: ["Arquivo pkcs12 (*.pfx *.p12)", "Todos os Arquivos (*)"]
        onAccepted: page.fileSelected(file.toString())
    }

    CertficadosList {
        id: list_certificados
        objectName: "certificateList"
        onClicked: function (index, name, identifier, issuer, type, serial, validity, valid, connection) {
            page.showDetails(index, name, identifier, issuer, type, serial, validity, valid, connection)
        }
    }

    CertificadoInfoDialog {
        id: certificateInfoDialog
        objectName: "certificateInfoDialog"
        onRemovalRequested: function (isConnection) {
            certificateRemovalConfirmation.isConnectionCertificate = isConnection
            certificateRemovalConfirmation.open()
        }
    }

    CertificadoInfoDialogToken {
        id: certificateInfoDialogToken
        objectName: "certificateInfoDialogToken"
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

    ShadowButton {
        id: novo_cert_botao
        objectName: "importButton"
        Accessible.name: "id_certificate_import"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        width: 110
        height: 48
        iconSource: "qrc:/images/import_icon.png"
        text: qsTr("\ue803 Importar")
        onClicked: chooseCertTypePopup.open()
    }

    ChooseCertType {
        id: chooseCertTypePopup
        objectName: "chooseCertTypeImport"
        x: (page.width - width) / 2
        y: (page.height - height) / 2
        onHsmRequested: chooseHsmPopup.open()
        onFileRequested: fileDialog.open()
        onTokenRequested: tokenSmartCardInfo.open()
    }

    ChooseHsm {
        id: chooseHsmPopup
        objectName: "chooseHsmImport"
        x: (page.width - width) / 2
        y: (page.height - height) / 2
    }
}
