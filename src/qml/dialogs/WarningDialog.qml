import QtQuick
import QtQuick.Controls

Popup {
    id: dialog
    objectName: "GeneralWarning"

    property string _title: "Aviso"
    property string warningText: "Erro desconhecido"
    property string buttonAcceptText: "Ok"
    property string buttonRejectText: "Cancelar"
    property bool visibleButtonReject: false
    property bool error: false
    property bool isConnectionCertificate: false
    property alias acceptButton: acceptButton
    property alias rejectedButton: rejectButton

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
                font.pixelSize: 13
                selectByMouse: dialog.error && Qt.platform.os !== "android"
                textFormat: TextEdit.PlainText
                text: dialog.warningText
            }
        }

        Row {
            id: buttons
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 12
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 10

            DialogButton {
                id: rejectButton
                objectName: "rejectButton"
                Accessible.name: "id_warning_dialog_reject"
                visible: dialog.visibleButtonReject
                text: dialog.buttonRejectText
                onClicked: {
                    dialog.close()
                    dialog.reject()
                }
            }

            DialogButton {
                id: acceptButton
                objectName: "acceptButton"
                Accessible.name: "id_warning_dialog_accept"
                primary: true
                focus: true
                text: dialog.buttonAcceptText
                onClicked: {
                    dialog.close()
                    dialog.confirm()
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
