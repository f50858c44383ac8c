import QtQuick
import QtQuick.Controls

Popup {
    id: dialog
    objectName: "WrongPassword"

    property string _title: "Aviso"
    property string warningText: "Erro desconhecido"
    property bool visibleButtonReject: true
    property bool error: false
    property alias acceptButton: forgotButton
    property alias rejectedButton: rejectButton
    property alias tryAgainButton: tryAgainButton

    signal confirm()
    signal reject()
    signal tryAgain()

    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    width: 300
    height: 220
    padding: 0
    background: DialogBackground {}

    Item {
        anchors.fill: parent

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
            color: dialog.error ? "#ea4335" : "black"
            elide: Text.ElideRight
            textFormat: Text.PlainText
            text: dialog._title
        }

        Rectangle {
            id: line
            anchors.top: titleText.bottom
            anchors.topMargin: 8
            anchors.left: parent.left
            anchors.right: parent.right
            height: 1
            color: "#cccccc"
        }

        Flickable {
            id: messageArea
            anchors.top: line.bottom
            anchors.bottom: buttons.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 10
            clip: true
            contentWidth: width
            contentHeight: message.contentHeight
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            TextEdit {
                id: message
                objectName: "warningMessage"
                width: messageArea.width
                readOnly: true
                wrapMode: TextEdit.Wrap
                font.pixelSize: 15
                selectByMouse: dialog.error
                textFormat: TextEdit.PlainText
                text: dialog.warningText
            }
        }

        Row {
            id: buttons
            anchors.bottom: forgotButton.top
            anchors.bottomMargin: 4
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 10

            DialogButton {
                id: rejectButton
                objectName: "rejectButton"
                visible: dialog.visibleButtonReject
                text: "Cancelar"
                onClicked: {
                    dialog.close()
                    dialog.reject()
                }
            }

            DialogButton {
                id: tryAgainButton
                objectName: "tryAgainButton"
                primary: true
                focus: true
                text: "Tentar novamente"
                onClicked: {
                    dialog.close()
                    dialog.tryAgain()
                }
            }
        }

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

    DialogKeys {
        cancelButton: rejectButton
        defaultButton: tryAgainButton
        active: dialog.opened
    }
}
