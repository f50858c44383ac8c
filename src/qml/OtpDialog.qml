import QtQuick
import QtQuick.Controls.Basic

SettingsDialog {
    id: dialog

    signal rejected()

    _title: "Exibir tokenização"
    warningText: "A tokenização só é utilizada em sistemas Tasy e MV configurados para utilizar o Valmorinde, caso contrário não terá uso. Deseja ativar esta opção?"
    buttonAcceptText: "Sim"
    buttonRejectText: "Não"
    height: 180 + (mobile ? 250 : 0)

    onAccepted: close()
    onOpened: rejectedButton.forceActiveFocus()

    Connections {
        target: dialog.rejectedButton
        function onClicked() { dialog.rejected() }
    }
}
