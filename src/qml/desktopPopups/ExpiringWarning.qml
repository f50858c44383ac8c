import QtQuick
import "../dialogs"

Item {
    id: root

    property string popupMessage: "Certificado prestes a expirar"
    property string popupSerial: "123"

    signal send(string serial, bool warnExpiring)
    signal close()

    width: 300
    height: 200

    ExpiringWarningDialog {
        objectName: "dialog"
        visible: true
        dim: false
        width: root.width
        height: root.height
        background: Item {}
        warningText: root.popupMessage
        serial: root.popupSerial
        onSend: (serial, warnExpiring) => {
            root.send(serial, warnExpiring)
            root.close()
        }
    }
}
