import QtQuick
import QtQuick.Controls

Drawer {
    id: drawer

    property var stack
    readonly property bool inPortrait: window.width < 550
    readonly property int selectedItem: stack && stack.currentItem && stack.currentItem.itemNumber !== undefined
                                        ? stack.currentItem.itemNumber : 0
    property color _background_color: "#fafafa"
    property color _selected_color: "#44006983"

    modal: inPortrait
    interactive: inPortrait && !window.firstExecution

    // Docked open on a wide window, floating and closed on a narrow one.
    function dock() {
        if (inPortrait)
            close()
        else
            open()
    }
    onInPortraitChanged: dock()
    Component.onCompleted: dock()
    enter: Transition { NumberAnimation { property: "position"; to: 1; duration: drawer.inPortrait ? 200 : 0 } }
    exit: Transition { NumberAnimation { property: "position"; to: 0; duration: drawer.inPortrait ? 200 : 0 } }
    width: 210
    height: window.height
    margins: 0

    background: Rectangle {
        color: drawer._background_color
        Rectangle {
            anchors.right: parent.right
            width: 1
            height: parent.height
            color: "#eeeeee"
        }
    }

    // Runs the navigation rule of a menu entry.
    function navigate(pageFile) {
        if (window.firstExecution)
            return
        window.certificateTimer(true)
        if (pageFile !== "Certificados.qml")
            window.certificateTimer(false)
        if (pageFile !== "" && stack)
            stack.replace(null, pageFile)
        if (inPortrait)
            close()
    }

    Column {
        id: entries
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right

        Label {
            width: parent.width
            height: 50
            leftPadding: 15
            rightPadding: 15
            text: "Valmorinde"
            font.family: "AmpleSoft"
            font.pixelSize: 20
            font.bold: true
            color: "#104858"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            MouseArea {
                anchors.fill: parent
                onClicked: {
                    if (drawer.inPortrait)
                        drawer.close()
                }
            }
        }
        Rectangle { width: parent.width; height: 1; color: "#eeeeee" }

        MenuCampo {
            objectName: "menuHistorico"
            Accessible.name: "id_side_history"
            title: "Assinaturas"
            page_file: "Historico.qml"
            itemNumber: 1
            iconPath: "qrc:/images/pencil_icon.png"
            onChosen: {
                if (typeof historicoModel !== "undefined" && historicoModel && !window.firstExecution)
                    historicoModel.getHistoricoList()
            }
        }
        MenuCampo {
            objectName: "menuCertificados"
            Accessible.name: "id_side_certificate"
            title: "Certificados"
            page_file: "Certificados.qml"
            itemNumber: 3
            iconPath: "qrc:/images/id_card_icon.png"
        }
        MenuCampo {
            objectName: "menuTokenizar"
            Accessible.name: "id_side_token"
            title: "Tokenizar"
            page_file: "OTPAuth.qml"
            itemNumber: 4
            iconPath: "qrc:/images/senha.png"
            visible: typeof configModel !== "undefined" && configModel
                     && configModel.otpEnable === "true"
        }
        MenuCampo {
            objectName: "menuComoFunciona"
            Accessible.name: "id_side_help"
            title: "Como Funciona"
            page_file: ""
            itemNumber: 5
            iconPath: "qrc:/images/information_icon.png"
            onChosen: {
                if (!window.firstExecution && typeof configModel !== "undefined" && configModel
                        && typeof configModel.openOnboarding === "function")
                    configModel.openOnboarding()
            }
        }
    }

    Rectangle {
        anchors.bottom: configuracoes.top
        anchors.bottomMargin: 5
        width: parent.width
        height: 1
        color: "#eeeeee"
    }

    MenuCampo {
        id: configuracoes
        objectName: "menuConfiguracoes"
        Accessible.name: "id_side_config"
        anchors.bottom: parent.bottom
        title: "Configurações"
        page_file: "Configuracoes.qml"
        itemNumber: 6
        iconPath: "qrc:/images/config_icon.png"
    }
}
