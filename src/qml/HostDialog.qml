import QtQuick
import QtQuick.Controls.Basic

SettingsDialog {
    id: dialog

    property string _host: typeof configModel !== "undefined" && configModel ? configModel.host : ""
    property color text_error_color: error ? "#ea4335" : "black"

    signal hostChosen()

    _title: "Endereço de Servidor"
    warningText: "Indique o endereço do servidor alternativo\nNão pode estar vazio"

    onOpened: {
        error = false
        hostField.text = _host
    }
    onAccepted: {
        if (hostField.text === "" || hostField.text === " ") {
            error = true
            hostField.text = _host
            return
        }
        _host = hostField.text
        close()
        hostChosen()
    }

    LabeledField {
        id: hostField
        objectName: "hostField"
        label: "Host:"
        onSubmitted: dialog.accepted()
    }
}
