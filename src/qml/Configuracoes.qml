import QtQuick
import QtQuick.Controls
import "dialogs"

ScrollView {
    id: configuracoesView
    objectName: "ConfiguracoesPage"

    property string title: qsTr("\ue806     Configurações ")
    property int itemNumber: 6
    property string file: "Configuracoes.qml"
    readonly property bool isDesktop: Qt.platform.os !== "android" && Qt.platform.os !== "ios"
    readonly property bool hasConfig: typeof configModel !== "undefined" && configModel !== null
    readonly property bool biometryAvailable: hasConfig && configModel.biometryAvailable === true
    property bool showAdvancedConfigs: false
    property int _basicHeight: isDesktop ? 500 : 450
    property int _biometryHeight: biometryAvailable ? 57 : 0
    property int _advencedConfigsHeight: showAdvancedConfigs ? 165 + _biometryHeight : 0

    readonly property string defaultHost: hasConfig && configModel.defaultHost !== undefined
                                          ? configModel.defaultHost : ""

    clip: true
    contentWidth: availableWidth
    contentHeight: Math.max(_basicHeight + _advencedConfigsHeight, rows.implicitHeight + 20)

    function tokensCached() {
        return typeof tokenManager !== "undefined" && tokenManager
                && (tokenManager.hasToken() || tokenManager.hasPscToken())
    }

    function clearTokens() {
        if (typeof tokenManager !== "undefined" && tokenManager)
            tokenManager.clearTokens()
    }

    function applyPasswordPolicy(value) {
        configModel.politicaSenhaValue = value
        configModel.persistPasswordDurationValue()
    }

    function passwordSliderReleased() {
        if (tokensCached()) {
            changePasswordPolicyWarning.open()
        } else {
            applyPasswordPolicy(slider_senha.value)
        }
    }

    function forgetPasswords() {
        clearTokens()
        configModel.tempoConexaoValue = 4
        configModel.persistTempoConexaoValue()
        configModel.tempoOTPValue = 4
        configModel.persistTempoOTPValue()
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
            snapMode: Slider.NoSnap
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
            id: slider_signatures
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
            objectName: "infoRow"
            clickable: true
            caption: "Informações avançadas do aplicativo"
            subtitle: "Versão do aplicativo, componentes usados, etc."
            onClicked: infoDialog.open()
        }
        Item {
            width: parent.width
            height: 50
            visible: !configuracoesView.showAdvancedConfigs
            SettingsButton {
                objectName: "advancedButton"
                anchors.centerIn: parent
                width: 170
                text: qsTr("Configurações Avançadas")
                onClicked: {
                    console.log("showAdvancedConfigsButton: " + configuracoesView.contentHeight)
                    configuracoesView.showAdvancedConfigs = true
                }
            }
        }

        Column {
            objectName: "advancedRows"
            width: parent.width
            visible: configuracoesView.showAdvancedConfigs
            spacing: 1

            SettingsRow {
                objectName: "hostRow"
                clickable: true
                caption: "Endereço de servidor"
                subtitle: configuracoesView.hasConfig ? configModel.host : ""
                onClicked: hostDialog.open()
                SettingsButton {
                    text: qsTr("Restaurar padrão")
                    onClicked: reset_host_confirmacao.open()
                }
            }
            SettingsRow {
                visible: configuracoesView.biometryAvailable
                caption: qsTr("Biometria")
                subtitle: qsTr("Verificação de biometria substitui senha mestra")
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
            SettingsRow {
                objectName: "otpRow"
                clickable: true
                caption: "Exibir tokenização"
                subtitle: "Uso apenas em sistemas Tasy e MV"
                onClicked: otpDialog.open()
            }
            SettingsRow {
                clickable: true
                caption: "Servidor de Proxy"
                subtitle: !configuracoesView.hasConfig || configModel.manualProxy !== true
                          ? "Usar configurações do sistema"
                          : configModel.proxyHost + ":" + configModel.proxyPort
                onClicked: proxyHostDialog.open()
            }
            Item {
                width: parent.width
                height: 56
                SettingsRow {
                    objectName: "proxyAuthRow"
                    anchors.fill: parent
                    clickable: enabled
                    enabled: configuracoesView.hasConfig && configModel.manualProxy === true
                             && configModel.anonymousUser === true
                    caption: "Autenticação de Proxy"
                    subtitle: configuracoesView.hasConfig ? configModel.proxyUsername : ""
                    onClicked: proxyUsernameDialog.open()
                }
                Switch {
                    id: proxyUserSwitch
                    objectName: "proxyUserSwitch"
                    anchors.right: parent.right
                    anchors.rightMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    checked: configuracoesView.hasConfig && configModel.anonymousUser === true
                    enabled: configuracoesView.hasConfig && configModel.manualProxy === true
                    onReleased: configModel.anonymousUser = checked
                }
            }
            SettingsRow {
                caption: qsTr("Logs de Depuração")
                subtitle: qsTr("Deseja habilitar logs de depuração?")
                Switch {
                    id: logSwitch
                    objectName: "logSwitch"
                    checked: configuracoesView.hasConfig && typeof configModel.logDebug === "function"
                             && configModel.logDebug()
                    onToggled: configModel.setLogDebug(checked)
                }
            }
        }
    }

    WarningDialog {
        id: confirmacao
        objectName: "clearHistoryConfirmation"
        parent: Overlay.overlay
        x: (parent.width - width) / 2
        y: (parent.height - height) / 2
        warningText: "Tem certeza que deseja limpar o histórico de assinaturas?"
        buttonAcceptText: "Sim"
        buttonRejectText: "Não"
        visibleButtonReject: true
        onConfirm: {
            if (typeof historicoModel !== "undefined" && historicoModel)
                historicoModel.eraseList()
        }
    }
    WarningDialog {
        id: disableBiometryConfirmation
        objectName: "disableBiometryConfirmation"
        parent: Overlay.overlay
        x: (parent.width - width) / 2
        y: (parent.height - height) / 2
        warningText: "Tem certeza que deseja desativar a biometria?"
        buttonAcceptText: "Sim"
        buttonRejectText: "Não"
        visibleButtonReject: true
        onConfirm: configModel.setUseBiometric(false)
        onReject: biometry.checked = true
    }
    WarningDialog {
        id: reset_host_confirmacao
        objectName: "resetHostConfirmation"
        parent: Overlay.overlay
        x: (parent.width - width) / 2
        y: (parent.height - height) / 2
        warningText: "Tem certeza que deseja redefinir o servidor para \"" + configuracoesView.defaultHost + "\"?"
        buttonAcceptText: "Sim"
        buttonRejectText: "Não"
        visibleButtonReject: true
        onConfirm: configModel.host = configuracoesView.defaultHost
    }
    WarningDialog {
        id: warningPopup
        objectName: "forgetPasswordsConfirmation"
        parent: Overlay.overlay
        x: (parent.width - width) / 2
        y: (parent.height - height) / 2
        warningText: "Tem certeza que deseja limpar as senhas salvas?"
        buttonAcceptText: "Sim"
        buttonRejectText: "Não"
        visibleButtonReject: true
        onConfirm: configuracoesView.forgetPasswords()
    }
    WarningDialog {
        id: changePasswordPolicyWarning
        objectName: "changePasswordPolicyWarning"
        parent: Overlay.overlay
        x: (parent.width - width) / 2
        y: (parent.height - height) / 2
        warningText: "Ao alterar a política de senha as senhas salvas serão esquecidas.\n Deseja alterar mesmo assim?"
        buttonAcceptText: "Sim"
        buttonRejectText: "Não"
        visibleButtonReject: true
        onConfirm: {
            configuracoesView.clearTokens()
            const value = Math.round(slider_senha.value)
            configModel.politicaSenhaValue = value
            configModel.persistPasswordDurationValue()
            configModel.tempoConexaoValue = value
            configModel.persistTempoConexaoValue()
            configModel.tempoOTPValue = value
            configModel.persistTempoOTPValue()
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
    ProxyHostDialog {
        id: proxyHostDialog
        objectName: "proxyHostDialog"
        parent: Overlay.overlay
        onProxyChosen: {
            configModel.proxyHost = _host
            configModel.proxyPort = _port
            console.log("proxy host: " + _host)
            console.log("proxy port: " + _port)
        }
    }
    ProxyUsernameDialog {
        id: proxyUsernameDialog
        objectName: "proxyUsernameDialog"
        parent: Overlay.overlay
        onCredentialsChosen: {
            configModel.setProxyUsernameAndPassword(_username, _password)
            console.log("proxy username: " + _username)
        }
    }
    UpdateConfigDialog {
        id: updateConfigDialog
        objectName: "updateConfigDialog"
        parent: Overlay.overlay
    }
    InfoDialog {
        id: infoDialog
        objectName: "infoDialog"
        onLicensesRequested: configuracoesView.StackView.view.push("Licencas.qml")
        parent: Overlay.overlay
    }
    OtpDialog {
        id: otpDialog
        objectName: "otpDialog"
        parent: Overlay.overlay
        onAccepted: configModel.setOtpEnable("true")
        onRejected: configModel.setOtpEnable("false")
    }

    Connections {
        target: configuracoesView.hasConfig ? configModel : null
        ignoreUnknownSignals: true
        function onResetBiometricConfig() { biometry.checked = false }
    }
}
