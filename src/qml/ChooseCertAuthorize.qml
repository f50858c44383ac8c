import QtQuick
import QtQuick.Controls.Basic
import "dialogs"

// The certificate choice of a connection as a pop-up of the main window.
Popup {
    id: dialog

    property alias _title: choice._title
    property alias infoText: choice.infoText
    property alias buttonAcceptText: choice.buttonAcceptText
    property alias buttonRejectText: choice.buttonRejectText
    property alias shownTitle: choice.shownTitle
    property alias shownInfo: choice.shownInfo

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
        choice.takeTexts()
        open()
    }

    function readValues(anArray) {
        choice.readValues(anArray)
    }

    function advance() {
        choice.advance()
    }

    ChooseCertAuthorizeBase {
        id: choice
        anchors.fill: parent
        listTopMargin: 12
        keysActive: dialog.opened
        closesFirst: false
        onSend: function (value) { dialog.send(value) }
        onReject: dialog.reject()
        onClose: dialog.close()
    }
}
