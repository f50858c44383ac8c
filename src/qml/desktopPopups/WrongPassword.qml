import QtQuick
import "../dialogs"

Item {
    id: root

    property string message: "Erro desconhecido"
    property bool popupError: false
    property bool popupVisibleButtonReject: false
    property string popupTitle: "Aviso"

    signal close()
    signal confirm()
    signal reject()
    signal tryAgain()

    width: 300
    height: 220

    WrongPasswordDialog {
        objectName: "dialog"
        visible: true
        dim: false
        width: root.width
        height: root.height
        background: Item {}
        warningText: root.message
        error: root.popupError
        _title: root.popupTitle
        visibleButtonReject: root.popupVisibleButtonReject
        onConfirm: {
            root.close()
            root.confirm()
        }
        onReject: {
            root.close()
            root.reject()
        }
        onTryAgain: {
            root.close()
            root.tryAgain()
        }
    }
}
