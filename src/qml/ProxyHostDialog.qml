import QtQuick
import QtQuick.Controls.Basic
import "dialogs"

SettingsDialog {
    id: dialog

    readonly property bool hasConfig: typeof configModel !== "undefined" && configModel
    property string _host: ""
    property string _port: ""

    signal proxyChosen()

    _title: "Endereço de Servidor do Proxy"
    warningText: "Indique o endereço do servidor de proxy que será utilizado"
    height: 360

    function systemPort() {
        const port = hasConfig ? configModel.getSOProxyPort() : ""
        return port === "0" ? "443" : port
    }

    function loadSystemValues() {
        hostField.text = hasConfig ? configModel.getSOProxyHost() : ""
        portField.text = systemPort()
    }

    onOpened: {
        const manual = hasConfig && configModel.manualProxy
        manualChoice.checked = manual
        systemChoice.checked = !manual
        if (manual) {
            hostField.text = configModel.proxyHost
            portField.text = configModel.proxyPort
        } else {
            loadSystemValues()
        }
    }
    onAccepted: {
        if (systemChoice.checked) {
            if (hasConfig)
                configModel.manualProxy = false
            _host = hasConfig ? configModel.getSOProxyHost() : ""
            _port = systemPort()
        } else {
            _host = hostField.text
            _port = portField.text
            if (hasConfig)
                configModel.manualProxy = true
        }
        close()
        proxyChosen()
    }

    ButtonGroup { id: choices }
    RadioButton_ {
        id: systemChoice
        objectName: "systemChoice"
        ButtonGroup.group: choices
        text: qsTr("Utilizar configurações do sistema")
        onClicked: dialog.loadSystemValues()
    }
    RadioButton_ {
        id: manualChoice
        objectName: "manualChoice"
        ButtonGroup.group: choices
        text: qsTr("Utilizar configurações manuais")
    }
    LabeledField {
        id: hostField
        objectName: "proxyHostField"
        label: "Host:"
        enabled: manualChoice.checked
    }
    LabeledField {
        id: portField
        objectName: "proxyPortField"
        label: "Porta:"
        enabled: manualChoice.checked
    }
}
