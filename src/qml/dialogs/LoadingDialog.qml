import QtQuick
import QtQuick.Controls.Basic

Popup {
    id: dialog
    objectName: "LoadingDialog"

    property string _title: "Realizando Assinatura"
    property string _text: "Assinando..."

    // "Cancelar" ends the wait: the dialog closes and its caller stops.
    signal cancel()

    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    width: 300
    height: 180
    padding: 0
    background: DialogBackground {}

    Item {
        anchors.fill: parent
        focus: true
        Keys.onReturnPressed: dialog.close()
        Keys.onEnterPressed: dialog.close()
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
        text: dialog._title
    }

    Text {
        objectName: "loadingText"
        anchors.top: titleText.bottom
        anchors.topMargin: 10
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 10
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        maximumLineCount: 3
        elide: Text.ElideRight
        font.pixelSize: 13
        textFormat: Text.PlainText
        text: dialog._text
    }

    LoadingAnimation {
        anchors.bottom: cancelButton.top
        anchors.bottomMargin: -8
        anchors.horizontalCenter: parent.horizontalCenter
        scale: 0.6
        running: true
    }

    DialogButton {
        id: cancelButton
        objectName: "cancelButton"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        anchors.horizontalCenter: parent.horizontalCenter
        text: qsTr("Cancelar")
        onClicked: {
            dialog.close()
            dialog.cancel()
        }
    }

    DialogKeys {
        cancelButton: cancelButton
        active: dialog.opened
    }
}
