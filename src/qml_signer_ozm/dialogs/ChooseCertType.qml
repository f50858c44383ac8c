import QtQuick
import QtQuick.Controls.Basic

// signer-ozm's choice of where the certificate to import is kept.
Popup {
    id: dialog

    property string _title: "Importação"
    property string warningText: "Deseja importar certificado armazenado em"
    readonly property bool mobile: Qt.platform.os === "android" || Qt.platform.os === "ios"

    signal hsmRequested()
    signal fileRequested()
    signal tokenRequested()

    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    width: 300
    height: 230
    padding: 0
    background: DialogBackground {}

    // Nothing happens until an option is checked.
    function advance() {
        const chosen = cloudOption.checked ? hsmRequested
                     : tokenOption.checked ? tokenRequested
                     : fileOption.checked ? fileRequested : null
        if (!chosen)
            return
        close()
        chosen()
    }

    Column {
        anchors.top: parent.top
        anchors.topMargin: 12
        width: parent.width
        spacing: 6

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            font.pixelSize: 14
            font.bold: true
            text: dialog._title
        }
        Rectangle { width: parent.width; height: 1; color: "#cccccc" }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 13
            text: dialog.warningText
        }
        RadioButton_ {
            id: cloudOption
            objectName: "cloudOption"
            Accessible.name: "id_cert_cloud"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("nuvem")
        }
        RadioButton_ {
            id: tokenOption
            objectName: "tokenOption"
            Accessible.name: "id_cert_token"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: !dialog.mobile
            text: qsTr("token ou cartão")
        }
        RadioButton_ {
            id: fileOption
            objectName: "fileOption"
            Accessible.name: "id_cert_file"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("arquivo (.p12 ou .pfx)")
        }
    }

    Row {
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 10

        DialogButton {
            id: rejectButton
            objectName: "rejectButton"
            text: "Cancelar"
            onClicked: dialog.close()
        }
        DialogButton {
            id: acceptButton
            objectName: "acceptButton"
            primary: true
            text: "Avançar"
            onClicked: dialog.advance()
        }
    }

    DialogKeys {
        cancelButton: rejectButton
        defaultButton: acceptButton
        active: dialog.opened
    }
}
