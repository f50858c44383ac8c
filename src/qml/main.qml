import QtQuick
import QtQuick.Controls
import Qt.labs.platform as Platform
import StatusBar 0.1
import "dialogs"

ApplicationWindow {
    id: window
    objectName: "MainWindow"
    width: 776
    height: 480
    minimumWidth: 300
    minimumHeight: 350
    title: qsTr("Valmorinde")
    color: "white"
    palette.window: "white"

    property bool firstExecution: false
    property bool connected: true
    readonly property bool trayAvailable: trayIcon.available

    signal fileSelected(string fileName)

    StatusBar {
        objectName: "statusBar"
        theme: StatusBar.Dark
        color: "#104858"
    }

    // The icon fonts: each screen names the code point of the icon it shows.
    FontLoader { id: fontelloFont; source: "qrc:/fonts/fontello.ttf" }
    FontLoader { id: fontelloStorageFont; source: "qrc:/fonts/fontello_storage.ttf" }
    FontLoader { id: otp; source: "qrc:/fonts/otp.ttf" }
    // The text font.
    FontLoader { id: quicksandLight; source: "qrc:/fonts/Quicksand/Quicksand-Light.ttf" }
    FontLoader { id: quicksandFont; source: "qrc:/fonts/Quicksand/Quicksand-Regular.ttf" }
    FontLoader { id: quicksandMedium; source: "qrc:/fonts/Quicksand/Quicksand-Medium.ttf" }
    FontLoader { id: quicksandBold; source: "qrc:/fonts/Quicksand/Quicksand-Bold.ttf" }

    function firstExecutionPreparation() {
        console.info("First execution preparation")
        firstExecution = true
        if (typeof configModel !== "undefined" && configModel
                && typeof configModel.openOnboarding === "function")
            configModel.openOnboarding()
        firstExecution = false
    }

    function showWindow() {
        window.show()
        window.raise()
        window.requestActivate()
    }

    function refreshConnected() {
        if (typeof certificadoModel !== "undefined" && certificadoModel)
            connected = certificadoModel.connectionCertificateExists()
    }

    function certificateTimer(run) {
        if (typeof certificadoModel === "undefined" || !certificadoModel)
            return
        if (run)
            certificadoModel.startTimer()
        else
            certificadoModel.stopTimer()
    }

    function removeConnection() {
        if (typeof certificadoModel !== "undefined" && certificadoModel)
            certificadoModel.removeConnectionCertificate()
    }

    function toggleConnection() {
        if (connected) {
            if (typeof importFlow !== "undefined" && importFlow)
                importFlow.openChooseCertTypeConnection()
        } else {
            removeConnection()
        }
        connected = !connected
    }

    function quitApplication() {
        removeConnection()
        Qt.quit()
    }

    onFileSelected: function (fileName) {
        console.log("file: " + fileName)
        if (typeof importFlow !== "undefined" && importFlow)
            importFlow.importA1Certificate(fileName, true)
    }

    onClosing: function (close) {
        close.accepted = false
        stackView.replace("Historico.qml")
        certificateTimer(false)
        // Without a tray there would be no way back to a hidden window.
        if (trayAvailable)
            window.hide()
        else
            window.showMinimized()
    }

    Platform.FileDialog {
        id: fileDialog
        title: "Selecione o seu certificado digital"
        nameFilters: ["Arquivo pkcs12 (*.pfx *.p12)", "Todos os Arquivos (*)"]
        onAccepted: window.fileSelected(file.toString())
    }

    Connections {
        target: Qt.application
        function onStateChanged() {
            if (Qt.application.state === Qt.ApplicationInactive) {
                console.log("Application State: Not Visible")
                window.certificateTimer(false)
            } else if (Qt.application.state === Qt.ApplicationActive) {
                console.log("Application State: Visible")
                const page = stackView.currentItem
                if (page && String(page.title).indexOf("Certificados") >= 0)
                    window.certificateTimer(true)
            }
        }
    }

    header: HeaderBar {
        id: header_toolbar
        sideMenu: drawer
        titleString: stackView.currentItem && stackView.currentItem.title !== undefined
                     ? stackView.currentItem.title : ""
    }

    MenuLateral {
        id: drawer
        objectName: "sideMenu"
        stack: stackView
    }

    StackView {
        id: stackView
        objectName: "StackView"
        anchors.fill: parent
        anchors.leftMargin: drawer.inPortrait ? 0 : drawer.width
        initialItem: "Historico.qml"

        function pushView(file) {
            stackView.push(file)
        }

        pushEnter: Transition { PropertyAnimation { property: "none"; duration: 0 } }
        pushExit: Transition { PropertyAnimation { property: "none"; duration: 0 } }
        popEnter: Transition { PropertyAnimation { property: "none"; duration: 0 } }
        popExit: Transition { PropertyAnimation { property: "none"; duration: 0 } }
        replaceEnter: Transition { PropertyAnimation { property: "none"; duration: 0 } }
        replaceExit: Transition { PropertyAnimation { property: "none"; duration: 0 } }

        WarningDialog {
            x: (stackView.width - width) / 2
            y: (stackView.height - height) / 2
        }
        WrongPasswordDialog {
            x: (stackView.width - width) / 2
            y: (stackView.height - height) / 2
        }
        ExpiringWarningDialog {
            x: (stackView.width - width) / 2
            y: (stackView.height - height) / 2
        }
        AskPasswordDialog {
            x: (stackView.width - width) / 2
            y: (stackView.height - height) / 2
        }
        ChooseCertAuthorize {
            objectName: "ChooseCertAuthorizeDialog"
            x: (stackView.width - width) / 2
            y: (stackView.height - height) / 2
        }
        CertificadoDialog {
            x: (stackView.width - width) / 2
            y: (stackView.height - height) / 2
        }
        LoadingDialog {
            x: (stackView.width - width) / 2
            y: (stackView.height - height) / 2
        }
        ChooseCertType {
            id: chooseCertTypePopup
            objectName: "chooseCertTypeConnection"
            tokenSmartCardActive: true
            x: (stackView.width - width) / 2
            y: (stackView.height - height) / 2
            onHsmRequested: chooseHsmPopup.open()
            onFileRequested: fileDialog.open()
        }
        // Opened by an import whichever page is shown, or from the tray or a
        // link while the window is hidden: the window comes up with it.
        ChooseCertToImport {
            id: chooseCertToImportPopup
            objectName: "chooseCertToImportPopup"
            onAboutToShow: window.showWindow()
        }
        ChooseHsm {
            id: chooseHsmPopup
            objectName: "chooseHsmConnection"
            certificateConnection: true
            x: (stackView.width - width) / 2
            y: (stackView.height - height) / 2
        }
    }

    WebViewHost {
        objectName: "webViewWindow"
    }

    Platform.SystemTrayIcon {
        id: trayIcon
        objectName: "SystemTrayIcon"
        // Only where a tray exists to hold it.
        visible: available
        icon.source: "qrc:/images/icon.png"
        tooltip: "Valmorinde"
        menu: Platform.Menu {
            Platform.MenuItem {
                text: qsTr("Abrir")
                onTriggered: window.showWindow()
            }
            Platform.MenuItem {
                text: window.connected ? qsTr("Conectar") : qsTr("Desconectar")
                onTriggered: window.toggleConnection()
            }
            Platform.MenuItem {
                text: qsTr("Sair")
                onTriggered: window.quitApplication()
            }
        }
        onActivated: function (reason) {
            if (reason === Platform.SystemTrayIcon.Context && Qt.platform.os !== "osx")
                window.refreshConnected()
            else if (reason === Platform.SystemTrayIcon.Trigger && Qt.platform.os === "osx")
                window.refreshConnected()
            else if (reason === Platform.SystemTrayIcon.DoubleClick)
                window.showWindow()
        }
    }
}
