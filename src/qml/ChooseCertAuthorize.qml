import QtQuick
import QtQuick.Controls
import "dialogs"

Popup {
    id: dialog

    property string _title: "Importação"
    property string infoText: "Escolha o PSC do seu certificado"
    property string buttonAcceptText: "Avançar"
    property string buttonRejectText: "Cancelar"
    property string shownTitle: _title
    property string shownInfo: infoText

    signal send(int value)
    signal reject()

    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    width: 350
    height: 230
    padding: 0
    background: DialogBackground {}

    function openChoice() {
        shownTitle = _title
        shownInfo = infoText
        open()
    }

    function readValues(anArray) {
        names.clear()
        for (let i = 0; i < anArray.length; ++i) {
            console.log("Array item name cert: " + anArray[i])
            names.append({ "name": String(anArray[i]) })
        }
        certificates.currentIndex = -1
    }

    function advance() {
        if (certificates.currentIndex < 0)
            reject()
        else
            send(certificates.currentIndex)
        close()
    }

    ListModel {
        id: names
    }

    Text {
        id: titleText
        anchors.top: parent.top
        anchors.topMargin: 12
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 10
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: 14
        font.bold: true
        elide: Text.ElideRight
        textFormat: Text.PlainText
        text: dialog.shownTitle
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
        id: info
        anchors.top: line.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 10
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        font.pixelSize: 13
        textFormat: Text.PlainText
        text: dialog.shownInfo
    }

    ComboBox {
        id: certificates
        objectName: "certificates"
        anchors.top: info.bottom
        anchors.topMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        width: 300
        model: names
        textRole: "name"
        currentIndex: -1
        displayText: currentIndex < 0 ? "Escolha um certificado para prosseguir" : currentText
        delegate: PlainChoiceDelegate { box: certificates }
    }

    Row {
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 10

        DialogButton {
            id: rejectButton
            objectName: "rejectButton"
            text: dialog.buttonRejectText
            onClicked: {
                dialog.reject()
                dialog.close()
            }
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
