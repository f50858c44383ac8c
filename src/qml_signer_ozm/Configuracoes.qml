import QtQuick
import QtQuick.Controls.Basic

// signer-ozm's settings: password keeping, history size, server, updates and,
// where the system offers it, biometrics in place of the master key.
ConfiguracoesBase {
    id: configuracoesView

    title: qsTr("\ue806     Configurações")
    itemNumber: 5
    biometryAvailable: hasConfig && configModel.canAuthenticateWithBiometrics()
    resetHostQuestion: "Tem certeza que deseja redefir o servidor para \"" + defaultHost + "\"?"
    biometrySwitch: biometry
    onPasswordsForgotten: applyPasswordPolicy()

    SettingsRow {
        objectName: "hostRow"
        clickable: true
        caption: "Endereço de servidor"
        subtitle: configuracoesView.hasConfig ? configModel.host : ""
        onClicked: configuracoesView.editHost()
        SettingsButton {
            objectName: "resetHostButton"
            visible: configuracoesView.defaultHost !== ""
            text: qsTr("Restaurar padrão")
            onClicked: configuracoesView.askResetHost()
        }
    }
    ConfiguracoesBase.UpdateRow {
        objectName: "updateRow"
        onClicked: configuracoesView.editUpdates()
    }
    SettingsRow {
        objectName: "biometryRow"
        visible: configuracoesView.biometryAvailable
        caption: qsTr("Biometria")
        subtitle: qsTr("Verificação de biometria substitui chave mestra")
        Switch {
            id: biometry
            checked: configuracoesView.biometryAvailable && configModel.getUsedBiometric()
            onReleased: configuracoesView.biometryReleased(checked)
        }
    }
}
