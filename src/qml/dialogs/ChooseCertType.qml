import QtQuick
import QtQuick.Controls.Basic

Popup {
    id: dialog

    property string _title: "Importação"
    property string warningText: "Deseja importar certificado armazenado em"
    property string buttonAcceptText: "Avançar"
    property string buttonRejectText: "Cancelar"
    property bool visibleButtonReject: true
    property bool onHSM: false
    property bool tokenSmartCardActive: false
    property bool isConnectionCertificate: false
    property bool error: false
    property alias acceptButton: acceptButton
    property alias rejectedButton: rejectButton

    readonly property bool desktop: ["linux", "osx", "windows"].indexOf(Qt.platform.os) >= 0

    // Raised for the choices the enclosing screen carries out.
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

    function advance() {
        if (cloudOption.checked) {
            close()
            if (isConnectionCertificate)
                onHSM = true
            else
                hsmRequested()
        } else if (fileOption.checked) {
            close()
            console.log("Qt.platform.os: " + Qt.platform.os)
            fileRequested()
        } else if (tokenOption.checked) {
            close()
            tokenRequested()
        }
    }

    Text {
        id: titleText
        anchors.top: parent.top
        anchors.topMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        font.pixelSize: 14
        font.bold: true
        color: dialog.error ? "#ea4335" : "black"
        text: dialog.tokenSmartCardActive ? "Conexão" : dialog._title
    }

    Rectangle {
        id: line
        anchors.top: titleText.bottom
        anchors.topMargin: 8
        width: parent.width
        height: 1
        color: "#cccccc"
    }

    Text {
        id: question
        anchors.top: line.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 10
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        font.pixelSize: 13
        text: dialog.tokenSmartCardActive ? "Deseja conectar certificado armazenado em"
                                          : dialog.warningText
    }

    Column {
        anchors.top: question.bottom
        anchors.topMargin: 6
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 0

        RadioButton_ {
            id: cloudOption
            objectName: "cloudOption"
            Accessible.name: "id_cert_cloud"
            text: qsTr("Nuvem")
        }
        RadioButton_ {
            id: fileOption
            objectName: "fileOption"
            Accessible.name: "id_cert_file"
            visible: !dialog.tokenSmartCardActive || Qt.platform.os === "linux"
            text: Qt.platform.os === "android" ? qsTr("Android") : qsTr("Arquivo (.p12 ou .pfx)")
        }
        RadioButton_ {
            id: tokenOption
            objectName: "tokenOption"
            Accessible.name: "id_cert_token"
            visible: dialog.desktop && !dialog.tokenSmartCardActive
            text: qsTr("Token ou smartcard")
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
            visible: dialog.visibleButtonReject
            text: dialog.buttonRejectText
            onClicked: dialog.close()
        }
        DialogButton {
            id: acceptButton
            objectName: "acceptButton"
            primary: true
            text: dialog.buttonAcceptText
            onClicked: dialog.advance()
        }
    }

    DialogKeys {
        cancelButton: rejectButton
        defaultButton: acceptButton
        active: dialog.opened
    }
}
