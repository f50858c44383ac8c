import QtQuick
import QtQuick.Controls.Basic

// A password refused: "Tentar novamente" (the default), "Cancelar" and, below
// them, "Esqueceu a senha?", which answers as confirm.
WarningDialogBase {
    id: dialog
    objectName: "WrongPassword"

    property alias acceptButton: forgotButton
    property alias tryAgainButton: dialog.defaultButton

    signal tryAgain()

    visibleButtonReject: true
    height: 220
    messagePixelSize: 15
    buttonAcceptText: "Tentar novamente"
    defaultButtonName: "tryAgainButton"
    buttonsAbove: forgotButton
    defaultAnswer: "tryAgain"

    Button {
        id: forgotButton
        objectName: "forgotButton"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 6
        anchors.horizontalCenter: parent.horizontalCenter
        flat: true
        font.pixelSize: 12
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        background: Rectangle { color: "white" }
        contentItem: Text {
            textFormat: Text.RichText
            text: "<font color='#0000ff'>" + "Esqueceu a senha?" + "</font>"
            font: forgotButton.font
            horizontalAlignment: Text.AlignHCenter
        }
        onClicked: {
            dialog.close()
            dialog.confirm()
        }
    }
}
