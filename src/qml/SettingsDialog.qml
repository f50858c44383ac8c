import QtQuick
import QtQuick.Controls.Basic
import "dialogs"

// The frame shared by the settings dialogs: title, line, message and two buttons.
Popup {
    id: dialog

    property string _title: ""
    property string warningText: ""
    property bool error: false
    property string buttonAcceptText: "Ok"
    property string buttonRejectText: "Cancelar"
    property int messageSize: 12
    property alias acceptButton: acceptButton
    property alias rejectedButton: rejectButton
    default property alias content: body.data
    readonly property bool mobile: Qt.platform.os === "android" || Qt.platform.os === "ios"

    signal accepted()

    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    width: 300
    height: 200
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 - (mobile ? 250 : 0) : 0
    padding: 0
    background: DialogBackground {}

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
        text: dialog._title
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
        id: message
        anchors.top: line.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 10
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        visible: text !== ""
        font.pixelSize: dialog.messageSize
        color: dialog.error ? "#ea4335" : "black"
        text: dialog.warningText
    }
    Column {
        id: body
        anchors.top: message.visible ? message.bottom : line.bottom
        anchors.topMargin: 8
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 6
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
            onClicked: dialog.close()
        }
        DialogButton {
            id: acceptButton
            objectName: "acceptButton"
            primary: true
            text: dialog.buttonAcceptText
            onClicked: dialog.accepted()
        }
    }

    DialogKeys {
        cancelButton: rejectButton
        defaultButton: acceptButton
        active: dialog.opened
    }
}
