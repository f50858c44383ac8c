import QtQuick
import QtQuick.Controls.Basic

Popup {
    id: dialog
    objectName: "AskforPassword"

    property string _title: "Importação"
    property string infoText: "Digite a senha"
    property string buttonAcceptText: "Ok"
    property string buttonRejectText: "Cancelar"
    property bool visibleButtonReject: true
    property bool confirm: false
    property bool biometryAvailable: false
    property int changingHeight: (confirm ? 50 : 0) + (biometryAvailable ? 30 : 0)
    property alias rejectedButton: rejectButton

    property string shownTitle: _title
    property string shownInfo: infoText
    property string shownAccept: buttonAcceptText
    property string shownReject: buttonRejectText
    property bool infoIsError: false

    signal send(string valor, bool useBiometry)

    readonly property bool mobile: Qt.platform.os === "android" || Qt.platform.os === "ios"

    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    width: 300
    height: 200 + changingHeight + (mobile ? 250 : 0)
    padding: 0
    background: DialogBackground {}

    function askOpen() {
        shownTitle = _title
        shownInfo = infoText
        shownAccept = buttonAcceptText
        shownReject = buttonRejectText
        clearDialog()
        open()
    }

    function clearDialog() {
        passwordField.text = ""
        confirmField.text = ""
        shownInfo = infoText
        infoIsError = false
        passwordField.forceActiveFocus()
    }

    function refuse(reason) {
        shownInfo = reason
        infoIsError = true
    }

    function accept_() {
        if (confirm && passwordField.text.length < 8) {
            refuse("A senha precisa ter no mínimo 8 dígitos!")
            return
        }
        if (confirm && passwordField.text !== confirmField.text) {
            refuse("As senhas precisam ser iguais!")
            return
        }
        console.log(shownInfo)
        const password = passwordField.text
        const useBiometry = biometryAvailable ? biometrySwitch.checked : false
        close()
        send(password, useBiometry)
        clearDialog()
    }

    Column {
        anchors.fill: parent
        anchors.margins: 10
        spacing: 8

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 14
            font.bold: true
            elide: Text.ElideRight
            textFormat: Text.PlainText
            text: dialog.shownTitle
        }

        Rectangle {
            width: parent.width
            height: 1
            color: "#cccccc"
        }

        Text {
            objectName: "passwordInfo"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            font.pixelSize: 13
            color: dialog.infoIsError ? "#ea4335" : "black"
            textFormat: Text.PlainText
            text: dialog.shownInfo
        }

        TextField {
            id: passwordField
            objectName: "passwordField"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 150
            focus: true
            echoMode: TextInput.Password
            passwordCharacter: "*"
            placeholderText: qsTr("Senha:")
            Keys.onReturnPressed: dialog.confirm ? confirmField.forceActiveFocus() : dialog.accept_()
            Keys.onEnterPressed: dialog.confirm ? confirmField.forceActiveFocus() : dialog.accept_()
        }

        TextField {
            id: confirmField
            objectName: "confirmField"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 150
            visible: dialog.confirm
            echoMode: TextInput.Password
            passwordCharacter: "*"
            placeholderText: qsTr("Confirme a senha:")
            Keys.onReturnPressed: dialog.accept_()
            Keys.onEnterPressed: dialog.accept_()
        }

        Switch {
            id: biometrySwitch
            objectName: "biometrySwitch"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: dialog.confirm && dialog.biometryAvailable
            checked: true
            font.pixelSize: 12
            text: qsTr("Utilizar biometria")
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
            text: dialog.shownReject
            onClicked: {
                console.log("rejectedButton")
                dialog.close()
                dialog.clearDialog()
            }
        }

        DialogButton {
            id: acceptButton
            objectName: "acceptButton"
            primary: true
            text: dialog.shownAccept
            onClicked: dialog.accept_()
        }
    }

    DialogKeys {
        cancelButton: rejectButton
        defaultButton: acceptButton
        active: dialog.opened
    }
}
