import QtQuick
import QtQuick.Controls
import "dialogs"

// signer-ozm's settings: password keeping, history size, server, updates and,
// where the system offers it, biometrics in place of the master key.
ScrollView {
    id: configuracoesView
    objectName: "ConfiguracoesPage"

    property string title: qsTr("\ue806     Configurações")
    property int itemNumber: 5
    property string file: "Configuracoes.qml"
    readonly property bool isDesktop: Qt.platform.os !== "android" && Qt.platform.os !== "ios"
    readonly property bool hasConfig: typeof configModel !== "undefined" && configModel !== null
    readonly property bool biometryAvailable: hasConfig && configModel.canAuthenticateWithBiometrics()
    readonly property string defaultHost: hasConfig && configModel.defaultHost !== undefined
                                          ? configModel.defaultHost : ""

    clip: true
    contentWidth: availableWidth
    contentHeight: rows.implicitHeight + 20

    function clearTokens() {
        if (typeof tokenManager !== "undefined" && tokenManager)
            tokenManager.clearTokens()
    }

    function tokensCached() {
        return typeof tokenManager !== "undefined" && tokenManager
                && (tokenManager.hasToken() || tokenManager.hasPscToken())
    }

    function applyPasswordPolicy() {
        configModel.politicaSenhaValue = Math.round(slider_senha.value)
        configModel.persistPasswordDurationValue()
    }

    function passwordSliderReleased() {
        if (tokensCached())
            changePasswordPolicyWarning.open()
        else
            applyPasswordPolicy()
    }

    Column {
        id: rows
        width: configuracoesView.availableWidth
        topPadding: 10
        spacing: 1

        SettingsRow {
            objectName: "passwordPolicyRow"
            caption: qsTr("Política de senhas")
            subtitle: configuracoesView.hasConfig ? configModel.politicaSenhaText : ""
            height: 80
            SettingsButton {
                objectName: "forgetPasswordsButton"
                Accessible.name: "config_passw_button"
                text: qsTr("Esquecer senha")
                onClicked: warningPopup.open()
            }
        }
        Slider {
            id: slider_senha
            objectName: "passwordSlider"
            Accessible.name: "config_passw_slider"
            x: 14
            width: parent.width - 28
            from: 0
            to: 5
            stepSize: 1
            value: configuracoesView.hasConfig ? configModel.politicaSenhaValue : 0
            onMoved: configModel.definePoliticaSenhaText(Math.round(value))
            onPressedChanged: {
                if (!pressed)
                    configuracoesView.passwordSliderReleased()
            }
        }
        SettingsRow {
            caption: qsTr("Histórico de assinaturas")
            subtitle: configuracoesView.hasConfig ? configModel.historicoText : ""
            SettingsButton {
                objectName: "clearHistoryButton"
                Accessible.name: "id_config_button_clear_hist"
                text: qsTr("Limpar histórico")
                onClicked: confirmacao.open()
            }
        }
        Slider {
            objectName: "historySlider"
            Accessible.name: "id_slider_hist"
            x: 14
            width: parent.width - 28
            from: 0
            to: 50
            stepSize: 5
            snapMode: Slider.SnapOnRelease
            value: configuracoesView.hasConfig ? configModel.historicoValue : 0
            onMoved: configModel.historicoValue = Math.round(value)
            onPressedChanged: {
                if (!pressed)
                    configModel.persistHistoricoValue()
            }
        }
        SettingsRow {
            objectName: "hostRow"
            clickable: true
            caption: "Endereço de servidor"
            subtitle: configuracoesView.hasConfig ? configModel.host : ""
            onClicked: hostDialog.open()
            SettingsButton {
                objectName: "resetHostButton"
                visible: configuracoesView.defaultHost !== ""
                text: qsTr("Restaurar padrão")
                onClicked: reset_host_confirmacao.open()
            }
        }
        SettingsRow {
            objectName: "updateRow"
            visible: configuracoesView.isDesktop
            clickable: true
            caption: "Atualização do Aplicativo"
            subtitle: configuracoesView.hasConfig ? configModel.updateOptionText : ""
            onClicked: updateConfigDialog.open()
            SettingsButton {
                objectName: "updateNowButton"
                text: qsTr("Verificar agora")
                onClicked: {
                    if (typeof updater !== "undefined" && updater)
                        updater.updateNow()
                }
            }
        }
        SettingsRow {
            objectName: "biometryRow"
            visible: configuracoesView.biometryAvailable
            caption: qsTr("Biometria")
            subtitle: qsTr("Verificação de biometria substitui chave mestra")
            Switch {
                id: biometry
                checked: configuracoesView.biometryAvailable && configModel.getUsedBiometric()
                onReleased: {
                    if (checked)
                        configModel.setUseBiometric(true)
                    else
                        disableBiometryConfirmation.open()
                }
            }
        }
    }

    component Confirmation: WarningDialog {
        parent: Overlay.overlay
        x: (parent.width - width) / 2
        y: (parent.height - height) / 2
        buttonAcceptText: "Sim"
        buttonRejectText: "Não"
        visibleButtonReject: true
    }

    Confirmation {
        id: confirmacao
        objectName: "clearHistoryConfirmation"
        warningText: "Tem certeza que deseja limpar o histórico de assinaturas?"
        onConfirm: {
            if (typeof historicoModel !== "undefined" && historicoModel)
                historicoModel.eraseList()
        }
    }
    Confirmation {
        id: disableBiometryConfirmation
        objectName: "disableBiometryConfirmation"
        warningText: "Tem certeza que deseja desativar a biometria?"
        onConfirm: configModel.setUseBiometric(false)
        onReject: biometry.checked = true
    }
    Confirmation {
        id: reset_host_confirmacao
        objectName: "resetHostConfirmation"
        warningText: "Tem certeza que deseja redefir o servidor para \"" + configuracoesView.defaultHost + "\"?"
        onConfirm: configModel.host = configuracoesView.defaultHost
    }
    Confirmation {
        id: warningPopup
        objectName: "forgetPasswordsConfirmation"
        warningText: "Tem certeza que deseja limpar as senhas salvas?"
        onConfirm: {
            configuracoesView.clearTokens()
            configuracoesView.applyPasswordPolicy()
        }
    }
    Confirmation {
        id: changePasswordPolicyWarning
        objectName: "changePasswordPolicyWarning"
        warningText: "Ao alterar a política de senha as senhas salvas serão esquecidas.\n Deseja alterar mesmo assim?"
        onConfirm: {
            configuracoesView.clearTokens()
            configuracoesView.applyPasswordPolicy()
        }
        onReject: {
            slider_senha.value = configModel.politicaSenhaValue
            configModel.definePoliticaSenhaText(configModel.politicaSenhaValue)
        }
    }

    HostDialog {
        id: hostDialog
        objectName: "hostDialog"
        parent: Overlay.overlay
        onHostChosen: {
            if (_host === "") {
                console.log("host is empty")
            } else {
                configModel.host = _host
                console.log("host: " + _host)
            }
        }
    }
    UpdateConfigDialog {
        id: updateConfigDialog
        objectName: "updateConfigDialog"
        parent: Overlay.overlay
    }

    Connections {
        target: configuracoesView.hasConfig ? configModel : null
        function onResetBiometricConfig() { biometry.checked = false }
    }
}
