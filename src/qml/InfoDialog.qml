import QtQuick
import QtQuick.Controls.Basic

SettingsDialog {
    id: dialog

    readonly property bool isDesktop: Qt.platform.os !== "android" && Qt.platform.os !== "ios"
    property var info: ({})

    signal licensesRequested()

    function value(method) {
        if (typeof configModel === "undefined" || !configModel || typeof configModel[method] !== "function")
            return ""
        return configModel[method]()
    }

    function readInfo() {
        info = {
            "version": value("getValmorindeVersion"), "csp": value("getCspVersion"),
            "edition": value("getSystemEdition"), "kernel": value("getKernelVersion"),
            "cpu": value("getCpuArchitecture"), "driver": value("getCardDriver"),
            "atr": value("getTokenCardATR")
        }
    }

    _title: "Informações avançadas do Aplicativo"
    width: isDesktop ? 400 : 300
    height: 330
    onAboutToShow: readInfo()
    onAccepted: close()
    Component.onCompleted: rejectedButton.visible = false

    component Heading: Text { font.pixelSize: 13; color: "#000000" }
    component Detail: Text { font.pixelSize: 12; color: "#707B7C"; width: dialog.width - 40; wrapMode: Text.Wrap }

    Heading { text: "Informações dos drives instalados:" }
    Detail { text: dialog.info.version || "" }
    Detail { text: dialog.info.csp || "" }
    Detail { text: "QT-Breakpad 1.0" }
    Heading { text: "Informações do sistema operacional:" }
    Detail { text: "Edição: " + (dialog.info.edition || "") }
    Detail { text: "Kernel: " + (dialog.info.kernel || "") }
    Detail { text: "CPU Architecture: " + (dialog.info.cpu || "") }
    Heading { visible: dialog.isDesktop; text: "Informações do cartão:" }
    Detail {
        visible: dialog.isDesktop
        text: dialog.info.driver ? "Driver: " + dialog.info.driver : "Nenhum cartão detectado"
    }
    Detail {
        visible: dialog.isDesktop && !!dialog.info.atr
        text: "ATR: " + (dialog.info.atr || "")
    }
    Text {
        objectName: "licensesLink"
        font.pixelSize: 12
        font.underline: true
        color: "#006983"
        text: "Licenças de terceiros"
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: {
                dialog.close()
                dialog.licensesRequested()
            }
        }
    }
}
