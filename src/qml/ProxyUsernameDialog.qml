import QtQuick
import QtQuick.Controls.Basic

SettingsDialog {
    id: dialog

    property string _username: ""
    property string _password: ""

    signal credentialsChosen()

    _title: "Autenticação de Proxy"
    warningText: "Indique o nome de usuário e senha para autenticação de proxy"
    height: 290

    onOpened: {
        userField.text = typeof configModel !== "undefined" && configModel ? configModel.proxyUsername : ""
        passwordField.text = ""
    }
    onAccepted: {
        _username = userField.text
        _password = passwordField.text
        close()
        credentialsChosen()
        passwordField.text = ""
        _password = ""
    }

    LabeledField {
        id: userField
        objectName: "proxyUserField"
        label: "Usuário:"
    }
    LabeledField {
        id: passwordField
        objectName: "proxyPasswordField"
        label: "Senha:"
        echoMode: TextInput.Password
    }
}
