import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import "dialogs"

// The settings page each program shows in its own form: how long passwords
// are kept and the history's size, with the questions the page asks and the
// server's and updates' dialogs. The form's own rows follow these.
ScrollView {
    id: configuracoesView
    objectName: "ConfiguracoesPage"

    property string title: qsTr("\ue806     Configurações ")
    property int itemNumber: 6
    property string file: "Configuracoes.qml"
    readonly property bool isDesktop: Qt.platform.os !== "android" && Qt.platform.os !== "ios"
    readonly property bool hasConfig: typeof configModel !== "undefined" && configModel !== null
    property bool biometryAvailable: false
    readonly property string defaultHost: hasConfig && configModel.defaultHost !== undefined
                                          ? configModel.defaultHost : ""
    // The question before the server goes back to its default address.
    property string resetHostQuestion: "Tem certeza que deseja redefinir o servidor para \""
                                       + defaultHost + "\"?"
    // The form's biometrics switch: a "Não" to turning it off turns it back on.
    property var biometrySwitch: null
    default property alias formRows: rows.data
    readonly property alias rowsHeight: rows.implicitHeight

    // The saved passwords forgotten ("Sim" to the question), once cleared.
    signal passwordsForgotten()
    // "Sim" to a new password policy while passwords are saved, once the
    // passwords are cleared and the policy is kept.
    signal passwordPolicyChanged(int value)

    clip: true
    contentWidth: availableWidth
    contentHeight: rows.implicitHeight + 20

    function tokensCached() {
        return typeof tokenManager !== "undefined" && tokenManager
                && (tokenManager.hasToken() || tokenManager.hasPscToken())
    }

    function clearTokens() {
        if (typeof tokenManager !== "undefined" && tokenManager)
            tokenManager.clearTokens()
    }

    function applyPasswordPolicy() {
        configModel.politicaSenhaValue = Math.round(slider_senha.value)
        configModel.persistPasswordDurationValue()
    }

    function forgetPasswords() {
        clearTokens()
        passwordsForgotten()
    }

    function passwordSliderReleased() {
        if (tokensCached())
            changePasswordPolicyWarning.open()
        else
            applyPasswordPolicy()
    }

    // What the form's rows open.
    function editHost() { hostDialog.open() }
    function askResetHost() { reset_host_confirmacao.open() }
    function editUpdates() { updateConfigDialog.open() }

    // The form's biometrics switch released: on at once, off after a question.
    function biometryReleased(on) {
        if (on)
            configModel.setUseBiometric(true)
        else
            disableBiometryConfirmation.open()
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
    }

    // The updates row, where the form places it; a click on it asks for
    // editUpdates().
    component UpdateRow: SettingsRow {
        visible: Qt.platform.os !== "android" && Qt.platform.os !== "ios"
        clickable: true
        caption: "Atualização do Aplicativo"
        subtitle: typeof configModel !== "undefined" && configModel ? configModel.updateOptionText : ""
        SettingsButton {
            objectName: "updateNowButton"
            text: qsTr("Verificar agora")
            onClicked: {
                if (typeof updater !== "undefined" && updater)
                    updater.updateNow()
            }
        }
    }

    component Confirmation: WarningDialog {
        parent: T.Overlay.overlay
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
        onReject: {
            if (configuracoesView.biometrySwitch)
                configuracoesView.biometrySwitch.checked = true
        }
    }
    Confirmation {
        id: reset_host_confirmacao
        objectName: "resetHostConfirmation"
        warningText: configuracoesView.resetHostQuestion
        onConfirm: configModel.host = configuracoesView.defaultHost
    }
    Confirmation {
        id: warningPopup
        objectName: "forgetPasswordsConfirmation"
        warningText: "Tem certeza que deseja limpar as senhas salvas?"
        onConfirm: configuracoesView.forgetPasswords()
    }
    Confirmation {
        id: changePasswordPolicyWarning
        objectName: "changePasswordPolicyWarning"
        warningText: "Ao alterar a política de senha as senhas salvas serão esquecidas.\n Deseja alterar mesmo assim?"
        onConfirm: {
            configuracoesView.clearTokens()
            configuracoesView.applyPasswordPolicy()
            configuracoesView.passwordPolicyChanged(configModel.politicaSenhaValue)
        }
        onReject: {
            slider_senha.value = configModel.politicaSenhaValue
            configModel.definePoliticaSenhaText(configModel.politicaSenhaValue)
        }
    }

    HostDialog {
        id: hostDialog
        objectName: "hostDialog"
        parent: T.Overlay.overlay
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
        parent: T.Overlay.overlay
    }

    Connections {
        target: configuracoesView.hasConfig ? configModel : null
        ignoreUnknownSignals: true
        function onResetBiometricConfig() {
            if (configuracoesView.biometrySwitch)
                configuracoesView.biometrySwitch.checked = false
        }
    }
}
