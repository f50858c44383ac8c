import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import "dialogs"

Popup {
    id: dialog

    property string code: "Code desconhecido"
    property string code_token: "Code ou AcessToken desconhecido"
    property string response_type: "Response Type desconhecido"
    property string client_id: "Client ID desconhecido"
    property string code_challenge: "Code Challenge desconhecido"
    property string code_challenge_method: "Code Challenge Method desconhecido"
    property string redirect_uri: ""
    property string scope: ""
    property string state: ""
    property string login_hint: ""
    property int lifetime: 0
    property string company: "Company desconhecida"
    property var validity: "Validity desconhecida"
    property string format: "dd-MM-yyyy hh:mm:ss.zzz"

    signal removalRequested()

    readonly property string validityText: validity instanceof Date
                                           ? Qt.formatDateTime(validity, format) : String(validity)

    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    width: parent && parent.width - 20 < 350 ? parent.width - 20 : 500
    height: 230
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    padding: 0
    background: DialogBackground {}
    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 300 } }
    T.Overlay.modal: Rectangle {
        color: "black"
        opacity: 0
        NumberAnimation on opacity { from: 0; to: 0.5; duration: 300 }
    }

    Column {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 15
            font.bold: true
            text: "Detalhes da conexão"
        }
        Rectangle { width: parent.width; height: 1; color: "#aaaaaa" }
        ConexaoInfoRow {
            id: scopeRow
            width: parent.width
            label_text: "Escopo:"
            value_text: dialog.scope
            onTapped: copyValue()
        }
        ConexaoInfoRow {
            width: parent.width
            label_text: "Empresa:"
            value_text: dialog.company
            onTapped: codeRow.copyValue()
        }
        ConexaoInfoRow {
            width: parent.width
            label_text: "Valido até:"
            value_text: dialog.validityText
            onTapped: copyValue()
        }
        ConexaoInfoRow {
            id: codeRow
            visible: false
            value_text: dialog.code
        }
    }

    Row {
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 10

        DialogButton {
            objectName: "removeButton"
            text: "Excluir"
            onClicked: {
                dialog.removalRequested()
                dialog.close()
            }
        }
        DialogButton {
            id: okButton
            objectName: "okButton"
            primary: true
            text: "Ok"
            onClicked: dialog.close()
        }
    }

    DialogKeys {
        defaultButton: okButton
        active: dialog.opened
    }
}
