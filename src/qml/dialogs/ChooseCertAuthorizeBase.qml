import QtQuick
import QtQuick.Controls.Basic

// The choice of the certificate that authorises a connection: a title, a
// line of text, the certificates' names, "Cancelar" and "Avançar". The
// main window's pop-up and the desktop window are its forms.
Item {
    id: root

    property string _title: "Importação"
    property string infoText: "Escolha o PSC do seu certificado"
    property string buttonAcceptText: "Avançar"
    property string buttonRejectText: "Cancelar"
    property bool visibleButtonReject: true
    property bool error: false
    property alias acceptButton: acceptButton

    property string shownTitle: _title
    property string shownInfo: infoText

    // Room between the text and the list of names.
    property int listTopMargin: 10
    // Esc and Enter answer only while this is true.
    property alias keysActive: keys.active
    // "Avançar" closes before the answer goes out, or after it.
    property bool closesFirst: true

    signal send(int value)
    signal reject()
    signal close()

    width: 350
    height: 200

    // The texts as set now, kept while this choice shows.
    function takeTexts() {
        shownTitle = _title
        shownInfo = infoText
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
        const chosen = certificates.currentIndex
        if (closesFirst)
            close()
        if (chosen < 0)
            reject()
        else
            send(chosen)
        if (!closesFirst)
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
        color: root.error ? "#ea4335" : "black"
        elide: Text.ElideRight
        textFormat: Text.PlainText
        text: root.shownTitle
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
        text: root.shownInfo
    }

    ComboBox {
        id: certificates
        objectName: "certificates"
        anchors.top: info.bottom
        anchors.topMargin: root.listTopMargin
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
            visible: root.visibleButtonReject
            text: root.buttonRejectText
            onClicked: {
                root.reject()
                root.close()
            }
        }
        DialogButton {
            id: acceptButton
            objectName: "acceptButton"
            primary: true
            text: root.buttonAcceptText
            onClicked: root.advance()
        }
    }

    DialogKeys {
        id: keys
        cancelButton: rejectButton
        defaultButton: acceptButton
    }
}
