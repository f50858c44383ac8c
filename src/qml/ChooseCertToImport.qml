import QtQuick
import QtQuick.Controls.Basic
import "dialogs"

Popup {
    id: dialog

    property string _title: "Importação"
    property string cancelButtonText: "Cancelar"

    signal clicked(int index, string serial)

    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    width: Math.min(400, (parent ? parent.width : 420) - 20)
    height: Math.min(list.count * (list.itemHeigth + 5 + list.spacing) + 150,
                     Math.min(500, (parent ? parent.height : 520) - 20))
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    padding: 0
    background: DialogBackground {}

    Text {
        id: titleText
        anchors.top: parent.top
        anchors.topMargin: 10
        anchors.horizontalCenter: parent.horizontalCenter
        font.pixelSize: 17
        font.bold: true
        textFormat: Text.PlainText
        text: dialog._title
    }
    Rectangle {
        id: line
        anchors.top: titleText.bottom
        anchors.topMargin: 6
        width: parent.width
        height: 1
        color: "#cccccc"
    }
    Text {
        id: hint
        anchors.top: line.bottom
        anchors.topMargin: 6
        anchors.horizontalCenter: parent.horizontalCenter
        font.pixelSize: 13
        text: "Selecione o certificado que deseja importar"
    }
    Item {
        anchors.top: hint.bottom
        anchors.topMargin: 6
        anchors.bottom: cancelButton.top
        anchors.bottomMargin: 6
        anchors.left: parent.left
        anchors.right: parent.right
        CertficadosList {
            id: list
            paddingOnLast: false
            model: typeof chooseCertToImportPopupModel !== "undefined" ? chooseCertToImportPopupModel : null
            onClicked: function (index, name, identifier, issuer, type, serial) {
                dialog.clicked(index, serial)
                dialog.close()
            }
        }
    }
    DialogButton {
        id: cancelButton
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        anchors.horizontalCenter: parent.horizontalCenter
        text: dialog.cancelButtonText
        onClicked: dialog.close()
    }

    DialogKeys {
        cancelButton: cancelButton
        active: dialog.opened
    }
}
