import QtQuick
import QtQuick.Controls.Basic
import "dialogs"

SettingsDialog {
    id: dialog

    readonly property string option: typeof configModel !== "undefined" && configModel
                                     ? configModel.updateOption : ""

    _title: "Atualização do Aplicativo"
    buttonAcceptText: "Confirmar"

    onOpened: {
        disabledChoice.checked = option === "Disabled"
        confirmationChoice.checked = option === "Confirmation"
        automaticChoice.checked = option === "Automatic"
    }
    onAccepted: {
        let chosen = ""
        if (disabledChoice.checked)
            chosen = "Disabled"
        else if (confirmationChoice.checked)
            chosen = "Confirmation"
        else if (automaticChoice.checked)
            chosen = "Automatic"
        if (chosen !== "" && typeof configModel !== "undefined" && configModel)
            configModel.updateOption = chosen
        close()
    }

    ButtonGroup { id: choices }
    RadioButton_ { id: disabledChoice; ButtonGroup.group: choices; text: qsTr("Desabilitar atualização") }
    RadioButton_ { id: confirmationChoice; ButtonGroup.group: choices; text: qsTr("Atualizar após confirmação") }
    RadioButton_ { id: automaticChoice; ButtonGroup.group: choices; text: qsTr("Atualizar automaticamente") }
}
