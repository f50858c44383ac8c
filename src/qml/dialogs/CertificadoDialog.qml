import QtQuick
import QtQuick.Controls.Basic

Popup {
    id: dialog
    objectName: "CertificadoDialog"

    property string _title: "Empresa Desconhecida"
    property string cancelButtonText: "Cancelar"
    property int rowHeight: 55
    property int fixedHeight: 130
    readonly property int roomWidth: parent ? parent.width - 10 : 400
    readonly property int roomHeight: parent ? parent.height - 10 : 500

    signal send(string serial)
    signal closePopup()

    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    width: Math.min(400, roomWidth)
    height: Math.min(list.count * (rowHeight + list.spacing) + fixedHeight + 20,
                     Math.min(500, roomHeight))
    padding: 0
    background: DialogBackground {}

    function choose(serial) {
        send(serial)
        close()
        closePopup()
    }

    Text {
        id: titleText
        anchors.top: parent.top
        anchors.topMargin: 10
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 10
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: 17
        font.bold: true
        elide: Text.ElideRight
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
        text: "Selecione o certificado para assinar"
    }

    ListView {
        id: list
        objectName: "certificateList"
        Accessible.name: "id_certificate_dialog_list"
        anchors.top: hint.bottom
        anchors.topMargin: 6
        anchors.bottom: cancelButton.top
        anchors.bottomMargin: 6
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        clip: true
        spacing: 4
        model: typeof certificadoFilteredModel !== "undefined" ? certificadoFilteredModel : null
        ScrollIndicator.vertical: ScrollIndicator {}

        delegate: ItemDelegate {
            id: row
            objectName: "certificateRow"
            Accessible.name: "id_certificate_delegate"
            width: ListView.view.width
            height: dialog.rowHeight
            padding: 4
            readonly property color rowColor: !model.valid ? "#ea4335"
                                              : (model.connection ? "#0E7B0D" : "#000000")
            readonly property string rowSerial: model.serial

            contentItem: Item {
                Text {
                    id: nameText
                    anchors.top: parent.top
                    anchors.left: parent.left
                    anchors.right: identifierText.left
                    anchors.rightMargin: 6
                    font.pixelSize: 15
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 5
                    elide: Text.ElideRight
                    color: row.rowColor
                    visible: model.name !== ""
                    textFormat: Text.PlainText
                    text: model.name + (model.statusDescription ? " - " + model.statusDescription : "")
                }
                Text {
                    anchors.top: nameText.bottom
                    anchors.topMargin: 2
                    anchors.left: parent.left
                    anchors.right: parent.right
                    font.pixelSize: 11
                    opacity: 0.5
                    elide: Text.ElideRight
                    color: row.rowColor
                    visible: model.name !== ""
                    textFormat: Text.PlainText
                    text: (model.type === "HSM" ? model.psc : model.type)
                          + " - validade: " + String(model.validity).substring(0, 10)
                          + (model.connection ? " - Conectado" : "")
                }
                Text {
                    id: identifierText
                    anchors.top: parent.top
                    anchors.right: parent.right
                    font.pixelSize: 13
                    color: row.rowColor
                    visible: model.name !== ""
                    textFormat: Text.PlainText
                    text: model.identifier
                }
            }

            background: Rectangle {
                color: row.down ? "#eef3f4" : "transparent"
                Rectangle {
                    width: parent.width
                    height: 1
                    color: "#eeeeee"
                    visible: index > 0
                }
            }

            onClicked: dialog.choose(model.serial)
        }
    }

    DialogButton {
        id: cancelButton
        objectName: "cancelButton"
        Accessible.name: "id_certificate_dialog_cancel"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        anchors.horizontalCenter: parent.horizontalCenter
        text: dialog.cancelButtonText
        onClicked: {
            dialog.close()
            dialog.closePopup()
        }
    }

    DialogKeys {
        cancelButton: cancelButton
        active: dialog.opened
    }
}
