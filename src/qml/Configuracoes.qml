import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T

// Valmorinde's settings: the shared rows, updates and the program's
// information, then on request the advanced ones (server, biometrics,
// tokenization, proxy, debug logs).
ConfiguracoesBase {
    id: configuracoesView

    property bool showAdvancedConfigs: false
    property int _basicHeight: isDesktop ? 500 : 450
    property int _biometryHeight: biometryAvailable ? 57 : 0
    property int _advencedConfigsHeight: showAdvancedConfigs ? 165 + _biometryHeight : 0

    biometryAvailable: hasConfig && configModel.biometryAvailable === true
    biometrySwitch: biometry
    contentHeight: Math.max(_basicHeight + _advencedConfigsHeight, rowsHeight + 20)

    onPasswordsForgotten: keepConnectionsAndOtpFor(4)
    onPasswordPolicyChanged: function (value) { keepConnectionsAndOtpFor(value) }

    // Connections and one-time passwords follow the password policy.
    function keepConnectionsAndOtpFor(value) {
        configModel.tempoConexaoValue = value
        configModel.persistTempoConexaoValue()
        configModel.tempoOTPValue = value
        configModel.persistTempoOTPValue()
    }

    ConfiguracoesBase.UpdateRow {
        objectName: "updateRow"
        onClicked: configuracoesView.editUpdates()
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
            onClicked: configuracoesView.editHost()
            SettingsButton {
                text: qsTr("Restaurar padrão")
                onClicked: configuracoesView.askResetHost()
            }
        }
        SettingsRow {
            visible: configuracoesView.biometryAvailable
            caption: qsTr("Biometria")
            subtitle: qsTr("Verificação de biometria substitui senha mestra")
            Switch {
                id: biometry
                checked: configuracoesView.biometryAvailable && configModel.getUsedBiometric()
                onReleased: configuracoesView.biometryReleased(checked)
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

    ProxyHostDialog {
        id: proxyHostDialog
        objectName: "proxyHostDialog"
        parent: T.Overlay.overlay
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
        parent: T.Overlay.overlay
        onCredentialsChosen: {
            configModel.setProxyUsernameAndPassword(_username, _password)
            console.log("proxy username: " + _username)
        }
    }
    InfoDialog {
        id: infoDialog
        objectName: "infoDialog"
        onLicensesRequested: configuracoesView.StackView.view.push("Licencas.qml")
        parent: T.Overlay.overlay
    }
    OtpDialog {
        id: otpDialog
        objectName: "otpDialog"
        parent: T.Overlay.overlay
        onAccepted: configModel.setOtpEnable("true")
        onRejected: configModel.setOtpEnable("false")
    }
}
