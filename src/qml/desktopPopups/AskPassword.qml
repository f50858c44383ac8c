import QtQuick
import "../dialogs"

Item {
    id: root

    property bool confirmPopup: false
    property string popupTitle: "Importação"
    property string popupMessage: "Digite a senha"

    signal send(string password, bool biometry)
    signal close()
    signal cancel()

    width: 300
    height: confirmPopup ? 250 : 200

    AskPasswordDialog {
        id: dialog
        objectName: "dialog"
        visible: true
        dim: false
        width: root.width
        height: root.height
        background: Item {}
        confirm: root.confirmPopup
        _title: root.popupTitle
        infoText: root.popupMessage
        onSend: (valor, useBiometry) => {
            root.close()
            root.send(valor, false)
        }
    }

    Connections {
        target: dialog.rejectedButton
        function onClicked() {
            root.cancel()
            root.close()
        }
    }
}
