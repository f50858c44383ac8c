import QtQuick
import Qt.labs.platform as Platform
import "dialogs"

// The parts of the main window its first frame does not show: the window's
// dialogs, the certificate file dialog and the tray icon. main.qml loads them
// over the page area, where the dialogs are centred.
Item {
    id: extras

    readonly property bool trayAvailable: trayIcon.available

    WarningDialog {
        x: (extras.width - width) / 2
        y: (extras.height - height) / 2
    }
    WrongPasswordDialog {
        x: (extras.width - width) / 2
        y: (extras.height - height) / 2
    }
    ExpiringWarningDialog {
        x: (extras.width - width) / 2
        y: (extras.height - height) / 2
    }
    AskPasswordDialog {
        x: (extras.width - width) / 2
        y: (extras.height - height) / 2
    }
    ChooseCertAuthorize {
        objectName: "ChooseCertAuthorizeDialog"
        x: (extras.width - width) / 2
        y: (extras.height - height) / 2
    }
    CertificadoDialog {
        x: (extras.width - width) / 2
        y: (extras.height - height) / 2
    }
    LoadingDialog {
        x: (extras.width - width) / 2
        y: (extras.height - height) / 2
    }
    ChooseCertType {
        id: chooseCertTypePopup
        objectName: "chooseCertTypeConnection"
        tokenSmartCardActive: true
        x: (extras.width - width) / 2
        y: (extras.height - height) / 2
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
        x: (extras.width - width) / 2
        y: (extras.height - height) / 2
    }

    Platform.FileDialog {
        id: fileDialog
        title: "Selecione o seu certificado digital"
        nameFilters: ["Arquivo pkcs12 (*.pfx *.p12)", "Todos os Arquivos (*)"]
        onAccepted: window.fileSelected(file.toString())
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
