import QtQuick
import QtQuick.Controls.Basic
import "dialogs"

Page {
    id: page
    objectName: "ConexoesPage"

    property int itemNumber: 4
    property string file: "Conexoes.qml"
    property int selected: -1

    title: qsTr("\ue80b     Conexões")

    function scopeText(scope) {
        if (scope === "signature_session")
            return "Até expirar a conexão"
        if (scope === "multi_signature")
            return "Assinatura de múltiplos documentos"
        return "Assinatura de um único documento"
    }

    Label {
        objectName: "emptyHint"
        anchors.centerIn: parent
        font.pixelSize: 13
        visible: list_conexoes.count === 0
        text: qsTr("Nenhuma conexão ativa")
    }

    ConexoesList {
        id: list_conexoes
        objectName: "connectionList"
        onClicked: function (index, code, code_token, code_challenge, code_challenge_method, scope,
                             company, validity) {
            conexaoInfoDialog.code = code
            conexaoInfoDialog.code_token = code_token
            conexaoInfoDialog.code_challenge = code_challenge
            conexaoInfoDialog.code_challenge_method = code_challenge_method
            conexaoInfoDialog.company = company
            conexaoInfoDialog.validity = validity
            conexaoInfoDialog.scope = page.scopeText(scope)
            page.selected = index
            conexaoInfoDialog.open()
        }
    }

    ConexaoInfoDialog {
        id: conexaoInfoDialog
        objectName: "conexaoInfoDialog"
        onRemovalRequested: connectionRemovalConfirmation.open()
    }

    WarningDialog {
        id: connectionRemovalConfirmation
        objectName: "connectionRemovalConfirmation"
        x: (page.width - width) / 2
        y: (page.height - height) / 2
        warningText: "Tem certeza que deseja remover a conexão?"
        buttonAcceptText: "Sim"
        buttonRejectText: "Não"
        visibleButtonReject: true
        onConfirm: {
            if (typeof conexaoModel !== "undefined" && conexaoModel)
                conexaoModel.remove(page.selected)
        }
    }
}
