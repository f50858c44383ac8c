import QtQuick
import QtQuick.Controls.Basic

Popup {
    id: dialog
    objectName: "ExpiringWarning"

    property string warningText: "Certificado prestes a expirar"
    property string buttonAcceptText: "Ok"
    property string serial: "123"

    signal send(string serial, bool warnExpiring)

    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    width: 300
    height: 200
    padding: 0
    background: DialogBackground {}

    function accept_() {
        const warnExpiring = dontWarnAgain.checked
        close()
        send(serial, warnExpiring)
        dontWarnAgain.checked = false
    }

    Text {
        id: heading
        anchors.top: parent.top
        anchors.topMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        font.pixelSize: 14
        font.bold: true
        text: "Expiração de Certificado"
    }

    Rectangle {
        id: line
        anchors.top: heading.bottom
        anchors.topMargin: 8
        width: parent.width
        height: 1
        color: "#cccccc"
    }

    Text {
        objectName: "expiringMessage"
        anchors.top: line.bottom
        anchors.bottom: dontWarnAgain.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 10
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        elide: Text.ElideRight
        font.pixelSize: 13
        textFormat: Text.PlainText
        text: dialog.warningText
    }

    CheckBox {
        id: dontWarnAgain
        objectName: "dontWarnAgain"
        anchors.bottom: okButton.top
        anchors.bottomMargin: 4
        anchors.horizontalCenter: parent.horizontalCenter
        font.pixelSize: 11
        indicator.width: 20
        indicator.height: 20
        text: qsTr("Não mostrar mais.")
    }

    DialogButton {
        id: okButton
        objectName: "acceptButton"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        primary: true
        focus: true
        text: dialog.buttonAcceptText
        onClicked: dialog.accept_()
    }

    DialogKeys {
        defaultButton: okButton
        active: dialog.opened
    }
}
