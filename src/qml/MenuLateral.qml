import QtQuick

SideDrawer {
    id: drawer

    // Runs the navigation rule of a menu entry.
    function navigate(pageFile, selected) {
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
        y: drawer.entriesTop
        anchors.left: parent.left
        anchors.right: parent.right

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
