import QtQuick
import QtQuick.Controls.Basic
import "dialogs"

// The signature history, the page the window opens on. Its file dialog and
// its clear-history question are built the first time they are asked for, so
// the page draws without them and without the module the file dialog needs
// (bench/first_frame offscreen, paired, 3 x 16 starts: 1.98 built with the
// page, 1.87 on first use).
Page {
    id: page
    objectName: "HistoricoPage"

    property int itemNumber: 1
    property string file: "Historico.qml"
    property string signatureFolder: typeof configModel !== "undefined" && configModel
                                     ? (configModel.signatureFolder || "") : ""

    // signer-ozm keeps its history without a clear button and signs from a
    // round glyph button.
    property bool clearable: true
    property bool compactSignButton: false

    title: qsTr("\ue815     Assinaturas")
    focus: true

    // A saved file is recorded by its full path; the row names the file.
    function shownName(company) {
        const text = company || ""
        return text.startsWith("/") ? text.substring(text.lastIndexOf("/") + 1) : text
    }

    Label {
        objectName: "emptyHint"
        anchors.centerIn: parent
        font.pixelSize: 13
        visible: list_assinaturas.count === 0
        text: qsTr("Nenhuma assinatura salva")
    }

    // The file dialog, built the first time it is asked for.
    function signFileDialog() {
        fileDialog.active = true
        return fileDialog.item
    }

    Loader {
        id: fileDialog
        active: false
        source: "SignFileDialog.qml"
        onLoaded: item.folder = Qt.binding(() => page.signatureFolder)
    }

    ListView {
        id: list_assinaturas
        objectName: "historyList"
        anchors.fill: parent
        anchors.leftMargin: 15
        // Room under the last row for the buttons over the list's foot.
        bottomMargin: novo_cert_botao.height + 2 * novo_cert_botao.anchors.margins
        clip: true
        spacing: 10
        model: typeof historicoModel !== "undefined" ? historicoModel : null
        ScrollIndicator.vertical: ScrollIndicator {}

        delegate: Rectangle {
            width: ListView.view.width
            height: 60
            color: "white"

            Rectangle {
                visible: index > 0
                anchors.top: parent.top
                anchors.topMargin: -5
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.rightMargin: 15
                height: 1
                color: "#eeeeee"
            }
            Rectangle {
                id: badge
                objectName: "historyBadge"
                y: 5
                width: 50
                height: 50
                radius: 200
                color: model.type_color
                Text {
                    objectName: "historyBadgeText"
                    anchors.fill: parent
                    anchors.margins: 6
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: "white"
                    font.pixelSize: 25
                    fontSizeMode: Text.Fit
                    minimumPixelSize: 5
                    textFormat: Text.PlainText
                    text: model.type_name
                }
            }
            Text {
                id: nameText
                objectName: "historyName"
                anchors.left: badge.right
                anchors.top: parent.top
                anchors.margins: 17
                anchors.topMargin: 8
                width: Math.min(implicitWidth, parent.width - 70 - dateText.width - 20)
                font.pixelSize: 14
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 5
                elide: Text.ElideRight
                textFormat: Text.PlainText
                text: page.shownName(model.company)
            }
            Text {
                objectName: "historySigner"
                anchors.left: badge.right
                anchors.leftMargin: 17
                anchors.top: nameText.bottom
                anchors.topMargin: 5
                // Ends short of the date beside it in a narrow window.
                anchors.right: dateText.left
                anchors.rightMargin: 10
                font.pixelSize: 11
                color: "grey"
                elide: Text.ElideRight
                textFormat: Text.PlainText
                text: model.comments
            }
            Text {
                id: dateText
                objectName: "historyDate"
                anchors.right: parent.right
                anchors.rightMargin: 15
                anchors.top: parent.top
                anchors.topMargin: parent.width - 70 - nameText.implicitWidth > 170 ? 23 : 33
                font.pixelSize: 13
                text: model.date
            }
        }
    }

    // The question before the history is cleared, built the first time it is asked.
    function clearHistoryConfirmation() {
        confirmacao.active = true
        return confirmacao.item
    }

    Loader {
        id: confirmacao
        active: false
        sourceComponent: Component {
            WarningDialog {
                objectName: "clearHistoryConfirmation"
                x: (page.width - width) / 2
                y: (page.height - height) / 2
                warningText: "Tem certeza que deseja limpar o histórico de assinaturas?"
                buttonAcceptText: "Sim"
                buttonRejectText: "Não"
                visibleButtonReject: true
                onConfirm: {
                    if (typeof historicoModel !== "undefined" && historicoModel)
                        historicoModel.eraseList()
                }
            }
        }
    }

    ShadowButton {
        id: clear_history
        objectName: "clearHistoryButton"
        Accessible.name: "id_history_button_clear"
        visible: page.clearable
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.margins: 16
        width: 48
        height: 48
        shadowX: -3
        font.pixelSize: 18
        text: qsTr("\uf1f8")
        iconSource: "qrc:/images/trash_icon.png"
        contentItem: Image {
            source: "qrc:/images/trash_icon.png"
            sourceSize: Qt.size(24, 24)
            fillMode: Image.Pad
        }
        onClicked: page.clearHistoryConfirmation().open()
    }

    ShadowButton {
        id: novo_cert_botao
        objectName: "signButton"
        Accessible.name: "id_history_button_sign"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        width: page.compactSignButton ? 48 : 100
        height: 48
        font.pixelSize: page.compactSignButton ? 18 : 16
        iconSource: "qrc:/images/pencil_icon.png"
        text: page.compactSignButton ? qsTr("\ue805") : qsTr("Assinar")
        onClicked: openAfterTheClicks.restart()
        onDoubleClicked: openAfterTheClicks.restart()
    }

    // The file dialog opens once the clicks end: a double-click's second
    // click, landing on this window after the dialog showed, would have the
    // window manager hand the keyboard back to this window.
    Timer {
        id: openAfterTheClicks
        interval: Qt.styleHints.mouseDoubleClickInterval
        onTriggered: page.signFileDialog().open()
    }
}
