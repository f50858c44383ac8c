import QtQuick

// signer-ozm's side menu: entries push their page, and the stack never holds
// more than the page below the top and the chosen one.
SideDrawer {
    id: drawer

    function navigate(pageFile, selected) {
        if (pageFile !== "" && stack && !selected) {
            stack.push(pageFile)
            console.log("depth: " + stack.depth)
            if (stack.depth > 2) {
                const below = stack.get(stack.depth - 2).file
                stack.clear()
                stack.push(below)
                stack.push(pageFile)
            }
        }
        if (inPortrait)
            close()
    }

    Column {
        y: drawer.entriesTop
        anchors.left: parent.left
        anchors.right: parent.right

        MenuCampo {
            objectName: "menuCertificados"
            Accessible.name: "id_side_certificate"
            title: "\uf2c3     Certificados"
            page_file: "Certificados.qml"
            itemNumber: 1
            iconPath: "qrc:/images/id_card_icon.png"
        }
        MenuCampo {
            objectName: "menuHistorico"
            Accessible.name: "id_side_history"
            title: "\ue805     Assinaturas"
            page_file: "Historico.qml"
            itemNumber: 3
            iconPath: "qrc:/images/pencil_icon.png"
            onChosen: {
                if (typeof historicoModel !== "undefined" && historicoModel)
                    historicoModel.getHistoricoList()
            }
        }
        MenuCampo {
            objectName: "menuComoFunciona"
            Accessible.name: "id_side_help"
            title: "\ue814     Como Funciona"
            page_file: "ComoFunciona.qml"
            itemNumber: 4
            iconPath: "qrc:/images/information_icon.png"
        }
    }

    MenuCampo {
        id: avalie
        objectName: "menuAvalie"
        anchors.bottom: bottomLine.top
        anchors.bottomMargin: 5
        title: "\ue804     Avalie"
        itemNumber: -1
        onChosen: {
            if (typeof configModel !== "undefined" && configModel)
                Qt.openUrlExternally(configModel.productSite())
        }
    }

    Rectangle {
        id: bottomLine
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
        title: "\ue806     Configurações"
        page_file: "Configuracoes.qml"
        itemNumber: 5
        iconPath: "qrc:/images/config_icon.png"
    }
}
