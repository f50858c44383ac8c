import QtQuick
import QtQuick.Controls.Basic

Page {
    id: root
    objectName: "ComoFuncionaPage"

    property int itemNumber: 5
    property string file: "ComoFunciona.qml"
    property bool printDestruction: false
    // signer-ozm's help has no way out but the menu.
    property bool beginShown: true

    title: qsTr("\ue814     Como Funciona")

    background: Image {
        source: "../images/ComoFunciona/background.png"
        fillMode: Image.Stretch
    }

    ListModel {
        id: steps
        ListElement {
            _title: "Bem-vindo ao Valmorinde"
            _text: "Seu aplicativo de assinatura digital simples e fácil."
            _image_file: "../images/ComoFunciona/icone.png"
        }
        ListElement {
            _title: "Importe seu Certificado Digital"
            _text: "Na aba \"Certificados\", clique no botão \ue803 e selecione um arquivo de certificado (.p12 ou .pfx) para ser importado."
            _image_file: "../images/ComoFunciona/cert.png"
        }
        ListElement {
            _title: "Assine um Documento Local"
            _text: "Na aba \"Assinaturas\", clique no botão \ue805 e selecione um arquivo para ser assinado."
            _image_file: "../images/ComoFunciona/sign.png"
        }
        ListElement {
            _title: "Assine um Documento Remoto"
            _text: "Sistemas integrados ao Valmorinde fornecerão um link para solicitar a assinatura de documentos.\n\nAo clicar, o aplicativo será aberto e o fluxo de assinatura iniciado."
            _image_file: "../images/ComoFunciona/cloud.png"
        }
    }

    ListView {
        id: pages
        objectName: "helpPages"
        anchors.fill: parent
        anchors.bottomMargin: 30
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        flickDeceleration: 2000
        cacheBuffer: 200
        highlightMoveDuration: 500
        clip: true
        model: steps
        delegate: ComoFuncionaContent {
            width: pages.width
            height: pages.height
            _title: model._title
            _text: model._text
            _image_file: model._image_file
        }
    }

    Button {
        objectName: "beginButton"
        Accessible.name: "id_help_begin"
        visible: root.beginShown && pages.currentIndex === pages.count - 1
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: dots.top
        anchors.bottomMargin: 10
        width: 100
        height: 45
        font.pixelSize: 16
        text: qsTr("Começar")
        contentItem: Text {
            text: parent.text
            font: parent.font
            color: "#104858"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: 6
            color: parent.down ? "#eeeeee" : "white"
        }
        onClicked: {
            stackView.push("Certificados.qml")
            window.firstExecution = false
        }
    }

    RoundButton {
        id: avancar
        objectName: "nextButton"
        Accessible.name: "id_help_next"
        visible: pages.currentIndex < pages.count - 1
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: 48
        height: 48
        icon.source: "../images/next2.png"
        icon.width: 12
        icon.height: 20
        icon.color: "transparent"
        background: Rectangle { radius: 24; color: "#55555555" }
        onClicked: pages.incrementCurrentIndex()
    }

    RoundButton {
        id: voltar
        objectName: "backButton"
        Accessible.name: "id_help_prev"
        visible: pages.currentIndex > 0
        anchors.left: parent.left
        anchors.leftMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: 48
        height: 48
        icon.source: "../images/back2.png"
        icon.width: 12
        icon.height: 20
        icon.color: "transparent"
        background: Rectangle { radius: 24; color: "#55555555" }
        onClicked: pages.decrementCurrentIndex()
    }

    Row {
        id: dots
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        height: 30
        Repeater {
            model: pages.count
            Item {
                width: 20
                height: 20
                anchors.verticalCenter: parent.verticalCenter
                Rectangle {
                    anchors.centerIn: parent
                    width: 5
                    height: 5
                    radius: 3
                    color: index === pages.currentIndex ? "white" : "gray"
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: pages.currentIndex = index
                }
            }
        }
    }
}
