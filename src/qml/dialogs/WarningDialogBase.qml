import QtQuick
import QtQuick.Controls.Basic

// A message pop-up: a title, the message as plain text and a row of buttons,
// the second the default. The warning and the wrong-password dialogs are its
// forms; what a form adds goes below the buttons (see buttonsAbove).
Popup {
    id: dialog

    property string _title: "Aviso"
    property string warningText: "Erro desconhecido"
    property string buttonAcceptText: "Ok"
    property string buttonRejectText: "Cancelar"
    property bool visibleButtonReject: false
    property bool error: false
    property int messagePixelSize: 13
    // The default button's names, for tests and assistive tools.
    property string defaultButtonName: "acceptButton"
    property string defaultAccessibleName: ""
    property string rejectAccessibleName: ""
    // An item of the form's own below the button row, or null.
    property Item buttonsAbove: null
    property alias defaultButton: acceptButton
    property alias rejectedButton: rejectButton
    default property alias formItems: content.data

    // The signal the default button sends, once the dialog has closed. By
    // name, as the program disconnects the dialog's signals between uses.
    property string defaultAnswer: "confirm"

    signal confirm()
    signal reject()

    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    width: 300
    height: 200
    padding: 0
    background: DialogBackground {}

    Item {
        id: content
        anchors.fill: parent

        Text {
            id: titleText
            objectName: "warningTitle"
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
                font.pixelSize: dialog.messagePixelSize
                selectByMouse: dialog.error && Qt.platform.os !== "android"
                textFormat: TextEdit.PlainText
                text: dialog.warningText
            }
        }

        Row {
            id: buttons
            anchors.bottom: dialog.buttonsAbove ? dialog.buttonsAbove.top : parent.bottom
            anchors.bottomMargin: dialog.buttonsAbove ? 4 : 12
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 10

            DialogButton {
                id: rejectButton
                objectName: "rejectButton"
                Accessible.name: dialog.rejectAccessibleName || text
                visible: dialog.visibleButtonReject
                text: dialog.buttonRejectText
                onClicked: {
                    dialog.close()
                    dialog.reject()
                }
            }

            DialogButton {
                id: acceptButton
                objectName: dialog.defaultButtonName
                Accessible.name: dialog.defaultAccessibleName || text
                primary: true
                focus: true
                text: dialog.buttonAcceptText
                onClicked: {
                    dialog.close()
                    dialog[dialog.defaultAnswer]()
                }
            }
        }
    }

    DialogKeys {
        cancelButton: rejectButton
        defaultButton: acceptButton
        active: dialog.opened
    }
}
