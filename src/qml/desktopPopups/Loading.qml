import QtQuick
import "../dialogs"

Item {
    id: root

    property string popupTitle: "Realizando Assinatura"
    property string popupText: "Assinando..."

    signal cancel()

    width: 300
    height: 180

    LoadingDialog {
        objectName: "dialog"
        visible: true
        dim: false
        width: root.width
        height: root.height
        background: Item {}
        _title: root.popupTitle
        _text: root.popupText
        onCancel: root.cancel()
    }
}
