import QtQuick
import "../dialogs"

Item {
    id: root

    property string popupTitle: "Escolha um certificado"

    signal send(string serial)
    signal close()

    width: 400
    height: 280

    CertificadoDialog {
        objectName: "dialog"
        visible: true
        dim: false
        x: 0
        y: 0
        width: root.width
        height: root.height
        background: Item {}
        _title: root.popupTitle
        onSend: serial => {
            root.close()
            root.send(serial)
        }
        onClosePopup: root.close()
    }
}
