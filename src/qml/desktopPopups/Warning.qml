import QtQuick
import "../dialogs"

Item {
    id: root

    property string message: "Erro desconhecido"
    property bool popupError: false
    property bool popupVisibleButtonReject: false
    property string popupTitle: "Aviso"
    property string acceptText: "Ok"
    property string rejectText: "Cancelar"

    signal close()
    signal confirm()
    signal reject()

    width: 300
    height: 200

    WarningDialog {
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
        buttonAcceptText: root.acceptText
        buttonRejectText: root.rejectText
        onConfirm: {
            root.close()
            root.confirm()
        }
        onReject: {
            root.close()
            root.reject()
        }
    }
}
